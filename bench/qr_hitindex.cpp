// The mini-game's collision index over one busy frame: 200 rectangles (400 events), 300 FindFirst and 20
// FindAll queries (target: under 0.3 ms a frame), and its own sort of those 400 events beside std::sort of
// the same keys (target: within 2×).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "minigame/game/play/hit_index.h"

namespace {

// A live task with empty moves and draw that owns every rectangle, so the timings contain no game
// work.
class Target : public CTask {
  public:
    Target() { alive = true; }
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
};

struct Frame {
    std::vector<RECT> rects;
    std::vector<RECT> queries;
};

// The fixed seed makes every call return the same frame, so both sorts get the same events. Each
// coordinate is drawn in its written order, and swapping two draws would change the whole set.
Frame MakeFrame() {
    std::mt19937 rng(11);
    Frame f;
    for (int i = 0; i < 200; ++i) {
        // Sides run from 8 to 67, so a rectangle drawn at x = 729 may reach 796.
        const int x = int(rng() % 730), y = int(rng() % 600), w = 8 + int(rng() % 60),
                  h = 8 + int(rng() % 60);
        f.rects.push_back({x, y, x + w, y + h});
    }
    // BM_HitIndexFrame gives queries 0 to 299 to FindFirst and 300 to 319 to FindAll, so this
    // count must cover both loops.
    for (int i = 0; i < 320; ++i) {
        const int x = int(rng() % 800), y = int(rng() % 600), w = 4 + int(rng() % 24),
                  h = 4 + int(rng() % 24);
        f.queries.push_back({x, y, x + w, y + h});
    }
    return f;
}

// Fills a local index without querying it and returns a copy of its events, which outlives that
// index.
std::vector<CHitIndex::Event> Events(const Frame& f, CTask* owner) {
    CHitIndex index;
    for (size_t i = 0; i < f.rects.size(); ++i) index.AddRect(f.rects[i], owner, int32_t(i));
    return index.events;
}

} // namespace

static void BM_HitIndexFrame(benchmark::State& state) {
    const Frame f = MakeFrame();
    Target target;
    CHitIndex index;
    std::vector<CHitIndex::Hit> hits;
    int64_t found = 0;
    for (auto _ : state) {
        // The index lives across iterations; without this, each one would add 200 more rectangles
        // to those already there.
        index.Clear();
        for (size_t i = 0; i < f.rects.size(); ++i) index.AddRect(f.rects[i], &target, int32_t(i));
        for (int q = 0; q < 300; ++q) {
            CTask* owner = nullptr;
            int32_t id = 0;
            found += index.FindFirst(f.queries[size_t(q)], &owner, &id);
        }
        for (int q = 300; q < 320; ++q) {
            // Clearing keeps the vector's capacity, so later queries can reuse its storage.
            hits.clear();
            found += index.FindAll(f.queries[size_t(q)], hits);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["events"] = double(index.events.size());
}
BENCHMARK(BM_HitIndexFrame)->Unit(benchmark::kMicrosecond);

static void BM_HitIndexOwnSort400(benchmark::State& state) {
    Target target;
    const std::vector<CHitIndex::Event> events = Events(MakeFrame(), &target);
    std::vector<CHitIndex::Event> work;
    for (auto _ : state) {
        // Restores the unsorted order, since the last pass left work sorted. This copy is timed
        // here and in the std::sort benchmark alike.
        work = events;
        // The last argument is an inclusive index: 399 for 400 events.
        CHitIndex::Sort(work, 0, int(work.size()) - 1);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["events"] = double(events.size());
}
BENCHMARK(BM_HitIndexOwnSort400)->Unit(benchmark::kMicrosecond);

static void BM_HitIndexStdSort400(benchmark::State& state) {
    Target target;
    const std::vector<CHitIndex::Event> events = Events(MakeFrame(), &target);
    std::vector<CHitIndex::Event> work;
    for (auto _ : state) {
        work = events;
        // Only x is compared, so events with equal x may end up in any order.
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["events"] = double(events.size());
}
BENCHMARK(BM_HitIndexStdSort400)->Unit(benchmark::kMicrosecond);
