/*
 * Runs the scrolling stage: a grid of 32-pixel cells built from map and part files, and a separate
 * layer of drifting clouds. CStageBgTask loads the data, selects a map and then on each Move
 * scrolls, updates the hit rectangles, releases clouds and advances the stage progress. Rows are
 * numbered up the screen, a row's top standing at y = scroll - 32 * row, and drawing, hit
 * rectangles and explosions all rest on that relation. Damage changes the same grid that Draw
 * reads. Clouds are handed to CCloudLayerTask, and the stage goes on without them when no such
 * layer is found.
 */
#include "minigame/game/stage.h"

#include <algorithm>
#include <cstring>

#include "minigame/actors/effects.h"
#include "minigame/actors/explosion.h"
#include "minigame/framework/bytes.h"
#include "minigame/framework/file.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

namespace {

constexpr float kTexels = 512.0f;

// Little-endian words over a byte buffer; a trailing partial word is not a word. Never reads past the end.
class WordCursor {
  public:
    // Null data counts as zero words. Next does no check of its own: the loaders compare Left with
    // what they are about to read.
    WordCursor(const uint8_t* data, size_t size) : data_(data), words_(data ? size / 4 : 0) {}
    size_t Left() const { return words_ - pos_; }
    int32_t Next() {
        const int32_t v = static_cast<int32_t>(ReadLe32(data_ + pos_ * 4));
        ++pos_;
        return v;
    }
    void Skip(size_t n) { pos_ += n; }

  private:
    const uint8_t* data_;
    size_t words_;
    size_t pos_ = 0;
};

bool InGrid(int cell) {
    return cell >= 0 && cell < CStageBgTask::kCells;
}

// The cells a shape covers, relative to its anchor: right is one cell on, below one row nearer row 0.
int ShapeOffsets(int shape, int out[4]) {
    // Row numbers grow up the screen, so the cell below lies one row's worth of cells earlier.
    constexpr int right = 1, below = -CStageBgTask::kColumns;
    switch (shape) {
    case 0:
        out[0] = 0;
        return 1;
    case 1:
        out[0] = 0, out[1] = right;
        return 2;
    case 3:
        out[0] = 0, out[1] = below;
        return 2;
    case 5:
        out[0] = 0, out[1] = right, out[2] = below, out[3] = below + right;
        return 4;
    default:
        return 0;
    }
}

// The first task of kind 5 in group 1 decides. The cast confirms its class here, which is what
// lets the callers use static_cast; otherwise the handle is empty.
CSharedHandle<CTask> FindCloudLayer() {
    CTaskManager& tasks = *CTaskManager::Instance();
    for (const CSharedHandle<CTask>& h : tasks.groups[1]) {
        CTask* t = h.Get();
        if (t && t->GetKind() == 5) return dynamic_cast<CCloudLayerTask*>(t) ? h : CSharedHandle<CTask>();
    }
    return {};
}

// A grid's storage kept from one background to the next on the same thread; BuildGrid clears it.
thread_local std::vector<CStageCell> spareGrid;

// Sums are formed in 64 bits and clamped here, since values read from files could overflow an
// int32_t.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The low byte picks one of 16 x 16 tiles, 0x100 mirrors left to right, 0x200 top to bottom, and
// 0x400 exchanges the top-right and bottom-left corners, which transposes the tile. Chip 0x123 is
// tile 35, so x = 96, y = 64 and u runs from 127 to 97 before the division by 512. Corners come
// out in strip order: top left, top right, bottom left, bottom right.
void StageChipUv(uint16_t chip, float out[8]) {
    const int tile = chip & 0xFF;
    const float x = float(tile % 16 * 32), y = float(tile / 16 * 32);
    float u0 = x, u1 = x + 32, v0 = y, v1 = y + 32;
    if (chip & 0x100) u0 = x + 31, u1 = x + 1;
    if (chip & 0x200) v0 = y + 31, v1 = y + 1;
    float uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
    if (chip & 0x400) {
        std::swap(uv[2], uv[4]);
        std::swap(uv[3], uv[5]);
    }
    for (int i = 0; i < 8; ++i) out[i] = uv[i] / kTexels;
}

// ---- the stage background ----

CStageBgTask::CStageBgTask(int startPosition) : startPosition(startPosition) {
    kind = kKind;
}

CStageBgTask::~CStageBgTask() {
    texture.Release();
    // A full-size grid is left for the next background on this thread; whatever was spare goes
    // down with this task.
    if (grid.size() == size_t(kCells)) spareGrid.swap(grid);
}

int CStageBgTask::LoadMapFile(const std::string& path, int slot) {
    if (slot < 0 || slot >= kSlots) return -1;
    CFile file;
    if (file.Open(path) != 0) return -1;
    const uint8_t* data = file.GetData();
    maps[slot].assign(data, data + file.GetSize());
    return 0;
}

int CStageBgTask::LoadMaps() {
    static const char* const names[kSlots] = {"map00.bin", "map11.bin", "map10.bin", "map11.bin"};
    for (int slot = 0; slot < kSlots; ++slot)
        if (LoadMapFile(names[slot], slot) != 0) return -1;
    return 0;
}

int CStageBgTask::LoadParts(const std::string& path) {
    CFile file;
    if (file.Open(path) != 0) return -1;
    WordCursor words(file.GetData(), file.GetSize());
    while (words.Left() > 0) {
        const int32_t count = words.Next();
        // A count of zero or less still has its seven trailing words. Halving the words left,
        // rather than doubling n, keeps a huge count from overflowing the test below: a count of 4
        // needs 15 words, and with 14, (14 - 7) / 2 = 3 is too few.
        const size_t n = count > 0 ? size_t(count) : 0;
        // n chips, n broken chips and seven words must all be there, or the record is cut short.
        if (words.Left() < 7 || (words.Left() - 7) / 2 < n) break;
        CStagePart part;
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = words.Next();
            // Chips past the fourth are read and dropped so that the cursor stays in step with the
            // record.
            if (i < 4) part.chips[i] = v;
        }
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = words.Next();
            if (i < 4) part.brokenChips[i] = v;
        }
        part.hitLeft = words.Next();
        part.hitTop = words.Next();
        part.hitRight = words.Next();
        part.hitBottom = words.Next();
        part.hitPoints = words.Next();
        if (part.hitPoints == 100) part.hitPoints = 80;
        part.score = words.Next();
        part.effect = words.Next();
        parts.push_back(part);
    }
    return 0;
}

// A missing file just leaves the list empty, whereas missing parts or maps end the task in Move.
void CStageBgTask::LoadClouds(const std::string& name) {
    CFile file;
    if (file.Open(name + ".bin") != 0) return;
    WordCursor words(file.GetData(), file.GetSize());
    while (words.Left() >= 8) {
        CCloudRecord r;
        r.trigger = words.Next();
        r.depth = words.Next();
        r.type = words.Next();
        r.x = words.Next();
        r.y = words.Next();
        r.vx100 = words.Next();
        r.reserved = words.Next();
        r.scale100 = words.Next();
        clouds.push_back(r);
    }
}

// Part numbers in the grid start at 1, so 0 means none. Damage, GetHp and EnterRow lean on this
// one test of the cell, the grid's size and the part number.
const CStagePart* CStageBgTask::PartAt(int cell) const {
    if (!InGrid(cell) || size_t(cell) >= grid.size()) return nullptr;
    const int32_t part = grid[size_t(cell)].part;
    if (part < 1 || size_t(part) > parts.size()) return nullptr;
    return &parts[size_t(part) - 1];
}

// Writes picture chips only. The part number and hit points stay with the anchor cell, so a shape
// of four cells is damaged through that one cell. An unknown shape places nothing.
void CStageBgTask::PlaceChips(int cell, const CStagePart& part, const int32_t chips[4]) {
    int offsets[4];
    const int n = ShapeOffsets(part.Shape(), offsets);
    if (n == 0) return;
    // The anchor is a cell of the grid (the callers see to it); only the cells beside it may fall outside.
    grid[size_t(cell)].chip = static_cast<uint16_t>(chips[0]);
    for (int i = 1; i < n; ++i) {
        const int at = cell + offsets[i];
        if (InGrid(at)) grid[size_t(at)].chip = static_cast<uint16_t>(chips[i]);
    }
}

void CStageBgTask::BuildGrid(int slot) {
    if (grid.size() != size_t(kCells)) {
        // The storage of the last background of this thread if there is one: sizing a grid cell by cell costs
        // as much as building it.
        if (spareGrid.size() == size_t(kCells)) grid.swap(spareGrid);
        grid.resize(kCells);
    }
    // A swapped-in grid still holds the last background's cells, so clearing cannot be left to
    // resize. A map shorter than the grid then leaves its remaining cells empty.
    std::memset(grid.data(), 0, sizeof(CStageCell) * grid.size());
    if (slot < 0 || slot >= kSlots) return;
    const std::vector<uint8_t>& map = maps[slot];
    const size_t cells = std::min(map.size(), size_t(kCells));
    for (size_t i = 0; i < cells; ++i) {
        const int v = map[i];
        if (v == 0 || size_t(v) > parts.size()) continue;
        const CStagePart& part = parts[size_t(v) - 1];
        PlaceChips(int(i), part, part.chips);
        grid[i].part = v;
        grid[i].hitPoints = part.hitPoints;
    }
}

// Starts a map afresh. The hit list must go with the old grid, as its rectangles refer to cells by
// number.
void CStageBgTask::Select(int slot, int scrollTo, int end) {
    loop = false;
    loopEnd = 0;
    loopRestart = 0;
    BuildGrid(slot);
    hitList.clear();
    nextCloud = 0;
    scroll = scrollTo;
    endPosition = end;
}

// Loading, selecting and scrolling each take a call of their own, and scrolling then repeats. If
// parts or maps fail to load, the task stays in kEnded and later calls do nothing.
void CStageBgTask::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        if (LoadParts("parts.bin") != 0 || LoadMaps() != 0) {
            state = kEnded;
            break;
        }
        LoadClouds("data/cloud00");
        LoadActorTexture(context, texture, "tex/BGChip.cz2");
        state = kSelecting;
        break;
    case kSelecting: {
        Select(2 * IsBossVariant(), startPosition, 16200);
        CSharedHandle<CTask> layer = FindCloudLayer();
        auto* clouds = static_cast<CCloudLayerTask*>(layer.Get());
        static const int32_t seedY[5] = {600, 460, 100, -110, -200};
        // Records 20 to 24 are put in the sky at once, at the heights above in place of their own;
        // the schedule then begins with record 5.
        for (int i = 0; i < 5; ++i) {
            if (size_t(20 + i) >= this->clouds.size()) break;
            CCloudRecord r = this->clouds[size_t(20 + i)];
            r.y = seedY[i];
            if (clouds) clouds->AddCloud(r);
        }
        layer.Release();
        nextCloud = 5;
        state = kScrolling;
        break;
    }
    case kScrolling: {
        Scroll();
        // Rectangles move by the scroll's own step of 2. They move before a new row enters, so a
        // new rectangle starts exactly on its row.
        for (CStageHitRect& r : hitList) {
            r.top = Saturate(int64_t(r.top) + 2);
            r.bottom = Saturate(int64_t(r.bottom) + 2);
        }
        hitList.erase(std::remove_if(hitList.begin(), hitList.end(),
                                     [this](const CStageHitRect& r) {
                                         return r.top >= 601 || (r.cell > 0 && r.cell < kCells &&
                                                                 grid[size_t(r.cell)].hitPoints < 1);
                                     }),
                      hitList.end());
        if (scroll % 32 == 0 && scroll < endPosition) {
            // A new row is due every 32 pixels. At scroll 640 it is 40 / 32 + 20 = 21, whose top
            // is 640 - 672 = -32, just above the screen; that is the -32 in EnterRow.
            const int64_t row = (int64_t(scroll) - 600) / 32 + 20;
            if (row >= 0 && row < kRows) EnterRow(int(row));
        }
        CHitIndex& index = CGameState::Instance()->hitIndex;
        for (const CStageHitRect& r : hitList)
            index.AddRect(RECT{r.left, r.top, r.right, r.bottom}, this, r.cell);
        ScheduleClouds();
        // Read once, so a single Move makes at most one of the two steps below. With an end of
        // 16200 the mid-boss falls due past 8100 and the boss past 16200.
        const int progress = GetStageProgress();
        if (progress == kStageFirstWaves && scroll > endPosition / 2) SetStageProgress(kStageMidBossDue);
        if (progress == kStageSecondWaves && scroll > endPosition) SetStageProgress(kStageBossDue);
        AddTaskToLayer(this, 1);
        break;
    }
    default:
        break;
    }
}

// Past the end, a beaten boss switches to variant 1, restarts the waves and selects its map in
// mid-Move, so the rest of that Move already works on the new grid with an empty hit list. Any
// other progress lets the scroll run on, up to kScrollLimit.
void CStageBgTask::Scroll() {
    scroll = Saturate(int64_t(scroll) + 2);
    if (scroll > endPosition) {
        if (GetStageProgress() == kStageBossBeaten) {
            if (IsBossVariant() == 0) SetBossVariant(1);
            SetStageProgress(kStageFirstWaves);
            Select(2 * IsBossVariant(), startPosition, 16200);
        } else {
            scroll = std::min(scroll, kScrollLimit);
        }
    }
    if (loop && scroll >= loopEnd) scroll = loopRestart;
}

void CStageBgTask::EnterRow(int row) {
    for (int column = 0; column < kColumns; ++column) {
        const int cell = row * kColumns + column;
        const CStagePart* part = PartAt(cell);
        // A part whose left and right are both 0 has no hit rectangle.
        if (!part || (part->hitLeft == 0 && part->hitRight == 0)) continue;
        const int64_t x = 32 * column;
        hitList.push_back({Saturate(x + part->hitLeft), Saturate(int64_t(part->hitTop) - 32),
                           Saturate(x + part->hitRight), Saturate(int64_t(part->hitBottom) - 32), cell});
    }
}

void CStageBgTask::ScheduleClouds() {
    if (nextCloud < 0 || size_t(nextCloud) >= clouds.size()) {
        nextCloud = 0;
        return;
    }
    // Only the next record is looked at, and its trigger must match exactly. The scroll is taken
    // modulo 16384 and values under 600 are raised by 600: 16484 gives 100 and then 700.
    int32_t t = scroll & 0x3FFF;
    if (t < 600) t += 600;
    const CCloudRecord& r = clouds[size_t(nextCloud)];
    if (r.trigger == t) {
        CSharedHandle<CTask> layer = FindCloudLayer();
        if (auto* c = static_cast<CCloudLayerTask*>(layer.Get())) c->AddCloud(r);
        layer.Release();
        nextCloud = size_t(nextCloud) + 1 >= clouds.size() ? 0 : nextCloud + 1;
    } else if (r.trigger >= endPosition) {
        nextCloud = 0;
    }
}

// True only when the hit breaks a part of a known shape; an empty cell, a part that survives or
// another shape gives false and earns no score.
bool CStageBgTask::Damage(int cell, int amount) {
    const CStagePart* found = PartAt(cell);
    if (!found) return false;
    CStageCell& c = grid[size_t(cell)];
    c.hitPoints = Saturate(int64_t(c.hitPoints) - amount);
    if (c.hitPoints >= 1) return false;
    // Kept before c.part is cleared, as effect 2 needs it: part 7 is record 6, and its successor
    // is part 6 + 2 = 8.
    const size_t record = size_t(c.part) - 1;
    const CStagePart part = *found;
    c.part = 0;
    c.hitPoints = 0;
    PlaceChips(cell, part, part.brokenChips);
    const int shape = part.Shape();
    if (shape != 0 && shape != 1 && shape != 3 && shape != 5) return false;
    const int column = cell % kColumns, row = cell / kColumns;
    // The middle of the shape: 32 in from the anchor's corner where it spans two cells, else 16.
    // Shape 5 at column 3, row 10 with scroll 500 gives (96 + 32, 500 - 320 + 32) = (128, 212).
    const int64_t cx = 32 * column + (shape == 1 || shape == 5 ? 32 : 16);
    const int64_t cy = int64_t(scroll) - 32 * row + (shape == 3 || shape == 5 ? 32 : 16);
    AddTask(CSharedHandle<CTask>(new CExplosionTask(Saturate(cx), Saturate(cy), 0, 0.0f, 2.0f, 1, true)), 1);
    switch (part.effect) {
    case 1:
        AddTask(CSharedHandle<CTask>(new CItemTask(Saturate(cx), Saturate(cy))), 1);
        break;
    case 2:
        // The next record takes the cell with the broken one's hit points; after the last record it stays
        // empty.
        if (record + 1 < parts.size()) {
            c.part = int32_t(record) + 2;
            c.hitPoints = part.hitPoints;
        }
        break;
    case 3: {
        const int bonus = TakeBreakBonus(true);
        AddScore(bonus);
        SetBonusValue(bonus);
        break;
    }
    default:
        break;
    }
    AddScore(part.score);
    return true;
}

int CStageBgTask::GetHp(int cell) {
    return PartAt(cell) ? grid[size_t(cell)].hitPoints : 0;
}

bool CStageBgTask::IsAlive(int cell) {
    return InGrid(cell) && size_t(cell) < grid.size() && grid[size_t(cell)].hitPoints > 0;
}

void CStageBgTask::Draw(CD3DDevice* device) {
    CTexture* tex = texture.Get();
    if (!tex || !tex->texture || !device || !device->device || grid.empty()) return;
    d3d::Device* dev = device->device;
    SetModulatedSpriteStates(dev, tex->texture, d3d::kFilterPoint);
    // Map row k sits at y = scroll - 32 k; the lowest row drawn is the one at or just below the screen's
    // foot.
    const int64_t a = int64_t(scroll) - 600;
    // Rounds down for negative values too, where plain division would round towards zero: scroll
    // 590 gives a = -10 and row -1, not 0. At scroll 640 the 21 rows run from row 1 at y = 608 to
    // row 21 at y = -32.
    const int64_t first = a >= 0 ? a / 32 : -((-a + 31) / 32);
    for (int64_t i = 0; i < 21; ++i) {
        const int64_t row = first + i;
        if (row < 0 || row >= kRows) continue;
        const float y = float(int64_t(scroll) - 32 * row);
        for (int column = 0; column < kColumns; ++column) {
            const uint16_t chip = grid[size_t(row * kColumns + column)].chip;
            if ((chip & 0xFF) == 0) continue;
            float uv[8];
            StageChipUv(chip, uv);
            const float x = float(32 * column);
            const float xs[4] = {x, x + 32, x, x + 32}, ys[4] = {y, y, y + 32, y + 32};
            CQuadVertex v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = {xs[k] - 0.5f, ys[k] - 0.5f, 1.0f, 1.0f, 0xFFFFFFFFu, uv[2 * k], uv[2 * k + 1]};
            dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
        }
    }
}

// ---- the clouds ----

const int32_t CCloudLayerTask::Atlas[8][8] = {
    {0, 0, 180, 77, 1, 25, 182, 127},       {0, 284, 143, 357, 19, 27, 182, 127},
    {285, 316, 422, 383, 22, 31, 182, 127}, {163, 235, 308, 315, 18, 24, 182, 127},
    {269, 390, 389, 462, 31, 28, 182, 127}, {168, 107, 330, 234, 10, 0, 182, 127},
    {0, 156, 162, 283, 10, 0, 182, 127},    {357, 89, 505, 206, 17, 5, 182, 127},
};

namespace {

// The cloud's atlas entry as a sheet cell: its rectangle, then its placement.
CSpriteCell CloudCell(int type) {
    // AddCloud keeps types within 0..15, so the remainder is never negative and types 8 to 15
    // reuse entries 0 to 7.
    const int32_t* e = CCloudLayerTask::Atlas[type % 8];
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]};
}

} // namespace

CCloudLayerTask::CCloudLayerTask() {
    kind = 5;
}

CCloudLayerTask::~CCloudLayerTask() {
    texture.Release();
}

// Depth is clamped first because it indexes the fall speeds. Speed and scale arrive in hundredths:
// vx100 = 250 becomes 2.5 pixels a Move.
void CCloudLayerTask::AddCloud(const CCloudRecord& record) {
    static const float fall[6] = {1, 3, 3, 4, 5, 6};
    Cloud c;
    c.depth = std::clamp(record.depth, 0, 5);
    c.type = std::clamp(record.type, 0, 15);
    c.x = float(record.x);
    c.y = float(record.y);
    c.vx = float(record.vx100 * 0.01);
    c.vy = fall[c.depth];
    c.scale = float(record.scale100 * 0.01);
    // The quad around the cloud's position stays as it is while the cloud drifts.
    const CSpriteCell cell = CloudCell(c.type);
    CellUv(c.tex, cell, kTexels);
    if (c.type > 8) std::swap(c.tex[0], c.tex[2]);
    AnchoredCellCorners(c.corners, cell, c.scale);
    // Inserting before the first deeper cloud keeps the list sorted by depth and equal depths in
    // order of arrival, so Draw paints higher depths over lower ones.
    const auto at = std::find_if(cloudList.begin(), cloudList.end(),
                                 [&](const Cloud& other) { return other.depth > c.depth; });
    cloudList.insert(at, c);
}

void CCloudLayerTask::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/bgCloud.cz2");
        state = kDrifting;
        return;
    }
    if (state != kDrifting) return;
    for (Cloud& c : cloudList) {
        c.x += c.vx;
        c.y += c.vy;
    }
    // The range reaches up to -220 so that clouds seeded at -200 survive, and 200 pixels below the
    // screen so that they can slide out of view.
    cloudList.erase(std::remove_if(cloudList.begin(), cloudList.end(),
                                   [](const Cloud& c) {
                                       return !(c.x >= 0.0f && c.x <= 800.0f && c.y >= -220.0f &&
                                                c.y <= 800.0f);
                                   }),
                    cloudList.end());
    AddTaskToLayer(this, 0);
}

void CCloudLayerTask::Draw(CD3DDevice* device) {
    for (const Cloud& c : cloudList) {
        // 3 * depth - 16 is negative and wraps in the low byte: depth 0 gives 240 and depth 5
        // gives 255, so higher depths are brighter.
        const uint32_t grey = uint32_t(3 * c.depth - 16) & 0xFF;
        DrawEffectQuad(device, texture, c.x, c.y, c.corners, c.tex,
                       0xFF000000u | grey << 16 | grey << 8 | grey);
    }
}
