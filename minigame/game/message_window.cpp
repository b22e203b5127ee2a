/*
 * Move runs the balloon as a state machine: it loads textures and the dialogue table, waits for a
 * cue whose voice is playing, then shows that line until its timer ends, the option flag goes off
 * or another cue starts. Taking a cue draws its glyphs into reusable textures and records their
 * positions. While showing, Move places the balloon beside the ship and rebuilds its quads around
 * the centre; Draw then adds the centre and finds each quad's texture by its selector.
 */
#include "minigame/game/message_window.h"

#include <algorithm>

#include "minigame/framework/file.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/tables.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace d3d = plat::d3d;

const char* const PortraitTextures[10] = {
    "tex/msDwessa.cz2", "tex/msCavrel.cz2", "tex/msHesmor.cz2", "tex/msJorva.cz2", "tex/msLomva.cz2",
    "tex/msNevu.cz2",   "tex/msIrvu.cz2",   "tex/msAmvi.cz2",   "tex/msZelbo.cz2", "tex/msEklune.cz2"};

namespace {

bool g_dialogueLoaded = false;

std::vector<DialogueEntry> EmptyTable() {
    return std::vector<DialogueEntry>(kDialogueEntries);
}

} // namespace

// Builds into a local table, so the output is replaced in one step, either by all records or by
// empty lines. A record of length 0 is valid and advances by 2 bytes.
bool ParseDialogue(const uint8_t* data, size_t size, std::vector<DialogueEntry>& out) {
    std::vector<DialogueEntry> table;
    size_t at = 0;
    while (at < size) {
        // The order of the tests matters: size - at - 2 would wrap around if fewer than 2 bytes
        // were left. With 5 bytes left, a length byte of 3 fits exactly and 4 is rejected; a 181st
        // record is rejected too.
        if (size - at < 2 || size - at - 2 < data[at + 1] || table.size() >= size_t(kDialogueEntries)) {
            table.clear();
            break;
        }
        DialogueEntry e;
        e.face = data[at];
        e.text.assign(data + at + 2, data + at + 2 + data[at + 1]);
        table.push_back(std::move(e));
        at += 2 + size_t(data[at + 1]);
    }
    // A table cleared by a bad record has 0 entries and so fails here as well, as does empty
    // input.
    if (table.size() != size_t(kDialogueEntries)) {
        out = EmptyTable();
        return false;
    }
    out = std::move(table);
    return true;
}

std::vector<DialogueEntry>& DialogueTable() {
    static std::vector<DialogueEntry> table = EmptyTable();
    return table;
}

void LoadDialogueTable(const std::string& path) {
    // Set before the read, so a missing or malformed file is not tried again by every new window;
    // the table then stays at empty lines.
    g_dialogueLoaded = true;
    CFile file;
    std::vector<uint8_t> bytes;
    if (file.Load(path, &bytes) != 0) bytes.clear();
    ParseDialogue(bytes.data(), bytes.size(), DialogueTable());
}

void ResetDialogueTableForTest() {
    g_dialogueLoaded = false;
    DialogueTable() = EmptyTable();
}

CMessageWindow::CMessageWindow() = default;
CMessageWindow::~CMessageWindow() = default;

// GetDialogueCue gives the row and, through the pointer, the voice line. After TakeCue has reset
// the cue to -1 this is false until another cue is set.
bool CMessageWindow::CuePlaying() {
    int line = -1;
    const int row = GetDialogueCue(&line);
    CVoicePlayer* voice = GetVoicePlayer();
    return row != -1 && voice && voice->IsPlaying(line);
}

void CMessageWindow::Move(CGameContext* context) {
    if (CGameState::Instance()->playerLives < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    switch (state) {
    case kLoading: {
        CD3DDevice* dev = context ? context->GetDevice() : nullptr;
        CDeviceLock* lock = context ? context->deviceLock.LockedElementAt(0) : nullptr;
        // The textures are created under the device lock. Without a device or lock the state still
        // advances, and Draw returns early because the textures are empty.
        if (dev && dev->device && lock) {
            lock->BeginUse();
            LoadTexture(dev->device, common, "tex/msCommon.cz2", 0);
            const int c = GetCharacterIndex();
            if (c >= 0 && c <= 9) LoadTexture(dev->device, portrait, PortraitTextures[c], 0);
            // One 32 by 32 texture per glyph slot; LayoutText redraws them for each cue instead of
            // creating new ones.
            glyphs.assign(kGlyphTextures, CSharedHandle<CTexture>());
            for (auto& g : glyphs) CTextureCache::Instance()->CreateTexture(dev->device, g, {32, 32}, 1);
            lock->EndUse();
        }
        if (!g_dialogueLoaded) LoadDialogueTable("data/dialogue.dat");
        state = kWaitingForCue;
        break;
    }
    case kWaitingForCue:
        if (GetOptionFlag() && CuePlaying()) {
            TakeCue();
            state = kShowing;
        }
        break;
    case kShowing:
        // The timer starts at 180 and drops before the test: values 179 to 1 follow the ship, and
        // 0 goes back to waiting but still builds and queues the balloon, which makes 180 frames.
        --showTimer;
        if (GetOptionFlag() && showTimer > 0) {
            // A new cue does not replace the text here: this frame still shows the old line, and
            // the waiting state takes the cue on the next Move.
            if (CuePlaying())
                state = kWaitingForCue;
            else
                Follow();
        } else {
            state = kWaitingForCue;
        }
        BuildQuads();
        AddTaskToLayer(this, 4);
        break;
    default:
        break;
    }
}

void CMessageWindow::TakeCue() {
    std::vector<uint8_t> text;
    faceCode = LookupLine(text);
    const int n = (faceCode == 0 || faceCode == 1) && !text.empty() ? LayoutText(text) : 0;
    // LayoutText clears the placements itself; when it is skipped, the glyphs of the previous cue
    // must be dropped here.
    if (n == 0) placements.clear();
    // n is one more than the longer line's glyph count: 8 glyphs give n = 9 and a width of 246.
    width = 20 * n + 66;
    height = 55;
    showTimer = kShowFrames;
    // Cleared last because LookupLine reads the cue; clearing it also keeps the same cue from
    // opening the balloon twice.
    SetDialogueCue(-1, -1);
}

// Prefers the place above and to the right of the ship. With a width of 246 it flips to the left
// once px exceeds 514, and with a height of 55 it flips below once py is under 111. BuildQuads
// reads the flip bits to turn the tail.
void CMessageWindow::Follow() {
    int px = 0, py = 0;
    GetPlayerHistoryXY(&px, &py, 0);
    flip = 0;
    if (px + width + 40 > 800) {
        flip |= 1;
        centreX = float(px - 40 - width / 2);
    } else {
        centreX = float(px + 40 + width / 2);
    }
    if (py - 56 - height < 0) {
        flip |= 2;
        centreY = float(py + 112 + height / 2);
    } else {
        centreY = float(py - 112 + height / 2);
    }
}

int CMessageWindow::LookupLine(std::vector<uint8_t>& out) {
    out.clear();
    const int c = GetCharacterIndex();
    const int row = GetDialogueCue(nullptr);
    if (c < 0 || c > 9 || row < 0 || row >= kDialogueRows) return -1;
    // Each character owns 18 consecutive rows, so character 2 with row 5 reads entry 41.
    const DialogueEntry& e = DialogueTable()[size_t(c * kDialogueRows + row)];
    out = e.text;
    return int(e.face) - 1;
}

int CMessageWindow::LayoutText(const std::vector<uint8_t>& text) {
    placements.clear();
    int x = 0, y = 0, line = 0;
    int counts[2] = {1, 1};
    CFont& font = CGameState::Instance()->font;
    for (size_t i = 0; i < text.size() && placements.size() < size_t(kGlyphTextures);) {
        // Tested only where a code would begin, so a 10 as the second byte of a code is not taken
        // for a line break.
        if (text[i] == 10) {
            x = 0;
            y += 23;
            line = 1;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) break;
        const int code = text[i] * 256 + text[i + 1];
        i += 2;
        // Glyph k, its texture and placement k share one index, which BuildQuads turns into
        // selector 2 + k. The loop's limit of 30 keeps that within 2 to 31.
        const size_t k = placements.size();
        if (k < glyphs.size() && glyphs[k].Get()) font.DrawGlyph(code, glyphs[k].Get()->texture);
        placements.emplace_back(x, y);
        ++counts[line];
        x += 20;
    }
    // Nothing on the second line: the single line moves down by about half the 23-pixel line pitch
    // to sit in the middle.
    if (counts[1] == 1)
        for (auto& p : placements) p.second += 12;
    return std::max(counts[0], counts[1]);
}

namespace {

MessageQuad Quad(float x, float y, float w, float h, int selector, float l, float t, float r, float b) {
    MessageQuad q{};
    q.corners[0][0] = x;
    q.corners[0][1] = y;
    q.corners[1][0] = x + w;
    q.corners[1][1] = y;
    q.corners[2][0] = x;
    q.corners[2][1] = y + h;
    q.corners[3][0] = x + w;
    q.corners[3][1] = y + h;
    q.selector = selector;
    q.left = l;
    q.top = t;
    q.right = r;
    q.bottom = b;
    q.colour = 0xFFFFFFFFu;
    q.plain = true;
    return q;
}

} // namespace

void CMessageWindow::BuildQuads() {
    quads.clear();
    const int face = (faceCode == 0 || faceCode == 1) ? faceCode : 0;
    int c = GetCharacterIndex();
    if (c < 0 || c > 9) c = 0;
    const float W = float(width), H = float(height);
    const float left = float(-(width / 2)), top = float(-(height / 2));
    const CTexRect& fr = MessageFaceRects[c * 2 + face];
    quads.push_back(Quad(left, top, 67, 55, 1, fr.u0, fr.v0, fr.u1, fr.v1));
    const float middle = left + 67;
    // Two texel columns are stretched over the text. For 8 glyphs the strip is 246 - 85 = 161
    // pixels wide, 20 per glyph and one more.
    quads.push_back(Quad(middle, top, W - 85, 55, 0, 171 / 256.0f, 54 / 256.0f, 173 / 256.0f, 109 / 256.0f));
    quads.push_back(
        Quad(middle + W - 85, top, 8, 55, 0, 247 / 256.0f, 1 / 256.0f, 255 / 256.0f, 56 / 256.0f));
    for (size_t k = 0; k < placements.size(); ++k)
        quads.push_back(Quad(middle + float(placements[k].first), top + 8 + float(placements[k].second), 20,
                             20, 2 + int(k), 0, 0, 1, 1));
    // The tail sits on the corner nearest the ship: bottom left by default, moved and mirrored for
    // each flip bit. It overhangs the balloon by 8 pixels on either side, because the drawn body
    // is 10 pixels narrower than W.
    const float bx = left, by = top + 55;
    float l = 134 / 256.0f, t = 86 / 256.0f, r = 151 / 256.0f, b = 102 / 256.0f;
    float tx = bx - 8, ty = by - 8;
    if (flip & 1) {
        tx = bx + W - 19;
        std::swap(l, r);
    }
    if (flip & 2) {
        ty = by - H - 8;
        std::swap(t, b);
    }
    quads.push_back(Quad(tx, ty, 17, 16, 0, l, t, r, b));
}

void CMessageWindow::Draw(CD3DDevice* device) {
    if (!device || !device->device || !common.Get() || !portrait.Get()) return;
    d3d::Device* dev = device->device;
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetVertexShader(d3d::kFvfTextured);
    for (const MessageQuad& q : quads) {
        CTexture* tex = nullptr;
        if (q.selector == 0)
            tex = common.Get();
        else if (q.selector == 1)
            tex = portrait.Get();
        else if (q.selector >= 2 && q.selector <= 31 && size_t(q.selector - 2) < glyphs.size())
            tex = glyphs[size_t(q.selector - 2)].Get();
        if (!tex || !tex->texture) continue;
        // Glyphs shrink from 32 texels to 20 pixels, so they are filtered linearly.
        const uint32_t filter = q.selector < 2 ? d3d::kFilterPoint : d3d::kFilterLinear;
        dev->SetTexture(0, tex->texture);
        dev->SetTextureStageState(0, d3d::kTssMagFilter, filter);
        dev->SetTextureStageState(0, d3d::kTssMinFilter, filter);
        dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaTexture);
        dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
        dev->SetTextureStageState(0, d3d::kTssColorOp, q.plain ? d3d::kTopModulate : d3d::kTopAdd);
        dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaTexture);
        dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
        dev->SetTextureStageState(0, d3d::kTssAlphaOp, q.plain ? d3d::kTopSelectArg1 : d3d::kTopModulate);
        CQuadVertex v[4];
        const float us[4] = {q.left, q.right, q.left, q.right};
        const float vs[4] = {q.top, q.top, q.bottom, q.bottom};
        // The half-pixel shift lines texels up with pixels for pre-transformed Direct3D vertices;
        // without it the point-filtered parts can sample the wrong texel.
        for (int i = 0; i < 4; ++i)
            v[i] = {centreX + q.corners[i][0] - 0.5f,
                    centreY + q.corners[i][1] - 0.5f,
                    1.0f,
                    1.0f,
                    q.colour,
                    us[i],
                    vs[i]};
        dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
    }
}
