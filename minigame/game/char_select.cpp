/*
 * Runs the character selection: one task turns input into the current character and requests the
 * next scene, while the slots, the portrait, the ticker and the preview window are tasks of their
 * own. The scene does not notify its parts; the banner, slots, portrait and preview compare
 * GetCharacterIndex() with the character they show and react by themselves. A task's Move is a
 * state machine that loads its texture first, then updates its state and puts the task on the draw
 * layers, so a Move that returns early leaves it undrawn that frame. Draw works from the state
 * Move left and sends its quads through DrawSelectQuads.
 */
#include "minigame/game/char_select.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/device.h"
#include "minigame/framework/quad_vertex.h" // CQuadVertex
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

// clang-format off
const CSelectAtlasEntry SelectAtlas[kSelectAtlasEntries] = {
    // Background tiles.
    {244, 137, 294, 187, 0, 0, 50, 50}, {243, 189, 293, 239, 0, 0, 50, 50}, {241, 241, 291, 291, 0, 0, 50, 50},
    {241, 293, 291, 343, 0, 0, 50, 50}, {455, 301, 505, 351, 0, 0, 50, 50}, {240, 345, 290, 395, 0, 0, 50, 50},
    {455, 353, 505, 403, 0, 0, 50, 50},
    // Banner names, two sprites each.
    {176, 38, 296, 69, 0, 0, 120, 31},  {1, 137, 121, 168, 0, 0, 120, 31},   // character 3
    {153, 71, 295, 102, 0, 0, 142, 31}, {152, 104, 294, 135, 0, 0, 142, 31}, // character 0
    {1, 38, 174, 69, 0, 0, 173, 31},    {298, 67, 471, 98, 0, 0, 173, 31},   // character 9
    {1, 71, 151, 102, 0, 0, 150, 31},   {297, 100, 447, 131, 0, 0, 150, 31}, // character 4
    {417, 184, 506, 215, 0, 0, 89, 31}, {122, 202, 211, 233, 0, 0, 89, 31},  // character 2
    {123, 137, 242, 168, 0, 0, 119, 31}, {296, 166, 415, 197, 0, 0, 119, 31}, // character 1
    {1, 170, 120, 200, 0, 0, 119, 30},  {122, 170, 241, 200, 0, 0, 119, 30}, // character 8
    {295, 199, 414, 230, 0, 0, 119, 31}, {1, 202, 120, 233, 0, 0, 119, 31},  // character 6
    {1, 104, 150, 135, 0, 0, 149, 31},  {296, 133, 445, 164, 0, 0, 149, 31}, // character 5
    {311, 1, 491, 32, 0, 0, 180, 31},   {311, 34, 491, 65, 0, 0, 180, 31},   // character 7
    // Slot plates of characters 0..9, then the locked plate.
    {293, 316, 366, 389, 6, 5, 82, 82},  {169, 235, 239, 308, 9, 5, 82, 82}, {72, 319, 139, 393, 11, 4, 82, 82},
    {379, 301, 453, 374, 5, 5, 82, 82},  {169, 310, 238, 383, 8, 5, 82, 82}, {1, 319, 70, 392, 5, 5, 82, 82},
    {141, 385, 206, 457, 8, 6, 82, 82},  {292, 391, 352, 463, 11, 6, 82, 82}, {368, 376, 435, 449, 7, 5, 82, 82},
    {449, 108, 510, 182, 10, 4, 82, 82}, {416, 217, 498, 299, 0, 0, 82, 82},
    // Slot frame (plain, highlighted) and shadow.
    {295, 232, 377, 314, 0, 0, 82, 82}, {1, 235, 83, 317, 0, 0, 82, 82}, {85, 235, 167, 317, 0, 0, 82, 82},
    // Window pieces.
    {493, 1, 497, 5, 0, 0, 22, 39}, {449, 100, 471, 104, 0, 0, 22, 39}, {499, 1, 503, 40, 0, 0, 22, 39},
    {473, 67, 496, 106, 0, 0, 22, 39},
    // Ticker strip.
    {1, 1, 309, 36, 0, 0, 308, 35},
};

// Index in SelectAtlas of the first of each character's two banner sprites. The tiles take 0 to 6,
// so character 3 has 7 and 8 and character 0 has 9 and 10; moving atlas rows means changing these
// numbers.
const int32_t SelectBannerEntries[10] = {9, 17, 15, 7, 13, 23, 21, 25, 19, 11};

// Offsets from the portrait's position and the texels for them, in two pieces that meet. For
// character 0 the first is 350 by 510 and ends at -277 + 510 = 233, where the second begins and
// runs to 307. In the texture that second piece stands on its side, 74 texels wide and 350 high.
const CSelectPortraitPieces SelectPortraits[10] = {
    {-184, -277, 350, 510, 1, 1, 351, 511, -184, 166, 233, 307, 353, 1, 427, 351},
    {-141, -273, 323, 510, 1, 1, 324, 511, -141, 182, 237, 307, 326, 1, 396, 324},
    {-151, -301, 298, 510, 1, 1, 299, 511, -151, 147, 209, 307, 301, 1, 399, 299},
    {-202, -272, 390, 510, 1, 1, 391, 511, -202, 188, 238, 307, 393, 1, 462, 391},
    {-160, -271, 341, 510, 1, 1, 342, 511, -160, 181, 239, 307, 344, 1, 412, 342},
    {-180, -271, 341, 510, 1, 1, 342, 511, -180, 161, 239, 307, 344, 1, 412, 342},
    {-145, -270, 286, 510, 1, 1, 287, 511, -145, 141, 240, 307, 289, 1, 356, 287},
    {-156, -269, 331, 510, 1, 1, 332, 511, -156, 175, 241, 307, 334, 1, 400, 332},
    {-160, -277, 309, 510, 1, 1, 310, 511, -160, 149, 233, 307, 312, 1, 386, 310},
    {-153, -271, 304, 510, 1, 1, 305, 511, -153, 151, 239, 307, 307, 1, 375, 305},
};
// clang-format on

const int32_t SelectPortraitRest[10] = {23, 27, 30, 11, 16, 30, 32, 23, 32, 33};

const char* const SelectPortraitFiles[10] = {
    "tex/csDwessa.cz2", "tex/csCavrel.cz2", "tex/csHesmor.cz2", "tex/csJorva.cz2", "tex/csLomva.cz2",
    "tex/csNevu.cz2",   "tex/csIrvu.cz2",   "tex/csAmvi.cz2",   "tex/csZelbo.cz2", "tex/csEklune.cz2"};

namespace {

constexpr const char* kCommonTexture = "tex/csCommon.cz2";
// Turns texels into texture coordinates for a texture 512 texels on a side: 256 becomes 0.5.
constexpr float kTexel = 1.0f / 512.0f;

// Tables are read by a character number only once it is known to be one.
int TableIndex(int character) {
    // A number outside 0 to 9 gets character 0's entry.
    return character >= 0 && character <= 9 ? character : 0;
}

// The alpha goes into the top byte, 128 giving 0x80000000. A quad with flag 0 adds its colour to
// the texture's, so black leaves the picture's colours alone and only the alpha fades it.
uint32_t Black(int32_t alpha) {
    return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
}

// Places the stored rectangle with its top-left corner at (x, y). The entry's ax, ay, w and h are
// not applied, so a caller that wants the sprite centred works that out first.
SelectQuad AtlasQuad(int entry, float x, float y, float w, float h, uint32_t colour, uint8_t flag) {
    const CSelectAtlasEntry& e = SelectAtlas[entry];
    return MakeSelectQuad(x, y, w, h, e.x0, e.y0, e.x1, e.y1, colour, flag);
}

// A piece of the window from screen (l, t) to (r, b) with the texels (u0, v0) to (u1, v1), either pair
// reversed for a mirrored or flipped piece.
SelectQuad WindowPiece(float l, float t, float r, float b, float u0, float v0, float u1, float v1) {
    return MakeSelectQuad(l, t, r - l, b - t, u0, v0, u1, v1, 0xFFFFFFFFu, 1);
}

// Each character has two voices, the even index for lingering on it and the odd one for choosing
// it: character 3 has 6 and 7. Without a voice player nothing sounds.
void PlayVoice(int index, int priority) {
    if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(index, priority);
}

} // namespace

// Corners run top-left, top-right, bottom-left, bottom-right, the order a two-triangle strip
// needs. Drawing ties texture corners to these indices and not to positions, so moving the corners
// afterwards turns the picture.
SelectQuad MakeSelectQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                          uint32_t colour, uint8_t flag) {
    SelectQuad q;
    q.x[0] = q.x[2] = x;
    q.x[1] = q.x[3] = x + w;
    q.y[0] = q.y[1] = y;
    q.y[2] = q.y[3] = y + h;
    q.left = u0 * kTexel;
    q.top = v0 * kTexel;
    q.right = u1 * kTexel;
    q.bottom = v1 * kTexel;
    std::fill(q.colour, q.colour + 4, colour);
    q.flag = flag;
    return q;
}

void DrawSelectQuads(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const SelectQuad* quads,
                     size_t count, bool linear) {
    d3d::Device* dev = device ? device->device : nullptr;
    CTexture* tex = texture.Get();
    if (!dev || !tex || !tex->texture || count == 0) return;
    const uint32_t filter = linear ? d3d::kFilterLinear : d3d::kFilterPoint;
    // The colour and alpha operations follow each quad's flag below.
    SetModulatedSpriteStates(dev, tex->texture, filter);
    // Clamping keeps filtering at the texture's border from taking in texels of the opposite side.
    dev->SetTextureStageState(0, d3d::kTssAddressU, d3d::kAddressClamp);
    dev->SetTextureStageState(0, d3d::kTssAddressV, d3d::kAddressClamp);
    // Matches neither flag, so the first quad sets the operations; later ones set them only when
    // the flag changes.
    int mode = -1;
    for (size_t n = 0; n < count; ++n) {
        const SelectQuad& q = quads[n];
        const int want = q.flag ? 1 : 0;
        if (want != mode) {
            mode = want;
            dev->SetTextureStageState(0, d3d::kTssColorOp, want ? d3d::kTopModulate : d3d::kTopAdd);
            dev->SetTextureStageState(0, d3d::kTssAlphaOp, want ? d3d::kTopSelectArg1 : d3d::kTopModulate);
        }
        const float u[4] = {q.left, q.right, q.left, q.right};
        const float v[4] = {q.top, q.top, q.bottom, q.bottom};
        CQuadVertex vertices[4];
        // Direct3D up to version 9 puts pixel centres on whole coordinates, so half a pixel up and
        // left lines texels up with pixels; without it pictures drawn at their own size would blur
        // or shift.
        for (int i = 0; i < 4; ++i)
            vertices[i] = {q.x[i] - 0.5f, q.y[i] - 0.5f, 1.0f, 1.0f, q.colour[i], u[i], v[i]};
        dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, vertices, sizeof(CQuadVertex));
    }
}

// The scene.

CCharSelectTask::CCharSelectTask() = default;
CCharSelectTask::~CCharSelectTask() {
    texture.Release();
}

// Loading and creating the parts take one call each and return early. Choosing and confirmed run
// on to the banner and the draw layer, even on the call that ends the scene.
void CCharSelectTask::Move(CGameContext* context) {
    CGameState& s = *CGameState::Instance();
    switch (state) {
    case kLoading: {
        LoadActorTexture(context, texture, kCommonTexture);
        static constexpr int32_t kColumnTiles[6] = {6, 5, 4, 3, 2, 1};
        // A checkerboard: cells with an even r + c take the tile of their row, the others tile 0.
        // Row 1 thus has tile 5 at columns 1, 3 and so on, and row 6 starts again with tile 6.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) grid[r][c] = (r + c) % 2 == 0 ? kColumnTiles[r % 6] : 0;
        bannerCharacter = GetCharacterIndex();
        ResetBanner();
        state = kCreatingParts;
        return;
    }
    case kCreatingParts:
        // Two staggered columns, 50 pixels lower each time: slot 3 stands at (416, 214).
        for (int i = 0; i < 10; ++i)
            AddTask(CSharedHandle<CTask>(new CCharSlot(i % 2 ? 416.0f : 352.0f, 64.0f + 50.0f * i, i, 2)), 0);
        AddTask(CSharedHandle<CTask>(new CCharPortrait(600.0f, 300.0f, GetSelectedCharacter())), 0);
        AddTask(CSharedHandle<CTask>(new CSelectTicker), 1);
        AddTask(CSharedHandle<CTask>(new CCharPreview), 2);
        cursor = GetSelectedCharacter();
        if (CSePlayer* se = GetSePlayer()) se->Play(1, 2, 0);
        AddTaskToLayer(this, 0);
        state = kChoosing;
        return;
    case kChoosing: {
        // The first repeat channel carries the vertical input. A step is one place whatever the input's
        // size, and a search that finds no unlocked character leaves the cursor where it was.
        const int d = s.RepeatX(s.inputY);
        if (d != 0) {
            const int step = d > 0 ? 1 : -1;
            int c = cursor;
            // Ten steps go once round all the characters, the last landing on the cursor itself.
            // From 9 a step forward tries 0 first.
            for (int n = 0; n < 10; ++n) {
                c += step;
                if (c < 0) c = 9;
                if (c > 9) c = 0;
                if (IsCharacterUnlocked(c)) {
                    cursor = c;
                    break;
                }
            }
        }
        // Set before the keys are read, so the current character follows the cursor while
        // browsing; SetSelectedCharacter records it only on confirming.
        s.character = cursor;
        if (IsKeyPressed(0)) {
            SetSelectedCharacter(cursor);
            PlayVoice(2 * cursor + 1, 1);
            countdown = 180;
            state = kConfirmed;
        } else if (IsKeyPressed(1)) {
            RequestScene(kSceneTitle);
            state = kEnded;
            finished = true;
        }
        break;
    }
    case kConfirmed:
        // From 180 the count drops below zero on the 181st call; key 0 cuts the wait short.
        if (--countdown < 0 || IsKeyPressed(0)) {
            if (CVoicePlayer* voice = GetVoicePlayer()) voice->StopAll();
            RequestScene(kSceneGame);
            state = kEnded;
            finished = true;
        }
        break;
    default:
        return;
    }
    UpdateBanner();
    AddTaskToLayer(this, 0);
}

void CCharSelectTask::Draw(CD3DDevice* device) {
    if (!texture.Get()) return;
    std::array<SelectQuad, kRows * kColumns> tiles;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            tiles[size_t(r * kColumns + c)] =
                AtlasQuad(std::clamp(grid[r][c], 0, 6), 50.0f * c, 50.0f * r, 50.0f, 50.0f, 0xFFFFFFFFu, 1);
    // Tiles lie texel for texel on the screen.
    DrawSelectQuads(device, texture, tiles.data(), tiles.size(), false);
    // Turned and enlarged, the banner's texels do not fall on pixels, hence linear filtering.
    // Drawn second, it lies over the tiles.
    DrawSelectQuads(device, texture, bannerQuads.data(), bannerQuads.size(), true);
}

void CCharSelectTask::ResetBanner() {
    bannerAlpha = 0;
    bannerStep = 1;
    for (int k = 0; k < kBannerRows; ++k) {
        bannerOffsets[k][0] = 0.0f;
        bannerOffsets[k][1] = 100.0f * k;
    }
}

void CCharSelectTask::UpdateBanner() {
    bannerAlpha = std::clamp(bannerAlpha + bannerStep, 0, 128);
    bannerQuads.clear();
    for (int k = 0; k < kBannerRows; ++k) BuildBannerRow(k, k % 2 == 0 ? 1 : -1);
}

void CCharSelectTask::BuildBannerRow(int row, int direction) {
    if (row < 0 || row >= kBannerRows) return;
    const int playing = GetCharacterIndex();
    // While a change is pending each row takes 1 off the alpha, against the 1 that UpdateBanner
    // adds per frame, so n rows fade the old name by n - 1 a frame. Below zero the new character
    // takes over and the alpha climbs back towards 128.
    if (bannerCharacter != playing && --bannerAlpha < 0) {
        bannerAlpha = 0;
        bannerStep = 1;
        bannerCharacter = playing;
    }
    const int entry = SelectBannerEntries[TableIndex(bannerCharacter)] + (direction > 0 ? 1 : 0);
    const CSelectAtlasEntry& e = SelectAtlas[entry];
    // -11.25 degrees.
    const double cs = CAtanTable::Instance().cosine[496];
    // The sine read from the cosine table a quarter turn back: at 512 steps to the turn, 496 - 128
    // = 368, about -0.195.
    const double sn = CAtanTable::Instance().cosine[368];
    float* offset = bannerOffsets[row];
    const int w = e.w, h = e.h, ax = e.ax, ay = e.ay;
    const double w2 = 2.0 * (w - ax), h2 = 2.0 * (h - ay);
    const double sw = 2.0 * (e.x1 - e.x0), sh = 2.0 * (e.y1 - e.y0);
    const uint32_t colour = Black(bannerAlpha);
    // X counts in unenlarged pixels and is doubled below. Character 0's banner is 142 wide, so X
    // advances by 174 and the copies lie 348 pixels apart along the slope.
    for (int X = -400; X < 1200; X += (w - ax) + 32) {
        const double left = 2.0 * (ax - w / 2 + X), top = 2.0 * (ay - h / 2);
        const double cx[4] = {left, left + sw, left, left + sw};
        const double cy[4] = {top, top, top + sh, top + sh};
        SelectQuad q;
        for (int i = 0; i < 4; ++i) {
            q.x[i] = static_cast<float>(cx[i] * cs - cy[i] * sn + offset[0]);
            q.y[i] = static_cast<float>(cx[i] * sn + cy[i] * cs + offset[1]);
        }
        if (!(q.x[0] > -w2 && q.y[0] > -h2 && q.x[3] < 800.0 + w2 && q.y[3] < 600.0 + h2)) continue;
        q.left = e.x0 * kTexel;
        q.top = e.y0 * kTexel;
        q.right = e.x1 * kTexel;
        q.bottom = e.y1 * kTexel;
        std::fill(q.colour, q.colour + 4, colour);
        q.flag = 0;
        bannerQuads.push_back(q);
    }
    // Cosine and sine together move the row one pixel a frame along its own slope.
    offset[0] += static_cast<float>(cs * direction);
    offset[1] += static_cast<float>(sn * direction);
    // The horizontal distance between two copies, 348 * cs or about 341 for character 0. Once the
    // row has moved that far, a neighbour stands where each copy began, so going back to the start
    // barely shows.
    const double reach = (2.0 * (w - ax) + 64.0) * cs;
    if ((direction > 0 && offset[0] > reach) || (direction < 0 && offset[0] < -reach)) {
        offset[0] = 0.0f;
        offset[1] = 100.0f * row;
    }
}

// A slot.

CCharSlot::CCharSlot(float px, float py, int character, int startDelay)
    : startDelay(startDelay), character(character) {
    x = px;
    y = py;
}
CCharSlot::~CCharSlot() {
    texture.Release();
}

void CCharSlot::Move(CGameContext* context) {
    switch (state) {
    case kLoading: {
        LoadActorTexture(context, texture, kCommonTexture);
        // Decided once, while loading: a character unlocked later keeps the locked plate until the
        // slot is made anew.
        plateEntry = IsCharacterUnlocked(character) ? kSelectPlateFirst + character : kSelectPlateLocked;
        const CSelectAtlasEntry& e = SelectAtlas[plateEntry];
        // Distance from the sprite's centre to the stored rectangle's corner. Character 0 gives 41
        // - 6 = 35 and 41 - 5 = 36, so multiplying by the scale makes the plate grow about its
        // centre.
        halfX = static_cast<float>(e.w / 2 - e.ax);
        halfY = static_cast<float>(e.h / 2 - e.ay);
        plateW = static_cast<float>(e.x1 - e.x0);
        plateH = static_cast<float>(e.y1 - e.y0);
        state = kDelayingStart;
        [[fallthrough]];
    }
    case kDelayingStart:
        // The loading call falls through to here and counts too: a delay of 2 is used up on the
        // third call.
        if (--startDelay < 0) state = kStarting;
        return;
    case kStarting:
        state = kShowing;
        return;
    case kShowing:
        break;
    default:
        return;
    }
    // A locked character can be neither chosen nor highlighted.
    if (GetCharacterIndex() == character && plateEntry != kSelectPlateLocked) {
        highlighted = 1;
        // The count runs on past 60, so the voice plays once until the highlight leaves and
        // returns.
        if (++framesHighlighted == 60) PlayVoice(2 * character, 0);
    } else {
        highlighted = 0;
        framesHighlighted = 0;
    }
    RebuildQuads();
    // Two entries a frame mean two draws: drawShadow, set by RebuildQuads, makes the first draw
    // the shadow and the second the frame and plate. A highlighted slot takes layer 2 instead of 1
    // for the latter.
    AddTaskToLayer(this, 0);
    AddTaskToLayer(this, highlighted ? 2 : 1);
}

void CCharSlot::RebuildQuads() {
    if (highlighted) {
        phase = (phase + 1024) & 0xFFFF;
        // With the sine between -1 and 1 the scale stays between 1.0 and 1.4.
        scale = static_cast<float>(1.0 + 0.2 * (1.0 + AngleSin(phase)));
    } else {
        scale = 1.0f;
        phase = 0;
    }
    plate = AtlasQuad(plateEntry, x - halfX * scale, y - halfY * scale, plateW * scale, plateH * scale,
                      0xFFFFFFFFu, 1);
    const float corner = -41.0f * scale, size = 82.0f * scale;
    frame = AtlasQuad(highlighted ? kSelectFrame + 1 : kSelectFrame, x + corner, y + corner, size, size,
                      0xFFFFFFFFu, 1);
    shadow = AtlasQuad(kSelectShadow, x + corner + 8.0f, y + corner + 8.0f, size, size, 0xFFFFFFFFu, 1);
    drawShadow = true;
}

void CCharSlot::Draw(CD3DDevice* device) {
    if (drawShadow) {
        drawShadow = false;
        DrawSelectQuads(device, texture, &shadow, 1);
        return;
    }
    const SelectQuad quads[2] = {frame, plate};
    DrawSelectQuads(device, texture, quads, 2);
}

// The portrait.

CCharPortrait::CCharPortrait(float targetX, float py, int character)
    : targetX(targetX), character(character) {
    // Off the right of the 800-pixel screen: even the largest left offset, -202, leaves the
    // picture's edge at 998.
    x = 1200.0f;
    y = py;
}
CCharPortrait::~CCharPortrait() {
    texture.Release();
}

void CCharPortrait::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, SelectPortraitFiles[TableIndex(character)]);
        // Each character has its own resting shift: character 0 aimed at 600 stops at 623.
        targetX += static_cast<float>(SelectPortraitRest[TableIndex(character)]);
        alpha = 0;
        state = kSlidingIn;
        return;
    case kSlidingIn:
        alpha = std::min(alpha + 4, 255);
        x -= speed;
        if (x < targetX) {
            x = targetX;
            state = kResting;
        }
        // The floor of 4 keeps the portrait moving until it reaches its target.
        speed = std::max(speed - 0.8f, 4.0f);
        break;
    case kResting:
        alpha = std::min(alpha + 4, 255);
        // Only a resting portrait looks for a change, and it creates its own successor as it
        // starts to leave. Characters passed over while it was still sliding in never get a
        // portrait.
        if (GetCharacterIndex() != character) {
            AddTask(CSharedHandle<CTask>(new CCharPortrait(600.0f, 300.0f, GetCharacterIndex())), 0);
            speed = 8.0f;
            state = kSlidingOut;
        }
        break;
    case kSlidingOut:
        alpha = std::max(alpha - 8, 0);
        x += speed;
        speed = std::min(speed + 0.8f, 40.0f);
        // Whichever comes first ends it; returning here keeps the finished task off the draw
        // layer.
        if (x > 1200.0f || alpha == 0) {
            state = kEnded;
            finished = true;
            return;
        }
        break;
    default:
        return;
    }
    RebuildQuads();
    AddTaskToLayer(this, 2);
}

void CCharPortrait::RebuildQuads() {
    const CSelectPortraitPieces& p = SelectPortraits[TableIndex(character)];
    const uint32_t colour = Black(alpha);
    quads.clear();
    quads.push_back(
        MakeSelectQuad(x + p.left, y + p.top, p.width, p.height, p.u0, p.v0, p.u1, p.v1, colour, 0));
    // The second piece lies a quarter turn round in the texture: its texture's top-left goes to the
    // screen's top-right, top-right to bottom-right, bottom-left to top-left, bottom-right to bottom-left.
    SelectQuad q = MakeSelectQuad(0, 0, 0, 0, p.u2l, p.v2t, p.u2r, p.v2b, colour, 0);
    const float l = x + p.left2, r = x + p.right2, t = y + p.top2, b = y + p.bottom2;
    q.x[0] = r, q.y[0] = t;
    q.x[1] = r, q.y[1] = b;
    q.x[2] = l, q.y[2] = t;
    q.x[3] = l, q.y[3] = b;
    quads.push_back(q);
}

void CCharPortrait::Draw(CD3DDevice* device) {
    DrawSelectQuads(device, texture, quads.data(), quads.size());
}

// The ticker.

CSelectTicker::CSelectTicker() = default;
CSelectTicker::~CSelectTicker() {
    texture.Release();
}

void CSelectTicker::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, kCommonTexture);
        x = 960.0f;
        y = 580.0f;
        vx = -2.0f;
        state = kScrolling;
        return;
    }
    x += vx;
    // x is the strip's centre, 154 from either end. At -160 its right end is at -6, and at 960 its
    // left end is at 806, so the jump happens out of sight.
    if (x < -160.0f) x = 960.0f;
    quad = AtlasQuad(kSelectTicker, x - 154.0f, y - 17.0f, 308.0f, 35.0f, 0xFFFFFFFFu, 1);
    AddTaskToLayer(this, 2);
}

void CSelectTicker::Draw(CD3DDevice* device) {
    DrawSelectQuads(device, texture, &quad, 1);
}

// The preview window.

CCharPreview::CCharPreview() = default;
CCharPreview::~CCharPreview() {
    ReleaseCharacter();
    texture.Release();
}

// The character was also handed to AddTask, so dropping this handle does not end it; it is marked
// finished first, while the handle still reaches it.
void CCharPreview::ReleaseCharacter() {
    if (CTask* t = characterTask.Get()) {
        t->state = kEnded;
        t->finished = true;
    }
    characterTask.Release();
}

void CCharPreview::Move(CGameContext* context) {
    CGameState& s = *CGameState::Instance();
    // Set on every call, so the time cannot run down while the preview character is flying.
    s.timeLeftMs = 60500;
    s.clockStopped = false;
    const float centre = baseY + 274.0f;
    const int entered = state;
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, kCommonTexture);
        wait = 0;
        state = kCreatingCharacter;
        break;
    case kWaitingAfterClose:
        // A wait of 10 ends on the 11th call, which gives the finished character time to go before
        // unused textures are released.
        if (--wait < 0) {
            ReleaseUnusedTextures();
            state = kCreatingCharacter;
        }
        break;
    case kCreatingCharacter:
        x = baseX;
        height = kClosedHeight;
        y = centre;
        shown = GetCharacterIndex();
        s.playerLives = 1;
        CreatePlayerCharacter(characterTask, shown, true);
        AddTask(characterTask, 2);
        state = kOpening;
        break;
    case kOpening:
        if (height < kOpenHeight) {
            // Covers a quarter of what is left, 100 becoming 75 and then 56.25. That alone would
            // never arrive, so the last pixel is jumped. Closing works the same way.
            height += (kOpenHeight - height) * 0.25f;
            if (kOpenHeight - height < 1.0f) height = kOpenHeight;
            y = centre - height / 2.0f;
        }
        if (height >= kOpenHeight) {
            y = baseY;
            state = kShowing;
        }
        break;
    case kShowing:
        // Looked at only when fully open, so a change during opening waits until then.
        if (GetCharacterIndex() != shown) state = kClosing;
        break;
    case kClosing:
        height += (kClosedHeight - height) * 0.25f;
        if (height - kClosedHeight < 1.0f) height = kClosedHeight;
        y = centre - height / 2.0f;
        if (height <= kClosedHeight) {
            y = centre - kClosedHeight / 2.0f;
            ReleaseCharacter();
            wait = 10;
            state = kWaitingAfterClose;
        }
        break;
    default:
        return;
    }
    // Goes by the state the call began in, so the loading and creating calls draw nothing.
    if (entered == kWaitingAfterClose || entered == kOpening || entered == kShowing || entered == kClosing)
        AddTaskToLayer(this, 2);
}

void CCharPreview::Draw(CD3DDevice* device) {
    d3d::Device* dev = device ? device->device : nullptr;
    if (!dev) return;
    const float W = width, H = height;
    SelectQuad pieces[9];
    size_t count = 0;
    // Corners: the top-right mirrored, the bottom ones flipped.
    pieces[count++] = WindowPiece(x, y, x + 22, y + 39, 473, 67, 496, 106);
    pieces[count++] = WindowPiece(x + W - 22, y, x + W, y + 39, 495, 67, 473, 106);
    pieces[count++] = WindowPiece(x, y + H - 39, x + 22, y + H, 473, 105, 496, 68);
    pieces[count++] = WindowPiece(x + W - 22, y + H - 39, x + W, y + H, 495, 105, 473, 68);
    // The top and bottom edges stretch one texel column.
    pieces[count++] = WindowPiece(x + 22, y, x + W - 22, y + 39, 500, 1, 500, 40);
    pieces[count++] = WindowPiece(x + 22, y + H - 39, x + W - 22, y + H, 500, 39, 500, 2);
    // At the closed height the corners and edges make up the whole window; sides and filling come
    // in only above it.
    if (H > kClosedHeight) {
        pieces[count++] = WindowPiece(x, y + 39, x + 22, y + H - 39, 449, 101, 471, 101);
        pieces[count++] = WindowPiece(x + W - 21, y + 39, x + W, y + H - 39, 470, 101, 449, 101);
        pieces[count++] = WindowPiece(x + 22, y + 39, x + W - 21, y + H - 39, 494, 2, 494, 2);
    }
    DrawSelectQuads(device, texture, pieces, count);
    // What is drawn after the window (the character flying in it) stays inside it, even without the
    // window's own texture. The frame loop sets the whole screen again next frame.
    const auto whole = [](double v) { return static_cast<int64_t>(std::trunc(v)); };
    const int64_t vx = whole(x + 8.0), vy = whole(y + 30.0);
    const int64_t vh = whole(static_cast<double>(y) + H - 31.0) - vy;
    d3d::Viewport vp;
    // The viewport's fields are unsigned, so a negative position or height would turn into a huge
    // one without the clamp.
    vp.x = static_cast<uint32_t>(std::clamp<int64_t>(vx, 0, 800));
    vp.y = static_cast<uint32_t>(std::clamp<int64_t>(vy, 0, 600));
    vp.width = 255;
    vp.height = static_cast<uint32_t>(std::clamp<int64_t>(vh, 0, 600));
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    dev->SetViewport(&vp);
}
