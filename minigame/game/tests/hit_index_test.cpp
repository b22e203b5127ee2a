// The collision index: edges, spanning rectangles, dead targets, late rectangles and the order of ties.
#include "minigame/game/play/hit_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "testkit/minigame/task_probe.h"

namespace {

struct Targets {
    tk::TaskProbe a{"A"}, b{"B"}, c{"C"};
    // A hit is identified by the probe's address. "?" marks a pointer to none of the three and
    // "none" a null owner, so a wrong result can be read from the failure text.
    std::string NameOf(CTask* t) const {
        return t == &a ? "A" : t == &b ? "B" : t == &c ? "C" : t ? "?" : "none";
    }
};

RECT R(int l, int t, int r, int b) {
    return RECT{l, t, r, b};
}

} // namespace

TEST(HitIndex, EdgesSpansAndDeadTargets) {
    Targets t;
    struct Case {
        const char* what;
        RECT target;
        RECT query;
        bool hit;
    };
    // Sideways the two edges differ: a query that starts on a target's right edge (150 on 150)
    // hits, while one that ends on its left edge (100 on 100) misses. Vertically, touching at 50
    // hits and 51 misses. The target that ends at x 0 is missed although its right edge meets the
    // query's left, so a rectangle wholly off the screen is not found even where the edge rule
    // would allow it.
    const Case cases[] = {
        {"query left on target right", R(100, 0, 150, 50), R(150, 0, 160, 50), true},
        {"query right on target left", R(100, 0, 150, 50), R(90, 0, 100, 50), false},
        {"y touching is inclusive", R(100, 0, 150, 50), R(110, 50, 120, 60), true},
        {"y apart", R(100, 0, 150, 50), R(110, 51, 120, 60), false},
        {"wider than the query, left half", R(50, 0, 300, 50), R(100, 0, 120, 50), true},
        {"wider than the query, right half", R(450, 0, 700, 50), R(500, 0, 520, 50), true},
        {"negative left found at x 0", R(-40, 0, 10, 50), R(0, 0, 5, 50), true},
        {"negative left spans the query", R(-40, 0, 30, 50), R(0, 0, 5, 50), true},
        {"wholly off the left", R(-40, 0, 0, 50), R(0, 0, 5, 50), false},
        {"wholly off the right", R(800, 0, 900, 50), R(790, 0, 800, 50), false},
        {"empty query", R(100, 0, 150, 50), R(120, 0, 120, 50), false},
        {"query off screen", R(100, 0, 150, 50), R(-50, 0, -10, 50), false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh index, because the first query sorts the events and rectangles
        // added afterwards are no longer found everywhere.
        CHitIndex index;
        index.AddRect(c.target, &t.a, 1);
        CTask* owner = nullptr;
        int32_t id = -1;
        EXPECT_EQ(index.FindFirst(c.query, &owner, &id), c.hit) << c.what;
        if (c.hit) {
            EXPECT_EQ(owner, &t.a) << c.what;
            EXPECT_EQ(id, 1) << c.what;
        }
    }
    // A dead part is skipped and the search goes on.
    CHitIndex index;
    // This is set only now because the cases above use the same probe with id 1. Death goes by id
    // and not by owner: both rectangles belong to A, and part 2 is still found.
    t.a.deadIds = {1};
    index.AddRect(R(100, 0, 150, 50), &t.a, 1);
    index.AddRect(R(110, 0, 160, 50), &t.a, 2);
    CTask* owner = nullptr;
    int32_t id = 0;
    ASSERT_TRUE(index.FindFirst(R(90, 0, 200, 50), &owner, &id));
    EXPECT_EQ(id, 2);
}

TEST(HitIndex, TiesEndInTheSortsOrder) {
    {
        Targets t;
        CHitIndex index;
        index.AddRect(R(10, 0, 20, 10), &t.a, 0);
        // Both left edges lie at 10, so the sort alone decides which comes first, and B wins
        // although A was added earlier.
        index.AddRect(R(10, 0, 30, 10), &t.b, 0);
        CTask* owner = nullptr;
        ASSERT_TRUE(index.FindFirst(R(12, 0, 15, 10), &owner, nullptr));
        EXPECT_EQ(t.NameOf(owner), "B");
    }
    {
        Targets t;
        CHitIndex index;
        for (CTask* p : {static_cast<CTask*>(&t.a), static_cast<CTask*>(&t.b), static_cast<CTask*>(&t.c)})
            index.AddRect(R(100, 0, 150, 10), p, 0);
        CTask* owner = nullptr;
        ASSERT_TRUE(index.FindFirst(R(90, 0, 120, 10), &owner, nullptr));
        EXPECT_EQ(t.NameOf(owner), "B");
        std::vector<CHitIndex::Hit> all;
        ASSERT_TRUE(index.FindAll(R(90, 0, 200, 10), all));
        std::string names;
        for (auto& h : all) names += t.NameOf(h.first);
        // The first three letters are the left edges at 100, the last three the right edges at
        // 150. A stable sort would give ABCABC, so exchanging the algorithm would change which of
        // several equal targets is hit first.
        EXPECT_EQ(names, "BCACAB");
    }
}

TEST(HitIndex, FindAllListsInsideRectanglesTwice) {
    Targets t;
    CHitIndex index;
    index.AddRect(R(100, 0, 120, 10), &t.a, 1); // inside
    index.AddRect(R(150, 0, 250, 10), &t.b, 2); // one edge inside
    index.AddRect(R(20, 0, 400, 10), &t.c, 3);  // spans the query
    std::vector<CHitIndex::Hit> all;
    EXPECT_TRUE(index.FindAll(R(90, 0, 200, 10), all));
    std::string names;
    for (auto& h : all) names += t.NameOf(h.first);
    // Edges inside the query come first, in order of x: A at 100 and 120, then B at 150. C has no
    // edge between 90 and 200 and follows once at the end. A caller that must act once per
    // rectangle has to allow for the repeats.
    EXPECT_EQ(names, "AABC");
    std::vector<CHitIndex::Hit> none;
    EXPECT_FALSE(index.FindAll(R(500, 0, 600, 10), none));
    EXPECT_TRUE(none.empty());
}

TEST(HitIndex, RectanglesAddedAfterTheFirstQueryAreReachedOnlyOnTheRight) {
    Targets t;
    CHitIndex index;
    // The frame's first query finds no events; the table is filled with zeros.
    EXPECT_FALSE(index.FindFirst(R(0, 0, 800, 10), nullptr, nullptr));
    // Even a query over no events marks the index as sorted, so the rectangles added next count as
    // late.
    EXPECT_TRUE(index.sorted);
    index.AddRect(R(100, 0, 700, 10), &t.a, 0); // spans both queries below
    index.AddRect(R(120, 0, 130, 10), &t.b, 0); // inside the left query, but late
    CTask* owner = nullptr;
    EXPECT_FALSE(index.FindFirst(R(110, 0, 140, 10), &owner, nullptr));
    ASSERT_TRUE(index.FindFirst(R(500, 0, 520, 10), &owner, nullptr));
    EXPECT_EQ(owner, &t.a);
    // After a previous frame's events: the table never points past the vector.
    index.Clear();
    for (int i = 0; i < 30; ++i) index.AddRect(R(10 * i, 0, 10 * i + 5, 10), &t.c, i);
    EXPECT_TRUE(index.FindFirst(R(0, 0, 800, 10), nullptr, nullptr));
    // The 30 rectangles made 60 events. The empty query after Clear has to renew the table, since
    // old positions among those 60 would lie beyond the new, shorter vector.
    index.Clear();
    EXPECT_FALSE(index.FindFirst(R(0, 0, 800, 10), nullptr, nullptr));
    // This rectangle covers both queries below, so their position alone decides: it is missed at
    // 310 and found at 410.
    index.AddRect(R(300, 0, 790, 10), &t.a, 0);
    EXPECT_FALSE(index.FindFirst(R(310, 0, 320, 10), nullptr, nullptr));
    EXPECT_TRUE(index.FindFirst(R(410, 0, 420, 10), nullptr, nullptr));
}

TEST(HitIndex, SortOrdersByXOnAnyInput) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        std::vector<CHitIndex::Event> ev;
        const int n = 2 + int(rng() % 300);
        // Odd rounds draw x from 0 to 7, so that up to 301 events share eight values and ties are
        // common; even rounds draw from 0 to 800. The fixed seed gives the same input on each run.
        for (int i = 0; i < n; ++i)
            ev.push_back({int32_t(rng() % (round % 2 ? 8 : 801)), true, {}, nullptr, i});
        // Both bounds are inclusive, hence n - 1.
        CHitIndex::Sort(ev, 0, n - 1);
        EXPECT_TRUE(std::is_sorted(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.x < b.x; }));
        // The order would also look right if events were lost or copied over one another, so the
        // ids must still be 0 to n - 1, once each.
        std::vector<int> ids;
        for (auto& e : ev) ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < n; ++i) ASSERT_EQ(ids[size_t(i)], i); // a permutation
    }
}
