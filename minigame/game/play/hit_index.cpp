/*
 * Finds which registered rectangles a query touches without testing them all. AddRect stores two
 * events for each rectangle, the first query sorts them by x and builds the table, and Scan walks
 * the events inside the query before looking for rectangles that span it. Clear must run before
 * the next frame's rectangles are added.
 */
#include "minigame/game/play/hit_index.h"

#include <algorithm>

void CHitIndex::AddRect(const RECT& rect, CTask* owner, int32_t id) {
    if (rect.left >= 800 || rect.right <= 0) return;
    // Only the event's x is clipped: a rectangle from -20 to 50 gets events at 0 and 50, while
    // rect keeps -20 for the spanning test.
    events.push_back({std::max(rect.left, 0), true, rect, owner, id});
    events.push_back({std::min(rect.right, 800), false, rect, owner, id});
}

void CHitIndex::Clear() {
    events.clear();
    sorted = false;
}

// Partition around the x of the element just right of the middle, recurse on the left part and go on with
// the right one. Not stable: equal x end in the order this produces, and that order is the game's.
void CHitIndex::Sort(std::vector<Event>& ev, int lo, int hi) {
    while (lo != hi) {
        const int32_t pivot = ev[size_t(lo + (hi - lo) / 2 + 1)].x;
        int i = lo, j = hi;
        for (;;) {
            while (ev[size_t(i)].x < pivot) ++i;
            while (ev[size_t(j)].x > pivot) --j;
            if (i >= j) break;
            std::swap(ev[size_t(i)], ev[size_t(j)]);
            ++i;
            --j;
        }
        Sort(ev, lo, i - 1);
        lo = i;
    }
}

void CHitIndex::Build() {
    // The sort stops only when lo equals hi, so an empty list, with hi at -1, must not reach it.
    if (events.size() >= 2) Sort(events, 0, static_cast<int>(events.size()) - 1);
    sorted = true;
    size_t e = 0;
    for (int p = 0; p <= 800; ++p) {
        while (e < events.size() && events[e].x < p) ++e;
        // With events at 0, 50, 50 and 300, entry 50 is 1, entry 51 is 3 and entry 301 is 4.
        firstEventAt[p] = static_cast<int32_t>(e);
    }
}

template <class Visit> void CHitIndex::Scan(const RECT& query, bool all, Visit visit) {
    if (!sorted) Build();
    if (events.empty()) return;
    const int32_t lo = std::max(query.left, 0);
    const int32_t hi = std::min(query.right, 800);
    if (lo >= hi) return;
    const auto matches = [&](const Event& e) {
        return e.rect.bottom >= query.top && query.bottom >= e.rect.top && e.owner && e.owner->IsAlive(e.id);
    };
    bool found = false;
    // The table counts only the events sorted in; later ones sit beyond its last entry.
    const size_t from = size_t(firstEventAt[lo]), to = size_t(firstEventAt[hi]);
    for (size_t i = from; i < to; ++i) {
        if (!matches(events[i])) continue;
        found = true;
        visit(events[i]);
        if (!all) return;
    }
    if (found && !all) return;
    // A rectangle wider than the query may have no edge inside it. Query 300 to 320 misses both
    // edges of 100 to 700, but the left scan meets the start at 100 and accepts it, since 700 is
    // not below 320.
    if (query.left >= 400) {
        for (size_t i = to; i < events.size(); ++i) {
            const Event& e = events[i];
            if (e.isStart || e.rect.left > query.left || !matches(e)) continue;
            visit(e);
            if (!all) return;
        }
    } else {
        for (size_t i = 0; i < from; ++i) {
            const Event& e = events[i];
            if (!e.isStart || e.rect.right < query.right || !matches(e)) continue;
            visit(e);
            if (!all) return;
        }
    }
}

bool CHitIndex::FindFirst(const RECT& query, CTask** outOwner, int32_t* outId) {
    const Event* hit = nullptr;
    Scan(query, false, [&](const Event& e) { hit = &e; });
    if (!hit) return false;
    if (outOwner) *outOwner = hit->owner;
    if (outId) *outId = hit->id;
    return true;
}

bool CHitIndex::FindAll(const RECT& query, std::vector<Hit>& out) {
    bool any = false;
    Scan(query, true, [&](const Event& e) {
        // Hits are added to what out already holds.
        out.emplace_back(e.owner, e.id);
        any = true;
    });
    return any;
}
