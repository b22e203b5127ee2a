// Save slots: the slot file image, the snapshot of the running scene taken from its owners, the gate every
// load passes before the running game is touched, the rebuild, and the load sequence that fades from the
// old scene to the rebuilt one.
#include "engine/scenes/scn_save.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/codepage/codepage.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"

// Writes the running scene to slot files and brings it back. Saving gathers header, script
// context, flags and scene state into SaveBuffer, turns that into an image of fixed size and
// writes it. Loading reads, parses and checks a file in a separate staging record, and only an
// accepted record is copied to SaveBuffer and rebuilt into the live scene. SCN_ReadSaveSlot
// rebuilds at once, while SCN_RequestLoad stages the slot and starts a fade, after which repeated
// calls of SCN_RunLoadSequence rebuild the scene and fade it in. Both directions overwrite
// SaveBuffer, so its content lasts only until the next save or load.
SaveSlotFile SaveBuffer;

// Has no terminating zero; the copy relies on the header having been reset just before.
const uint8_t kMapCaption[12] = {0xA1, 0xA1, 0xA3, 0xCD, 0xA3, 0xC1, 0xA3, 0xD0, 0xD1, 0xA1, 0xD4, 0xF1};

namespace {

// Also reported for a file that was read but then refused by the checks.
constexpr const char* kOpenFailed = "ファイルが開けないにょ[%s]";
constexpr int32_t kThumbGraphic = 423;
constexpr int32_t kThumbSlot = 86;
constexpr int32_t kScreenCopySlot = 190;
constexpr int32_t kRebuildSlot = 225;
// Equal to kHiddenGraphics: the load hides graphics 0-614, so this one lies just past them and
// stays visible.
constexpr int32_t kRebuildGraphic = 615;
constexpr int32_t kHiddenGraphics = 615;
constexpr int32_t kHiddenTexts = 105;

// The record the gate accepted, rebuilt by the load sequence; its map block already read.
SaveSlotFile g_staged;
MapEvents g_stagedMap;
// True from the moment a slot passes the gate until it is rebuilt or reset.
bool g_haveStaged = false;
int32_t g_loadSlot = 0;
// Which graphics and texts the load sequence hid, so that it shows again only those and not ones
// that were already off.
uint8_t g_shownGraphics[kHiddenGraphics] = {};
uint8_t g_shownTexts[kHiddenTexts] = {};

// Byte order is fixed as little-endian here, so the file does not depend on the machine:
// 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
int32_t Get32(const uint8_t* p) {
    // The bytes are widened to unsigned before shifting, since shifting a high byte into the sign
    // bit of an int is to be avoided.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Bytes of the context image and of the scene block that no field owns.
void ClearContextSpare(uint8_t* context) {
    // Zeroed whenever an image is captured, written or parsed, so stray values neither reach a
    // file nor come back from one. The offsets follow the context image's layout and must change
    // with it.
    std::memset(context + 3292, 0, 4);
    std::memset(context + 3297, 0, 3);
}
void ClearStateSpare(SaveState& state) {
    // Raw offsets into the state block; a new field placed in one of these gaps would be wiped on
    // every save and load.
    uint8_t* p = state.Bytes();
    std::memset(p + 309, 0, 7);
    p[319] = 0;
    std::memset(p + 1350, 0, 2);
    std::memset(p + 3982, 0, 2);
    std::memset(p + 9026, 0, 2);
}

size_t BoundedLength(const char* s, size_t max) {
    // Gives max when no terminator is found, which callers use to tell an unterminated field.
    size_t n = 0;
    while (n < max && s[n]) n++;
    return n;
}

void WarnOpen(const char* name) {
    DBG_Warning(0, kOpenFailed, name);
}

// The script name of a record, when it is terminated inside its field.
bool ScriptName(const SaveSlotFile& f, std::string* out) {
    const size_t n = BoundedLength(f.script, sizeof f.script);
    // A name filling the whole field has no terminator and is refused, as it could not be used as
    // a C string.
    if (n == sizeof f.script) return false;
    out->assign(f.script, n);
    return true;
}

// Reads and checks a slot into the staging record; warns and gives false when refused.
bool StageSlot(int32_t slot) {
    char name[32];
    // A slot number above 99 ends here without the warning below, as there is no file name to
    // report.
    if (!SCN_SlotFileName(slot, name, sizeof name)) return false;
    FilBuffer buf;
    const int size = FIL_LoadFile(name, buf);
    SaveSlotFile* file = new SaveSlotFile;
    MapEvents map;
    // The order matters: the check reads the record that parsing has filled, and parsing reads the
    // buffer only when the size is positive.
    const bool ok =
        size > 0 && SCN_ParseSlotImage(buf.data(), size_t(size), *file) && SCN_CheckSlotFile(*file, &map);
    if (ok) {
        // Replaced only on success, so a refused file leaves any earlier staged record as it was.
        g_staged = *file;
        g_stagedMap = map;
        g_haveStaged = true;
    } else {
        WarnOpen(name);
    }
    delete file;
    return ok;
}

void RebuildStaged() {
    // Must come first, because restoring the script state reads SaveBuffer and not the staging
    // record.
    SaveBuffer = g_staged;
    SCN_RestoreScriptState();
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) ScriptFlags[i] = SaveBuffer.flags[i];
    Play.name_default = ScriptFlags[5];
    DefaultNameFlag = ScriptFlags[5]; // the name codes' default-name test follows the slot too
    // Runs after the flags and the default-name values are set, so whatever it restores sees the
    // slot's values and not the old game's.
    SCN_RestoreGameState(SaveBuffer.state);
    // The gate read the map block whole; the restore's own read gives the same.
    GameMapEvents = g_stagedMap;
    MES_LoadWindowImages();
    // The record is used up; a second rebuild needs a new staging.
    g_haveStaged = false;
}

} // namespace

// ---- the file image ----

void SCN_WriteSlotImage(const SaveSlotFile& f, uint8_t* out) {
    // Leaves any byte between the fields at zero.
    std::memset(out, 0, SAVE_SLOT_BYTES);
    Put32(out + SLOT_VALID, uint32_t(f.header.valid));
    Put32(out + SLOT_DATE, uint32_t(f.header.dateCode));
    for (int i = 0; i < 8; i++) Put16(out + SLOT_TIME + 2 * i, f.header.time[i]);
    std::memcpy(out + SLOT_CAPTION, f.header.caption, SLOT_CAPTION_BYTES);
    std::memcpy(out + SLOT_THUMB, f.header.thumbnail, SLOT_THUMB_BYTES);
    std::memcpy(out + SLOT_CONTEXT, f.context, SLOT_CONTEXT_BYTES);
    ClearContextSpare(out + SLOT_CONTEXT);
    std::memcpy(out + SLOT_SCRIPT_NAME, f.script, SLOT_NAME_BYTES);
    Put32(out + SLOT_BLOCK, uint32_t(f.curBlock));
    Put32(out + SLOT_PREVIOUS_BLOCK, uint32_t(f.prevBlock));
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) Put32(out + SLOT_FLAGS + 4 * i, uint32_t(f.flags[i]));
    uint8_t* state = out + SAVE_STATE_OFFSET;
    std::memcpy(state, f.state.Bytes(), SAVE_STATE_BYTES);
    // ClearStateSpare works on a SaveState and `f` is const, so the block takes a detour through a
    // copy to have its gaps cleared.
    SaveState spare;
    std::memcpy(spare.Bytes(), state, SAVE_STATE_BYTES);
    ClearStateSpare(spare);
    std::memcpy(state, spare.Bytes(), SAVE_STATE_BYTES);
}

int32_t SCN_ParseSlotImage(const uint8_t* in, size_t size, SaveSlotFile& f) {
    // The size must match exactly; a shorter or longer file is refused before `f` is touched.
    if (!in || size != size_t(SAVE_SLOT_BYTES)) return 0;
    f.header.valid = Get32(in + SLOT_VALID);
    f.header.dateCode = Get32(in + SLOT_DATE);
    for (int i = 0; i < 8; i++) f.header.time[i] = Get16(in + SLOT_TIME + 2 * i);
    std::memcpy(f.header.caption, in + SLOT_CAPTION, SLOT_CAPTION_BYTES);
    std::memcpy(f.header.thumbnail, in + SLOT_THUMB, SLOT_THUMB_BYTES);
    std::memcpy(f.context, in + SLOT_CONTEXT, SLOT_CONTEXT_BYTES);
    ClearContextSpare(f.context);
    std::memcpy(f.script, in + SLOT_SCRIPT_NAME, SLOT_NAME_BYTES);
    f.curBlock = Get32(in + SLOT_BLOCK);
    f.prevBlock = Get32(in + SLOT_PREVIOUS_BLOCK);
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) f.flags[i] = Get32(in + SLOT_FLAGS + 4 * i);
    std::memcpy(f.state.Bytes(), in + SAVE_STATE_OFFSET, SAVE_STATE_BYTES);
    ClearStateSpare(f.state);
    return 1;
}

int32_t SCN_CheckSlotFile(const SaveSlotFile& f, MapEvents* map) {
    std::string name;
    if (!ScriptName(f, &name)) return 0;
    // Five characters is the least that leaves one in front of ".sdt".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".sdt") != 0) return 0;
    int32_t codeSize = 0;
    if (!LNG_CheckSdt(name.c_str(), &codeSize)) return 0;
    // A scratch context, so that testing the image does not disturb the running script.
    LangContext probe;
    if (!LNG_ReadContextImage(&probe, f.context, SLOT_CONTEXT_BYTES)) return 0;
    // The position matters only in the states from running to time wait. There it must lie inside
    // the script's code as it is now: with codeSize 100, 0-99 pass and 100 is refused.
    if (probe.state >= LNG_STATE_RUNNING && probe.state <= LNG_STATE_TIME_WAIT &&
        (probe.pc < 0 || probe.pc >= codeSize))
        return 0;
    // -1 is accepted beside the real block numbers 0 to kLangBlockCount - 1.
    if (f.curBlock < -1 || f.curBlock >= kLangBlockCount || f.prevBlock < -1 ||
        f.prevBlock >= kLangBlockCount)
        return 0;
    // The count is checked only for an active selection; otherwise its value does not decide
    // anything here.
    if (f.state.GetI32(SAVE_SELECT_ACTIVE) != 0) {
        const int32_t count = f.state.GetI32(SAVE_SELECT_COUNT);
        if (count < 0 || count > kSelectEntries) return 0;
    }
    MapEvents block;
    if (!SCN_ReadMapBlock(f.state.Bytes() + SAVE_MAP_EVENTS, MAP_BLOCK_BYTES, block)) return 0;
    // Filled only once all checks have passed; callers that just want the verdict may give null.
    if (map) *map = block;
    return 1;
}

bool SCN_SlotFileName(int32_t slot, char* out, size_t size) {
    if (slot > 99) {
        DBG_Print("save slot %d: no such slot\n", slot);
        return false;
    }
    // Slot 7 is "save_07.sav"; all negative numbers share the one file "save___.sav".
    if (slot < 0)
        std::snprintf(out, size, "save___.sav");
    else
        std::snprintf(out, size, "save_%02d.sav", slot);
    return true;
}

int32_t SCN_SaveDateCode(int32_t month, int32_t day, int32_t period) {
    // One byte each: month 4, day 12, period 3 give 0x040C03. The masks keep a value outside 0-255
    // from spilling into its neighbour.
    return int32_t(uint32_t(month & 0xFF) << 16 | uint32_t(day & 0xFF) << 8 | uint32_t(period & 0xFF));
}

void SCN_MakeCaption(const char* text, char* out) {
    // Clears the whole field, which also supplies the terminator, as the copy at the end adds
    // none.
    std::memset(out, 0, SLOT_CAPTION_BYTES);
    if (!text) return;
    // Counts bytes, not characters: at most 18, ending early at a line break or the end of the
    // text.
    size_t n = 0;
    while (n < 18 && text[n] && text[n] != '\n') n++;
    // Never end inside a two-byte character: walk the characters and stop before one that crosses n.
    size_t cut = 0;
    while (cut < n) {
        const uint8_t c = uint8_t(text[cut]);
        const size_t len = plat::cp::IsLeadByte(plat::cp::CodePage::k936, c) ? 2 : 1;
        // With 17 single-byte characters followed by a two-byte one, n is 18 and the last
        // character would end at 19, so the caption keeps 17 bytes.
        if (cut + len > n) break;
        cut += len;
    }
    std::memcpy(out, text, cut);
}

// ---- saving ----

void SCN_BuildSaveHeader() {
    SaveSlotHeader& h = SaveBuffer.header;
    // Starts from an empty header, so a save without a screen copy does not inherit the thumbnail
    // of the last one.
    h = SaveSlotHeader{};
    h.valid = 1;
    // Flags 0, 1 and 2 hold the month, the day and the period.
    h.dateCode = SCN_SaveDateCode(ScriptFlags[0], ScriptFlags[1], ScriptFlags[2]);
    const LangLocalTime t = LNG_GetLocalTime();
    // The same order as Windows' SYSTEMTIME, with the weekday between month and day. Readers of
    // the header must use it too.
    const int32_t fields[8] = {t.year, t.month, t.weekday, t.day, t.hour, t.minute, t.second, t.milliseconds};
    for (int i = 0; i < 8; i++) h.time[i] = uint16_t(fields[i]);
    // The thumbnail: the screen copy taken when the system screen opened, zoomed into a small 24-bit slot.
    if (DSP_IsBmp(kScreenCopySlot)) {
        // The thumbnail is drawn between slots of one format, so a screen copy in another is
        // converted in place first.
        if (DSP_GetBmpFormat(kScreenCopySlot) != IMG_FORMAT_F) DSP_ConvertBmp(kScreenCopySlot, IMG_FORMAT_F);
        DSP_SetBmpGraphic(kThumbGraphic, kScreenCopySlot, 0, 1, -1);
        DSP_SetGraphicZoom(kThumbGraphic, 0, 0, SLOT_THUMB_W, SLOT_THUMB_H);
        DSP_CreateBmp(kThumbSlot, IMG_FORMAT_F, SLOT_THUMB_W, SLOT_THUMB_H);
        DSP_DrawGraphicToBmp(kThumbGraphic, kThumbSlot, 24);
        // The slot's 24-bit record: its pixels go into the header, never the record itself.
        const BmpSlot* thumb = DSP_SlotRecord(kThumbSlot);
        const BmpF* f = thumb ? &thumb->f : nullptr;
        // Copies only when the slot has pixels of exactly the expected size, since the copy takes
        // a fixed number of bytes; otherwise the thumbnail stays empty.
        if (f && f->pixels && f->width == SLOT_THUMB_W && f->height == SLOT_THUMB_H)
            std::memcpy(h.thumbnail, f->pixels, SLOT_THUMB_BYTES);
        // The helper graphic and slot are given back; the screen copy itself is kept, so another
        // save can use it.
        DSP_ResetGraphic(kThumbGraphic);
        DSP_ResetBmp(kThumbSlot);
    }
    if (GameMapEvents.state != SCN_MAP_SET_UP) {
        std::memcpy(h.caption, kMapCaption, sizeof kMapCaption);
    } else {
        // Holds the message text of text buffer 4; without that buffer the caption comes out
        // empty.
        std::string plain(8192, '\0');
        if (DSP_GetTextBuffer(4)) DSP_ConvertTextBuffer(4, plain.data());
        SCN_MakeCaption(plain.c_str(), h.caption);
    }
}

void SCN_CaptureScriptState() {
    // Cleared first so that no tail of a longer earlier name ends up in the file.
    std::memset(SaveBuffer.script, 0, sizeof SaveBuffer.script);
    std::snprintf(SaveBuffer.script, sizeof SaveBuffer.script, "%s", LNG_LoadedFileName());
    LNG_WriteContextImage(MainContext, SaveBuffer.context);
    ClearContextSpare(SaveBuffer.context);
    SaveBuffer.curBlock = LangCurBlock;
    SaveBuffer.prevBlock = LangPrevBlock;
}

void SCN_CaptureGameState(SaveState& s) {
    // Everything not set below reads back as 0, which the restore takes as "not active" for shake,
    // zoom, weather and wave.
    s.Clear();
    // Only a shake without a set duration is kept; a timed one is left out and does not resume
    // after a load.
    if (SceneShake.active && SceneShake.duration == 0) {
        s.SetI32(SAVE_SHAKE_SAVED, 1);
        s.SetI32(SAVE_SHAKE_ARG4, SceneShake.direction);
        s.SetI32(SAVE_SHAKE_STRENGTH, SceneShake.strength);
        s.SetI32(SAVE_SHAKE_KIND, SceneShake.kind);
    }
    s.SetI32(SAVE_BACK_NUMBER, SceneBack.requested);
    s.SetI32(SAVE_BACK_X, SceneBack.srcX);
    s.SetI32(SAVE_BACK_Y, SceneBack.srcY);
    if (SceneBack.zoom) {
        s.SetI32(SAVE_BACK_ZOOM_W, SceneBack.srcW);
        s.SetI32(SAVE_BACK_ZOOM_H, SceneBack.srcH);
    }
    s.SetI32(SAVE_BACK_ARG6, SceneBack.kind);
    s.SetI32(SAVE_NOISE_STATE, SceneNoise.state);
    s.SetI32(SAVE_NOISE_LEVEL, SceneNoise.level);
    s.SetI32(SAVE_NOISE_FRAMES, SceneNoise.frames);
    s.SetI32(SAVE_BACK_ZOOMED, SceneBack.zoom ? 1 : 0);
    s.SetI32(SAVE_BACK_WIDE, SceneBack.wide);
    s.SetI32(SAVE_TIME_MODE, SceneTime.mode);
    // Two time modes are kept: the current one and the one in force when the picture was loaded.
    // The restore needs both.
    s.SetI32(SAVE_TIME_MODE_AT_SET, SceneTime.loaded);
    s.SetI32(SAVE_TIME_OVERRIDE1, SceneTime.backOverride);
    s.SetI32(SAVE_TIME_OVERRIDE2, SceneTime.charOverride);
    s.SetI32(SAVE_WEATHER_DIGIT, SceneTime.weather);
    CHR_CaptureChars(s);
    MES_SaveState(s);
    MES_SaveSelectState(s);
    if (Weather.active) {
        s.SetI32(SAVE_WEATHER_ACTIVE, 1);
        s.SetI32(SAVE_WEATHER_TYPE, Weather.type);
        // Wind, speed and the wave strength are saved as their targets, so a change still under
        // way is restored as already complete.
        s.SetI32(SAVE_WEATHER_WIND, Weather.targetWind);
        s.SetI32(SAVE_WEATHER_SPEED, Weather.targetSpeed);
        s.SetI32(SAVE_WEATHER_COUNT, Weather.count);
    }
    if (Wave.active) {
        s.SetI32(SAVE_WAVE_ACTIVE, 1);
        // The field names mislead: LAST holds the wave's kind and FIRST its strength. The restore
        // reads them back the same way round.
        s.SetI32(SAVE_WAVE_LAST, Wave.kind);
        s.SetI32(SAVE_WAVE_FIRST, Wave.targetStrength);
    }
    // Music: the current music, an unused slot, then the two extra slots.
    s.SetI32(SAVE_MUSIC_NUMBER, g_currentBgm);
    // Entry 0 describes the current music whichever slot plays it. Entry 1 stays zero, so the
    // restore skips it.
    s.SetI32(SAVE_MUSIC_STATE, g_currentBgm != -1 ? 1 : 0);
    s.SetI32(SAVE_MUSIC_ARG3, g_currentBgmLoop);
    s.SetI32(SAVE_MUSIC_ARG4, g_currentBgmVolume);
    for (int i = 2; i < kBgmSlotCount; i++) {
        const BgmSlot& b = g_bgmSlots[i];
        s.SetI32(SAVE_MUSIC_NUMBER + 4 * i, b.number);
        s.SetI32(SAVE_MUSIC_STATE + 4 * i, b.state);
        s.SetI32(SAVE_MUSIC_ARG3 + 4 * i, b.loop);
        // The target volume, so that music caught in the middle of a fade returns at the level it
        // was heading for.
        s.SetI32(SAVE_MUSIC_ARG4 + 4 * i, b.target);
    }
    for (int i = 0; i < kSoundStructCount; i++) {
        const SoundStruct& e = g_soundStructs[i];
        s.SetI32(SAVE_SE_USED + 4 * i, e.inUse);
        s.SetI32(SAVE_SE_NUMBER + 4 * i, e.number);
        s.SetI32(SAVE_SE_LOOP + 4 * i, e.loop);
        s.SetI32(SAVE_SE_VOLUME + 4 * i, e.target);
    }
    // Writes through this pointer go straight into `s`; it serves the fields that are not 32-bit
    // integers.
    uint8_t* p = s.Bytes();
    for (int i = 0; i < kVoiceCharCount; i++)
        Put16(p + SAVE_VOICE_VOLUMES + 2 * i, uint16_t(g_voiceCharVolume[i]));
    Put16(p + SAVE_SCRIPT_VOICE_VOLUME, uint16_t(g_voiceScriptVolume));
    s.SetI32(SAVE_BACK_BRIGHTNESS, SceneFade.r);
    s.SetI32(SAVE_BACK_BRIGHTNESS + 4, SceneFade.g);
    s.SetI32(SAVE_BACK_BRIGHTNESS + 8, SceneFade.b);
    s.SetI32(SAVE_VOICE_SUFFIX, g_voiceScriptSuffix);
    s.SetI32(SAVE_VOICE_SCRIPT, g_voiceScriptNumber);
    SCN_WriteMapBlock(GameMapEvents, p + SAVE_MAP_EVENTS);
    for (int i = 0; i < SETBMP_SLOTS; i++)
        BAK_WriteBmpRecord(SetBmpSlots[i], p + SAVE_SETBMP + SETBMP_BYTES * i);
    s.SetI32(SAVE_SKIP_MONTH, GameSkipDate.month);
    s.SetI32(SAVE_SKIP_DAY, GameSkipDate.day);
    for (int i = 0; i < kHeroNameCount; i++) {
        // A field has 13 bytes and a name may fill them all, leaving no terminator; the restore
        // allows for that.
        const size_t n = BoundedLength(HeroNames[i], 13);
        std::memcpy(p + SAVE_HERO_NAMES + 13 * i, HeroNames[i], n);
    }
    ClearStateSpare(s);
}

int32_t SCN_WriteSaveSlot(int32_t slot) {
    char name[32];
    // Tested before anything is captured, so a bad slot number leaves SaveBuffer alone.
    if (!SCN_SlotFileName(slot, name, sizeof name)) return 0;
    SCN_BuildSaveHeader();
    SCN_CaptureScriptState();
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) SaveBuffer.flags[i] = ScriptFlags[i];
    SCN_CaptureGameState(SaveBuffer.state);
    std::string image(size_t(SAVE_SLOT_BYTES), '\0');
    SCN_WriteSlotImage(SaveBuffer, reinterpret_cast<uint8_t*>(image.data()));
    // A short write counts as a failure, just like a file that could not be opened.
    if (FIL_WriteFile(name, image.data(), SAVE_SLOT_BYTES) != SAVE_SLOT_BYTES) {
        WarnOpen(name);
        return 0;
    }
    return 1;
}

int32_t SCN_SaveSlot(int32_t slot) {
    return SCN_WriteSaveSlot(slot);
}

void SCN_WriteErrorSave(const char* name) {
    // Both separators are refused, so the file lands directly in "err/" and not in a folder below
    // it.
    if (!name || !plat::IsConfinedName(name) || std::strchr(name, '/') || std::strchr(name, '\\')) {
        DBG_Print("%s\n", "SCN_WriteErrorSave: not a plain name");
        return;
    }
    const std::string file = std::string("err/") + name + ".sav";
    // Captures through SaveBuffer like a normal save, so its earlier content is lost.
    SCN_BuildSaveHeader();
    SCN_CaptureScriptState();
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) SaveBuffer.flags[i] = ScriptFlags[i];
    SCN_CaptureGameState(SaveBuffer.state);
    std::string image(size_t(SAVE_SLOT_BYTES), '\0');
    SCN_WriteSlotImage(SaveBuffer, reinterpret_cast<uint8_t*>(image.data()));
    // Failure is only logged, without the warning that a normal save gives, and the caller learns
    // nothing of it.
    if (FIL_WriteFile(file.c_str(), image.data(), SAVE_SLOT_BYTES) != SAVE_SLOT_BYTES)
        DBG_Print(kOpenFailed, file.c_str()), DBG_Print("\n");
}

// ---- reading ----

int32_t SCN_ReadSaveSlotTime(int32_t slot, uint16_t* time) {
    char name[32];
    if (!SCN_SlotFileName(slot, name, sizeof name)) return 0;
    // Reads just the start of the file, which must reach past the eight time words. A shorter file
    // gives 0 and leaves `time` alone.
    uint8_t head[24];
    if (FIL_ReadFile(name, head, int(sizeof head)) != int(sizeof head)) return 0;
    if (time)
        for (int i = 0; i < 8; i++) time[i] = Get16(head + SLOT_TIME + 2 * i);
    return 1;
}

int32_t SCN_ReadSaveSlotHeader(int32_t slot, char* caption, uint16_t* time, BmpSlot* image,
                               int32_t* dateCode) {
    // Set up before the file is tried, so after a failure the caller still has a slot with format
    // and logical size, but no thumbnail.
    if (image) {
        IMG_ClearSlot(image);
        image->format = IMG_FORMAT_F;
        image->logicalW = SLOT_THUMB_W;
        image->logicalH = SLOT_THUMB_H;
    }
    char name[32];
    if (!SCN_SlotFileName(slot, name, sizeof name)) return 0;
    std::string head(size_t(SLOT_HEADER_BYTES), '\0');
    // Only the header is read and the gate is not run, so a slot can be listed here and still be
    // refused on loading.
    if (FIL_ReadFile(name, head.data(), SLOT_HEADER_BYTES) != SLOT_HEADER_BYTES) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(head.data());
    if (caption) {
        // At most SLOT_CAPTION_BYTES - 1 bytes are taken to leave room for the zero, so the
        // caller's buffer needs SLOT_CAPTION_BYTES.
        const size_t n =
            BoundedLength(reinterpret_cast<const char*>(p + SLOT_CAPTION), SLOT_CAPTION_BYTES - 1);
        std::memcpy(caption, p + SLOT_CAPTION, n);
        caption[n] = 0;
    }
    if (time)
        for (int i = 0; i < 8; i++) time[i] = Get16(p + SLOT_TIME + 2 * i);
    if (dateCode) *dateCode = Get32(p + SLOT_DATE);
    // If the bitmap cannot be created, the call still gives 1: caption, time and date are valid
    // and `used` is not set here.
    if (image && IMG_CreateF(&image->f, SLOT_THUMB_W, SLOT_THUMB_H)) {
        std::memcpy(image->f.pixels, p + SLOT_THUMB, SLOT_THUMB_BYTES);
        image->used = 1;
    }
    return 1;
}

int32_t SCN_ReadSaveSlot(int32_t slot) {
    if (!StageSlot(slot)) return 0;
    // Rebuilds at once, with no fade and no change of mode; SCN_RequestLoad is the way that has
    // both.
    RebuildStaged();
    return 1;
}

// ---- the rebuild ----

void SCN_RestoreScriptState() {
    LNG_ClearOpFlags();
    std::string name;
    // An unterminated name is treated as no script, which leads to the stopped context below.
    if (!ScriptName(SaveBuffer, &name)) name.clear();
    LNG_ResetContext(&MainContext);
    LNG_ReadContextImage(&MainContext, SaveBuffer.context, SLOT_CONTEXT_BYTES);
    // The saved state is put aside and the context held stopped, so it does not count as running
    // before its script is loaded. It is put back only if the load succeeds.
    const int32_t saved = MainContext.state;
    MainContext.state = LNG_STATE_STOPPED;
    LangCurBlock = SaveBuffer.curBlock;
    LangPrevBlock = SaveBuffer.prevBlock;
    LNG_SetLoadedFileName(name.c_str());
    // A script that no longer loads leaves the context stopped: the schedule starts the restored date's
    // event.
    if (!name.empty() && LNG_LoadSdt(name.c_str(), &MainContext)) {
        MainContext.state = saved;
        // A time wait holds a clock value of the run that saved it: it ends at its first poll.
        if (saved == LNG_STATE_TIME_WAIT) MainContext.waitUntil = plat::NowMs();
    } else {
        MainContext.pc = 0;
    }
    SYS_EnterReadScript(APP_ScriptNumber(name.c_str()));
}

void SCN_RestoreGameState(const SaveState& s) {
    // The numbered steps depend on their order: time settings come before the picture that is
    // loaded under them, and the picture before its position.
    const uint8_t* p = s.Bytes();
    // 1. the characters
    CHR_ClearChars();
    for (int i = 0; i < 8; i++) {
        // Empty entries are skipped; CHR_ClearChars has already removed the old scene's
        // characters.
        if (!s.GetI32(SAVE_CHR_USED + 4 * i)) continue;
        CHR_SetChar(s.GetI32(SAVE_CHR_NUMBER + 4 * i), s.GetI32(SAVE_CHR_POSE + 4 * i),
                    s.GetI32(SAVE_CHR_LOCATE + 4 * i), s.GetI32(SAVE_CHR_LAYER + 4 * i), CHR_KIND_AT_ONCE,
                    s.GetI32(SAVE_CHR_BRIGHT + 4 * i), s.GetI32(SAVE_CHR_ALPHA + 4 * i), -1);
    }
    CharRedrawRequest = 1;
    // 2. the background's settings and colour
    SceneBack.wide = s.GetI32(SAVE_BACK_WIDE);
    // For now the mode the picture was loaded in. The current mode replaces it once the picture is
    // placed; setting it already here would load the wrong variant whenever the two differ.
    SceneTime.mode = s.GetI32(SAVE_TIME_MODE_AT_SET);
    SceneTime.backOverride = s.GetI32(SAVE_TIME_OVERRIDE1);
    SceneTime.charOverride = s.GetI32(SAVE_TIME_OVERRIDE2);
    SceneTime.weather = s.GetI32(SAVE_WEATHER_DIGIT);
    BAK_SetBackColor(s.GetI32(SAVE_BACK_BRIGHTNESS), s.GetI32(SAVE_BACK_BRIGHTNESS + 4),
                     s.GetI32(SAVE_BACK_BRIGHTNESS + 8));
    // 3-5. the picture in the time mode it was loaded in, its placement, then the current time mode
    BAK_SetBack(s.GetI32(SAVE_BACK_NUMBER), s.GetI32(SAVE_BACK_X), s.GetI32(SAVE_BACK_Y), -1, 2,
                s.GetI32(SAVE_BACK_ARG6), 0, 128);
    if (s.GetI32(SAVE_BACK_ZOOMED))
        BAK_SetBackPosZ(s.GetI32(SAVE_BACK_X), s.GetI32(SAVE_BACK_Y), s.GetI32(SAVE_BACK_ZOOM_W),
                        s.GetI32(SAVE_BACK_ZOOM_H));
    else
        BAK_SetBackPos(s.GetI32(SAVE_BACK_X), s.GetI32(SAVE_BACK_Y));
    // From here on the scene runs in the mode that was current at the save.
    SceneTime.mode = s.GetI32(SAVE_TIME_MODE);
    // 6-7. an endless shake, the noise
    if (s.GetI32(SAVE_SHAKE_SAVED))
        BAK_SetShake(s.GetI32(SAVE_SHAKE_KIND), s.GetI32(SAVE_SHAKE_STRENGTH), 0, s.GetI32(SAVE_SHAKE_ARG4),
                     256);
    BAK_SetNoise(s.GetI32(SAVE_NOISE_STATE), s.GetI32(SAVE_NOISE_LEVEL), 0);
    // 8. the message, the choices, the half-tone layer
    MES_LoadState(s);
    MES_LoadSelectState(s);
    MES_StartHalfTone();
    // 9-10. weather, wave
    if (s.GetI32(SAVE_WEATHER_ACTIVE))
        BAK_SetWeather(s.GetI32(SAVE_WEATHER_TYPE), s.GetI32(SAVE_WEATHER_WIND), s.GetI32(SAVE_WEATHER_SPEED),
                       s.GetI32(SAVE_WEATHER_COUNT), 0);
    if (s.GetI32(SAVE_WAVE_ACTIVE)) BAK_SetWavEffect(s.GetI32(SAVE_WAVE_FIRST), 0, s.GetI32(SAVE_WAVE_LAST));
    // 11. music
    auto playing = [&](int i) {
        // State 4 counts as not playing, like 0, so music saved in that state is not started
        // again.
        const int32_t n = s.GetI32(SAVE_MUSIC_NUMBER + 4 * i), st = s.GetI32(SAVE_MUSIC_STATE + 4 * i);
        return n != -1 && st != 0 && st != 4;
    };
    // Starts one piece at most from the first two entries; the break keeps entry 1 from replacing
    // entry 0.
    for (int i = 0; i < 2; i++) {
        if (!playing(i)) continue;
        AVG_PlayBgm(s.GetI32(SAVE_MUSIC_NUMBER + 4 * i), 60, s.GetI32(SAVE_MUSIC_ARG3 + 4 * i),
                    s.GetI32(SAVE_MUSIC_ARG4 + 4 * i), 1);
        break;
    }
    for (int i = 2; i < 4; i++)
        if (playing(i))
            AVG_StartBgmSlot(i, s.GetI32(SAVE_MUSIC_NUMBER + 4 * i), 60, s.GetI32(SAVE_MUSIC_ARG3 + 4 * i),
                             s.GetI32(SAVE_MUSIC_ARG4 + 4 * i), 1);
    // 12. looping effects
    AVG_ResetSE2();
    // One-shot effects are saved too but not replayed, as a load would start them from the
    // beginning.
    for (int i = 0; i < kSoundStructCount; i++)
        if (s.GetI32(SAVE_SE_USED + 4 * i) && s.GetI32(SAVE_SE_LOOP + 4 * i))
            AVG_PlaySE2(i, s.GetI32(SAVE_SE_NUMBER + 4 * i), 60, 1, s.GetI32(SAVE_SE_VOLUME + 4 * i));
    // 13. voices
    for (int i = 0; i < kVoiceCharCount; i++)
        g_voiceCharVolume[i] = int16_t(Get16(p + SAVE_VOICE_VOLUMES + 2 * i));
    // The cast through int16_t brings negative values back: 0xFFFF becomes -1 and not 65535.
    g_voiceScriptVolume = int16_t(Get16(p + SAVE_SCRIPT_VOICE_VOLUME));
    g_voiceScriptSuffix = s.GetI32(SAVE_VOICE_SUFFIX);
    g_voiceScriptNumber = s.GetI32(SAVE_VOICE_SCRIPT);
    // 14. the map events and the map-screen state, whole or not at all
    if (!SCN_ReadMapBlock(p + SAVE_MAP_EVENTS, MAP_BLOCK_BYTES, GameMapEvents))
        DBG_Print("save: map block refused\n");
    // 15. the overlay pictures
    for (int i = 0; i < SETBMP_SLOTS; i++) BAK_RestoreBmpSlot(i, p + SAVE_SETBMP + SETBMP_BYTES * i);
    // 16. the date-jump target and the hero names
    GameSkipDate.month = s.GetI32(SAVE_SKIP_MONTH);
    GameSkipDate.day = s.GetI32(SAVE_SKIP_DAY);
    for (int i = 0; i < kHeroNameCount; i++) {
        // One byte longer than the field, so a name of the full 13 bytes is still terminated.
        char name[14] = {};
        std::memcpy(name, p + SAVE_HERO_NAMES + 13 * i, 13);
        MES_RestoreHeroName(i, name);
    }
}

// ---- the load sequence ----

int32_t SCN_RequestLoad(int32_t slot) {
    // Staging comes first: if the slot is refused, the running game goes on with nothing changed.
    if (!StageSlot(slot)) return 0;
    g_loadSlot = slot;
    AVG_StopAllSE2(15);
    // Holds the old scene's script for the length of the fade; it is switched on again at the end
    // of the load.
    APP_SetScriptActive(0);
    BAK_SetScreenFade(0, 0, 0, 1, -1);
    AVG_SetMode(SCN_ENTRY_LOAD, SCN_LOAD_FADING_OUT);
    // Leaves the old screen no areas to click while the load is under way.
    SYS_ClearAllHitAreas();
    SYS_SetHitPage(0);
    return 1;
}

void SCN_RunLoadSequence() {
    switch (ModeTable[SCN_ENTRY_LOAD].mode) {
    case SCN_LOAD_FADING_OUT: {
        // Called again and again, the sequence does nothing until the old scene has faded out.
        if (BAK_IsScreenFading()) return;
        if (!g_haveStaged) { // nothing staged (a reset between request and rebuild): back to idle
            AVG_SetMode(SCN_ENTRY_LOAD, SCN_LOAD_IDLE);
            return;
        }
        // Resets the old scene before the rebuild; the other way round it would act on what had
        // just been restored.
        SCN_InitGame();
        BAK_SetBackColor(128, 128, 128);
        RebuildStaged();
        DSP_CreateBmp(kRebuildSlot, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
        // Sends the drawing into a bitmap, so the rebuilt scene's first picture is collected there
        // and not on the screen.
        DSP_SetRenderBmp(kRebuildSlot);
        APP_SetScriptActive(0);
        if (GameMapEvents.state != SCN_MAP_SET_UP) {
            // The map screen starts again from its first step, since its own graphics are not part
            // of the slot; the events themselves are kept.
            GameMapEvents.state = SCN_MAP_SET_UP;
            DSP_SetTextDisp(4, 0);
            AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_MAP);
        } else {
            AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SCHEDULE);
        }
        // The next step waits for the following call, which leaves time for a frame to be drawn
        // into the bitmap.
        AVG_SetMode(SCN_ENTRY_LOAD, SCN_LOAD_REBUILT);
        break;
    }
    case SCN_LOAD_REBUILT:
        // Starts from black, and the fade to 128 per channel then brings the picture up.
        BAK_SetScreenColor(0, 0, 0);
        BAK_SetScreenFade(128, 128, 128, 0, -2);
        DSP_ResetRenderBmp();
        // The finished picture stands in for the whole scene during the fade, while the real
        // graphics and texts are hidden below.
        DSP_SetBmpGraphic(kRebuildGraphic, kRebuildSlot, 9, 1, -1);
        AVG_SetMode(SCN_ENTRY_LOAD, SCN_LOAD_FADING_IN);
        for (int32_t g = 0; g < kHiddenGraphics; g++) {
            // Recorded for every entry, shown or not, so that no mark of an earlier load survives.
            g_shownGraphics[g] = DSP_GetGraphicDisp(g) ? 1 : 0;
            if (g_shownGraphics[g]) DSP_SetGraphicDisp(g, 0);
        }
        for (int32_t t = 0; t < kHiddenTexts; t++) {
            g_shownTexts[t] = DSP_GetTextDisp(t) ? 1 : 0;
            if (g_shownTexts[t]) DSP_SetTextDisp(t, 0);
        }
        LNG_RequestResync();
        break;
    case SCN_LOAD_FADING_IN:
        if (BAK_IsScreenFading()) return;
        DSP_ResetGraphic(kRebuildGraphic);
        DSP_ResetBmp(kRebuildSlot);
        for (int32_t g = 0; g < kHiddenGraphics; g++)
            if (g_shownGraphics[g]) DSP_SetGraphicDisp(g, 1);
        for (int32_t t = 0; t < kHiddenTexts; t++)
            if (g_shownTexts[t]) DSP_SetTextDisp(t, 1);
        // Only now may the restored script run; any earlier and it would move the scene on behind
        // the still picture.
        APP_SetScriptActive(1);
        AVG_SetMode(SCN_ENTRY_LOAD, SCN_LOAD_IDLE);
        break;
    default:
        break;
    }
}

void SCN_ResetSaveForTests() {
    SaveBuffer = SaveSlotFile{};
    g_staged = SaveSlotFile{};
    g_stagedMap = MapEvents{};
    // A load already requested then finds nothing staged at the end of its fade and goes back to
    // idle.
    g_haveStaged = false;
    g_loadSlot = 0;
    std::memset(g_shownGraphics, 0, sizeof g_shownGraphics);
    std::memset(g_shownTexts, 0, sizeof g_shownTexts);
}
