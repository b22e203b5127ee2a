// The frame's collision index: hit rectangles as start and end events along the 800-pixel-wide screen,
// sorted once a frame by the first query, with a table from every x to its first event. Which target a
// query finds first decides replays, so the event order, the sort and the scans are fixed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "minigame/framework/task.h"

using RECT = plat::gamehost::Rect;

class CHitIndex {
  public:
    struct Event {
        int32_t x; // clipped left edge (start) or right edge (end), 0..800
        bool isStart;
        RECT rect; // as registered, not clipped
        CTask* owner;
        int32_t id;
    };
    using Hit = std::pair<CTask*, int32_t>;

    CHitIndex() = default;
    virtual ~CHitIndex() = default;

    // Registers a rectangle unless it lies wholly off the left or right side of the screen. After the
    // frame's first query it is not sorted in: only the right-hand spanning scan reaches it.
    void AddRect(const RECT& rect, CTask* owner, int32_t id);
    // The first live rectangle overlapping the query (x from the event order, y inclusive at both ends).
    bool FindFirst(const RECT& query, CTask** outOwner, int32_t* outId);
    // Every match, in scan order; a rectangle with both edges inside the query comes twice.
    bool FindAll(const RECT& query, std::vector<Hit>& out);
    // Empties the index (the events' storage is kept for the next frame).
    void Clear();
    // Sorts the events and fills the table (zeros when there are no events).
    void Build();

    std::vector<Event> events;
    int32_t firstEventAt[801] = {};
    bool sorted = false;

    // The sort on its own, for the benchmark: the events of [lo, hi] by x.
    static void Sort(std::vector<Event>& events, int lo, int hi);

  private:
    template <class Visit> void Scan(const RECT& query, bool all, Visit visit);
};
