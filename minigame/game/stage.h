// The stage: the ground that scrolls down the screen, built from a map of 32 x 32 chips whose breakable parts
// shots can destroy, with the stage progress tied to the scroll; and the clouds drifting at six depths.
//
// Files (little-endian): a map is one byte a cell, row i / 25 and column i % 25, row 0 at the bottom; 0 is an
// empty cell and v > 0 anchors part record v - 1. "parts.bin" holds records of n, n chips, n broken chips
// and seven words (hit rectangle, hit points, score, effect). The cloud file holds 32-byte records. All three
// are read record by record: a record cut short by the end of the file ends the reading, and the records
// before it stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/stage_loop.h"

struct CStagePart {
    int32_t chips[4] = {};
    int32_t brokenChips[4] = {};
    int32_t hitLeft = 0, hitTop = 0, hitRight = 0, hitBottom = 0; // relative to the anchor cell's top-left
    int32_t hitPoints = 0;
    int32_t score = 0;
    int32_t effect = 0; // 1 drops an item, 2 turns into the next record, 3 pays the break bonus

    // Byte 2 of the first chip: 0 one cell, 1 two wide, 3 two tall, 5 two by two; others place no chip.
    int Shape() const { return (chips[0] >> 16) & 0xFF; }
};

// Without member initialisers, so that a grid is cleared by one copy instead of cell by cell; a grid's
// cells start at zero.
struct CStageCell {
    uint16_t chip;
    int32_t part; // record index + 1, 0 for none
    int32_t hitPoints;
};

// A breakable part's rectangle on the screen and the cell it belongs to.
struct CStageHitRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t cell = 0;
};

struct CCloudRecord {
    int32_t trigger = 0; // the scroll position that brings the cloud in
    int32_t depth = 0;   // 0 far .. 5 near
    int32_t type = 0;    // 0..15: atlas entry type % 8, mirrored above 8
    int32_t x = 0, y = 0;
    int32_t vx100 = 0; // horizontal speed × 100
    int32_t reserved = 0;
    int32_t scale100 = 0; // scale × 100
};

// The texture coordinates of a chip's four vertices (top-left, top-right, bottom-left, bottom-right), each u
// then v, in "tex/BGChip.cz2": tile chip & 255 of the 16 × 16 grid; bit 8 mirrors left-right, bit 9
// top-bottom, bit 10 exchanges the top-right and bottom-left corners, in that order. A mirrored axis samples
// texels 31 down to 1 of the tile.
void StageChipUv(uint16_t chip, float out[8]);

class CStageBgTask : public CStageLoopTask {
  public:
    enum State : int32_t { kLoading = 0, kSelecting, kScrolling };
    static constexpr int kColumns = 25;
    static constexpr int kRows = 513;
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kSlots = 4;
    static constexpr int32_t kScrollLimit = 536870911; // 2^29 - 1

    explicit CStageBgTask(int startPosition);
    ~CStageBgTask() override;

    // Reads the files and the texture; selects the variant's map and seeds the clouds; scrolls.
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    // The cell index is the id of its rectangle in the collision index. True when the part breaks.
    bool Damage(int cell, int amount) override;
    int GetHp(int cell) override;
    bool IsAlive(int cell) override;

    // 0, or -1 when the file cannot be read (or the slot is not 0..3); the slot takes the file's bytes.
    int LoadMapFile(const std::string& path, int slot);
    // Slots 0..3 from "map00.bin", "map11.bin", "map10.bin", "map11.bin"; -1 at the first failure.
    int LoadMaps();
    // Appends the file's records; -1 when it cannot be read.
    int LoadParts(const std::string& path);
    // Appends the records of name + ".bin"; a missing file adds none.
    void LoadClouds(const std::string& name);
    // The grid from a map slot (empty for a slot outside 0..3).
    void BuildGrid(int slot);
    // Loop off, the grid from the slot, the cloud schedule from its start, the scroll and the end position.
    // The hit list is emptied as well: its rectangles belong to the grid just replaced.
    void Select(int slot, int scroll, int end) override;

    // The record of a cell's part, null when the cell is outside the grid or holds no valid part.
    const CStagePart* PartAt(int cell) const;

    std::vector<CStagePart> parts;
    std::vector<uint8_t> maps[kSlots];
    std::vector<CStageCell> grid;
    int32_t scroll = 0;
    int32_t startPosition = 600;
    int32_t endPosition = 16200;
    std::vector<CStageHitRect> hitList;
    std::vector<CCloudRecord> clouds;
    int32_t nextCloud = 0;
    CSharedHandle<CTexture> texture;

  private:
    void Scroll();
    void EnterRow(int row);
    void ScheduleClouds();
    void PlaceChips(int cell, const CStagePart& part, const int32_t chips[4]);
};

class CCloudLayerTask : public CTask {
  public:
    // Loading goes straight to drifting: no state 1.
    enum State : int32_t { kLoading = 0, kDrifting = 2 };
    struct Cloud {
        int32_t depth = 0;
        int32_t type = 0;
        float x = 0, y = 0, vx = 0, vy = 0;
        float corners[8] = {}; // top-left, top-right, bottom-left, bottom-right, each (dx, dy)
        float tex[4] = {};     // left u, top v, right u, bottom v
        float scale = 0.0f;
    };
    // Rectangle {left, top, right, bottom} and placement {ax, ay, w, h} of the eight atlas entries.
    static const int32_t Atlas[8][8];

    CCloudLayerTask();
    ~CCloudLayerTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    // Inserted after every cloud of the same or a lower depth, so the list runs far to near.
    void AddCloud(const CCloudRecord& record);

    std::vector<Cloud> cloudList;
    CSharedHandle<CTexture> texture;
};
