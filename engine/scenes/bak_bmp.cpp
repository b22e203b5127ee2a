// SetBmp slots: 32 script-placed pictures or streamed animations (image slots 106-137, graphics 523-554)
// with the record of how each was made and changed, and the four AVI channels that borrow a slot's image
// and graphic.
#include "engine/scenes/bak_bmp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/display/manager/dsp_bmpanime.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/scene_util.h"
#include "engine/script/lng.h"
#include "engine/shell/images/bmpanime.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/saturate.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

namespace {

// A slot number is turned into display numbers by adding these bases: slot 5 uses image 111 and
// graphic 528.
constexpr int32_t kImageBase = 106;
constexpr int32_t kGraphicBase = 523;
constexpr int32_t kAviLayer = 56;
// One byte of each record field stays free for the terminating zero, which GetName looks for when
// the record is read back from a save.
constexpr size_t kNameMax = sizeof(SetBmpSlot::name) - 1;
constexpr size_t kToneMax = sizeof(SetBmpSlot::toneName) - 1;
constexpr size_t kFolderMax = sizeof(SetBmpSlot::folder) - 1;
const char* const kDefaultFolder = "grp";

// Guards the indexing of SetBmpSlots: callers return before touching the record or the display
// when this is false.
bool SlotOk(const char* fn, int32_t slot) {
    if (slot >= 0 && slot < SETBMP_SLOTS) return true;
    DBG_Print("%s: slot %d is not 0-31\n", fn, slot);
    return false;
}
// Slot -1 stands for 31 where the animation on the screen uses that record.
bool SlotOrScreenOk(const char* fn, int32_t* slot) {
    // The caller's variable itself is rewritten, so one that must still tell the screen case from
    // a real slot 31 has to keep the original value, as BAK_SetBmpAnime does.
    if (*slot == -1) *slot = SETBMP_SLOTS - 1;
    return SlotOk(fn, *slot);
}
bool ChannelOk(const char* fn, int32_t channel) {
    if (channel >= 0 && channel < AVI_LAYERS) return true;
    DBG_Print("%s: channel %d is not 0-3\n", fn, channel);
    return false;
}

int32_t Graphic(int32_t slot) {
    return kGraphicBase + slot;
}
int32_t Image(int32_t slot) {
    return kImageBase + slot;
}
// Script space 640 x 448 to the 800 x 600 screen.
int32_t ScaleX(int32_t x) {
    // The product is taken in 64 bits because a large script value times the screen width can
    // overflow 32 bits; the quotient is then saturated. An x of 320 gives 320 * 800 / 640 = 400.
    return SYS_Sat32(int64_t(x) * SCN_W / 640);
}
int32_t ScaleY(int32_t y) {
    // The vertical ratio differs from the horizontal one: a y of 224 gives 224 * 600 / 448 = 300.
    // The division drops the fraction, so a y of 1 stays 1.
    return SYS_Sat32(int64_t(y) * SCN_H / 448);
}
uint8_t Byte(int32_t v) {
    // Clamping comes before the narrowing because a bare cast would wrap: 300 becomes 255 here,
    // not 44, and -5 becomes 0.
    return uint8_t(std::clamp(v, 0, 255));
}
// Unlike a bad slot, a bad layer is reported and then moved to the nearest valid one, so the call
// still goes ahead. The result also fits the record's single byte.
int32_t LayerOf(const char* fn, int32_t layer) {
    if (layer >= 0 && layer < DSP_LAYERS) return layer;
    DBG_Print("%s: layer %d is not 0-%d\n", fn, layer, DSP_LAYERS - 1);
    return std::clamp(layer, 0, DSP_LAYERS - 1);
}

// A name that the loader may take: one component that stays inside its folder.
bool Plain(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '\\') || std::strchr(name, '/')) return false;
    return plat::IsConfinedName(name);
}
void WarnMissing(const char* folder, const char* name) {
    // Script names are code page 936 bytes and are converted to UTF-8 for the message. Null
    // pointers become empty text, since NameFits also comes here with a null name.
    const std::string shownFolder = plat::cp::ToUtf8(plat::cp::CodePage::k936, folder ? folder : "");
    const std::string shownName = plat::cp::ToUtf8(plat::cp::CodePage::k936, name ? name : "");
    DBG_WarningOnce(0, EDN_Text(EDN_LOAD_FAILED_DIR_NAME), shownFolder.c_str(), shownName.c_str());
}
// A name that fits its record field and is plain; otherwise refused as the loader refuses a missing file.
bool NameFits(const char* folder, const char* name, size_t max) {
    // The length is checked as well as the form because CopyName would cut a long name: the
    // picture would load now, but a restore from the record would look for a different file.
    if (name && std::strlen(name) <= max && Plain(name)) return true;
    WarnMissing(folder, name);
    return false;
}
// Scripts can write "no tone file" as a null pointer, an empty string, "NULL" or "null". The
// comparison is exact, so another spelling such as "Null" counts as a file name.
bool HasToneFile(const char* tone) {
    return tone && *tone && std::strcmp(tone, "NULL") != 0 && std::strcmp(tone, "null") != 0;
}
void CopyName(char* dst, size_t size, const char* src) {
    // The whole field is zeroed, not just ended, because BAK_WriteBmpRecord copies it at full
    // width into the save.
    std::memset(dst, 0, size);
    if (src) std::strncpy(dst, src, size - 1);
}

// The time-of-day curve of the characters' tone (time mode mod 4).
const char* DayTone(int32_t tm) {
    static const char* const kDayTone[4] = {nullptr, "evening.amp", "night.amp", "indoor.AMP"};
    // The remainder picks the time of day and the caller's division by 4 the colour effect: mode 9
    // is evening (9 % 4 = 1) with effect 2 (9 / 4). A negative mode gives a remainder of zero or
    // below and so no curve.
    const int32_t d = tm % 4;
    return d > 0 ? kDayTone[d] : nullptr;
}

// Loads the picture as the standing characters are toned; the level in force afterwards.
int32_t LoadCharToned(int32_t image, int32_t format, const char* name, int32_t level, const char* folder) {
    int32_t tm = SceneTime.mode;
    const char* curve = nullptr;
    // An explicit character override comes first and also shuts out the background's own tone
    // file. Without one, that file is preferred if it exists, and the plain time-of-day curve is
    // the fallback.
    if (SceneTime.charOverride != -1) {
        tm = SceneTime.charOverride;
        curve = DayTone(tm);
    } else if (!SceneBack.toneName.empty() && FIL_DataExists(IMG_GetGrpDir(), SceneBack.toneName.c_str())) {
        curve = SceneBack.toneName.c_str();
    } else {
        curve = DayTone(tm);
    }
    // Toning takes two steps: the time-of-day curve goes on at full level 256 during loading, then
    // the colour effect is applied to the loaded image by DSP_ToneBmp.
    DSP_LoadBmp(image, format, name, curve, 256, folder);
    // The level argument counts only for effects outside 0-11, for example mode 48, where 48 / 4 =
    // 12. For the others the level comes from the character table, or is 256 for no effect.
    const int32_t effect = tm / 4;
    if (effect == 0) return 256;
    if (effect >= 1 && effect <= 11) {
        const ToneChoice t = BAK_CharTone(effect);
        DSP_ToneBmp(image, t.file, t.level);
        return t.level;
    }
    DSP_ToneBmp(image, nullptr, level);
    return level;
}

// ---- the saved record --------------------------------------------------------------------------------

void Put16(uint8_t* p, int32_t v) {
    // Bytes go out low first whatever the machine's own order, so the saved layout is fixed.
    // Negative values keep their bit pattern: -2 is stored as FE FF.
    const uint16_t u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}
void Put32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
int16_t Get16(const uint8_t* p) {
    // Going through uint16_t and then int16_t brings the sign back: FE FF reads as 0xFFFE and
    // becomes -2.
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
int32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Copies a fixed name field; true when it holds its terminating zero.
bool GetName(char* dst, const uint8_t* src, size_t size) {
    // The terminator is looked for in the source, before the last byte of the copy is forced to
    // zero. The copy is therefore a valid string even when the result is false.
    std::memcpy(dst, src, size);
    const bool terminated = std::memchr(src, 0, size) != nullptr;
    dst[size - 1] = 0;
    return terminated;
}

} // namespace

// The byte offsets here are the save format and must match BAK_ReadBmpRecord one for one. Fields
// are placed one by one so that the layout does not depend on how the compiler pads the struct.
void BAK_WriteBmpRecord(const SetBmpSlot& s, uint8_t out[SETBMP_BYTES]) {
    // Zeroing first gives the bytes that no field covers, such as 79, 97-99 and 122-123, a fixed
    // value.
    std::memset(out, 0, SETBMP_BYTES);
    std::memcpy(out + 0, s.name, 32);
    Put32(out + 32, s.toneKind);
    std::memcpy(out + 36, s.toneName, 32);
    std::memcpy(out + 68, s.folder, 8);
    out[76] = s.used;
    out[77] = s.visible;
    out[78] = s.kind;
    Put32(out + 80, s.mode);
    Put32(out + 84, s.flips);
    Put16(out + 88, s.toneLevel);
    out[90] = s.grey;
    out[91] = s.r;
    out[92] = s.g;
    out[93] = s.b;
    out[94] = s.format;
    out[95] = s.loops;
    out[96] = s.layer;
    Put32(out + 100, s.key);
    Put16(out + 104, s.x);
    Put16(out + 106, s.y);
    Put16(out + 108, s.w);
    Put16(out + 110, s.h);
    Put16(out + 112, s.sx);
    Put16(out + 114, s.sy);
    Put16(out + 116, s.sw);
    Put16(out + 118, s.sh);
    Put16(out + 120, s.zoom);
    Put16(out + 124, s.zoomX);
    Put16(out + 126, s.zoomY);
    Put32(out + 128, s.animeLink);
}

// Fills the slot record even when it returns 0, so the caller can still look at used and kind and
// print the bad values. The result is 1 only if the three names are terminated and the format and
// layer are in range.
int32_t BAK_ReadBmpRecord(const uint8_t in[SETBMP_BYTES], SetBmpSlot& s) {
    s = SetBmpSlot{};
    bool ok = GetName(s.name, in + 0, sizeof s.name);
    s.toneKind = Get32(in + 32);
    // GetName stands before "&& ok" on purpose: the other way round, a bad earlier name would
    // short-circuit the test and leave this field uncopied.
    ok = GetName(s.toneName, in + 36, sizeof s.toneName) && ok;
    ok = GetName(s.folder, in + 68, sizeof s.folder) && ok;
    s.used = in[76];
    s.visible = in[77];
    s.kind = in[78];
    s.mode = Get32(in + 80);
    s.flips = Get32(in + 84);
    s.toneLevel = Get16(in + 88);
    s.grey = in[90];
    s.r = in[91];
    s.g = in[92];
    s.b = in[93];
    s.format = in[94];
    s.loops = in[95];
    s.layer = in[96];
    s.key = Get32(in + 100);
    s.x = Get16(in + 104);
    s.y = Get16(in + 106);
    s.w = Get16(in + 108);
    s.h = Get16(in + 110);
    s.sx = Get16(in + 112);
    s.sy = Get16(in + 114);
    s.sw = Get16(in + 116);
    s.sh = Get16(in + 118);
    s.zoom = Get16(in + 120);
    s.zoomX = Get16(in + 124);
    s.zoomY = Get16(in + 126);
    s.animeLink = 0; // a link of the session that saved; the restore opens its own
    return ok && s.format <= IMG_FORMAT_T && s.layer < DSP_LAYERS ? 1 : 0;
}

// ---- pictures and animations -------------------------------------------------------------------------

void BAK_SetBmp(int32_t slot, int32_t format, const char* name, int32_t layer, int32_t key, int32_t toneKind,
                const char* toneName, int32_t level, int32_t grey, const char* folder) {
    // All refusals come before BAK_ResetBmp, so a rejected call leaves the slot's present picture
    // as it was. The name arguments must not point into this slot's own record, because the reset
    // clears it before they are read.
    if (!SlotOk("BAK_SetBmp", slot)) return;
    if (format < IMG_FORMAT_B || format > IMG_FORMAT_T) {
        DBG_Print("BAK_SetBmp: format %d is not 0-3\n", format);
        return;
    }
    // A null and an empty folder both mean the default one. Only a folder given by the caller is
    // checked for length and form.
    const bool noFolder = !folder || !*folder;
    const char* dir = noFolder ? kDefaultFolder : folder;
    if (!noFolder && (std::strlen(folder) > kFolderMax || !Plain(folder))) {
        WarnMissing(folder, name);
        return;
    }
    if (!NameFits(dir, name, kNameMax)) return;
    // The tone name matters only for tone kinds other than 0 and 1, which take their tone from the
    // scene. For those two it is neither checked nor recorded.
    const bool usesToneName = toneKind != 0 && toneKind != 1 && HasToneFile(toneName);
    if (usesToneName && !NameFits(IMG_GetGrpDir(), toneName, kToneMax)) return;
    layer = LayerOf("BAK_SetBmp", layer);
    grey = Byte(grey);

    BAK_ResetBmp(slot);
    const int32_t image = Image(slot);
    int32_t used = level;
    if (toneKind == 0) {
        // Only the colour effect (mode / 4) is used here; the time of day in the remainder is
        // dropped. Mode 10 gives effect 2. The caller's level is replaced by the table's.
        const int32_t tm = SceneTime.backOverride != -1 ? SceneTime.backOverride : SceneTime.mode;
        const ToneChoice t = BAK_BackTone(tm / 4);
        DSP_LoadBmp(image, format, name, t.file, t.level, dir);
        used = t.level;
    } else if (toneKind == 1) {
        used = LoadCharToned(image, format, name, level, dir);
    } else if (usesToneName) {
        // The grey value reaches the loader only for formats other than 0, where it is passed for
        // all three colour components.
        if (format != 0)
            DSP_LoadBmpEx(image, format, name, toneName, level, grey, grey, grey, 0, 0, dir);
        else
            DSP_LoadBmp(image, 0, name, toneName, level, dir);
    } else if (std::strcmp(name, "back") == 0) {
        // The name "back" with no tone file is not loaded from disk: the slot gets a copy of image
        // 0. Because the name is recorded, a restore copies image 0 again as it is at that moment.
        DSP_CopyBmp(image, 0);
        used = 256;
    } else {
        if (format != 0)
            DSP_LoadBmpEx(image, format, name, nullptr, 256, grey, grey, grey, 0, 0, dir);
        else
            DSP_LoadBmp(image, 0, name, nullptr, 256, dir);
        used = 256;
    }
    DSP_SetBmpGraphic(Graphic(slot), image, layer, 1, key);
    LNG_RequestResync();

    SetBmpSlot& s = SetBmpSlots[slot];
    s = SetBmpSlot{};
    CopyName(s.name, sizeof s.name, name);
    s.toneKind = toneKind;
    if (usesToneName) CopyName(s.toneName, sizeof s.toneName, toneName);
    CopyName(s.folder, sizeof s.folder, dir);
    s.used = 1;
    s.visible = 1;
    s.kind = BAK_BMP_PICTURE;
    // The level in force is recorded, not the one asked for, since the scene's tone may have
    // replaced it. BAK_RestoreBmpSlot passes it back as the level argument.
    s.toneLevel = int16_t(used);
    s.grey = uint8_t(grey);
    s.r = s.g = s.b = 128;
    s.format = uint8_t(format);
    s.layer = uint8_t(layer);
    s.key = key;
    int32_t w = 0, h = 0;
    DSP_GetBmpSize(image, &w, &h);
    // Drawn and source size start out equal, which BAK_RestoreBmpSlot reads as "not zoomed".
    s.w = s.sw = int16_t(w);
    s.h = s.sh = int16_t(h);
}

void BAK_SetBmpAnime(int32_t slot, int32_t format, const char* name, int32_t loops, int32_t layer,
                     int32_t key) {
    // Slot -1 plays straight to the screen: the player gets image -1, no graphic is made, and
    // record 31 keeps the link. Both numbers are needed, so the original slot is remembered before
    // it is mapped.
    const bool onScreen = slot == -1;
    int32_t rec = slot;
    if (!SlotOrScreenOk("BAK_SetBmpAnime", &rec)) return;
    if (format < IMG_FORMAT_B || format > IMG_FORMAT_T) {
        DBG_Print("BAK_SetBmpAnime: format %d is not 0-3\n", format);
        return;
    }
    if (!NameFits(DSP_GetMovieFolder(), name, kNameMax)) return;
    layer = LayerOf("BAK_SetBmpAnime", layer);
    BAK_ResetBmp(rec);
    const int32_t link = DSP_LoadBmpAnime(onScreen ? -1 : Image(rec), format, name);
    if (link == -1) {
        // The record was cleared by the reset above, so the image is freed here.
        if (!onScreen) DSP_ResetBmp(Image(rec));
        BAK_ResetBmp(rec);
        return;
    }
    if (!onScreen) DSP_SetBmpGraphic(Graphic(rec), Image(rec), layer, 1, key);
    DSP_PlayBmpAnime(link, 1, loops);

    SetBmpSlot& s = SetBmpSlots[rec];
    s = SetBmpSlot{};
    // The link is the handle for later calls on this animation; BAK_IsBmpAnimeDone and
    // BAK_ResetBmp reach it only through the record.
    s.animeLink = link;
    CopyName(s.name, sizeof s.name, name);
    s.used = 1;
    s.visible = 1;
    s.kind = BAK_BMP_ANIMATION;
    s.toneLevel = 256;
    s.grey = 128;
    s.r = s.g = s.b = 128;
    s.format = uint8_t(format);
    s.loops = Byte(loops);
    s.layer = uint8_t(layer);
    s.key = key;
    int32_t w = 0, h = 0;
    // The size is asked of the animation link and not of an image, because an animation on the
    // screen has no image slot of its own.
    DSP_GetBmpAnimeSize(link, &w, &h);
    s.w = s.sw = int16_t(w);
    s.h = s.sh = int16_t(h);
}

void BAK_ResetBmp(int32_t slot) {
    if (!SlotOrScreenOk("BAK_ResetBmp", &slot)) return;
    SetBmpSlot& s = SetBmpSlots[slot];
    // A free record makes no display calls. That matters for a slot lent to an AVI channel:
    // BAK_SetAvi does not mark the record used, so resetting the slot here leaves the film's image
    // and graphic alone.
    if (s.used) {
        // The animation is closed before the image it was opened on is freed.
        if (s.kind == BAK_BMP_ANIMATION) DSP_ResetBmpAnime(s.animeLink);
        DSP_ResetBmp(Image(slot));
        DSP_ResetGraphic(Graphic(slot));
    }
    s = SetBmpSlot{};
}

int32_t BAK_IsBmpAnimeDone(int32_t slot) {
    // A bad slot, a free slot and a still picture all count as done, so a script waiting for the
    // end does not wait for ever.
    if (!SlotOrScreenOk("BAK_IsBmpAnimeDone", &slot)) return 1;
    const SetBmpSlot& s = SetBmpSlots[slot];
    if (!s.used || s.kind != BAK_BMP_ANIMATION) return 1;
    // A loop count of zero or below is reported as done at once, whatever the playback state.
    if (DSP_GetBmpAnimeLoop(s.animeLink) <= 0) return 1;
    return DSP_GetBmpAnimeState(s.animeLink) != IMG_ANIME_PLAYING ? 1 : 0;
}

// ---- setters: graphic slot + 523 and the record --------------------------------------------------------

void BAK_SetBmpDisp(int32_t slot, int32_t on) {
    // Like the other setters, this one does not ask whether the slot is used. Values set on a free
    // slot are lost when BAK_SetBmp or BAK_SetBmpAnime writes a fresh record.
    if (!SlotOk("BAK_SetBmpDisp", slot)) return;
    DSP_SetGraphicDisp(Graphic(slot), on);
    // The comparison comes before the narrowing: a value of 256 cast directly to a byte would be
    // recorded as hidden.
    SetBmpSlots[slot].visible = uint8_t(on != 0);
}

void BAK_SetBmpLayer(int32_t slot, int32_t layer) {
    if (!SlotOk("BAK_SetBmpLayer", slot)) return;
    layer = LayerOf("BAK_SetBmpLayer", layer);
    DSP_SetGraphicLayer(Graphic(slot), layer);
    SetBmpSlots[slot].layer = uint8_t(layer);
}

void BAK_SetBmpParam(int32_t slot, int32_t modeWord) {
    if (!SlotOk("BAK_SetBmpParam", slot)) return;
    DSP_SetGraphicMode(Graphic(slot), modeWord);
    SetBmpSlots[slot].mode = modeWord;
}

void BAK_SetBmpRevParam(int32_t slot, int32_t flags) {
    if (!SlotOk("BAK_SetBmpRevParam", slot)) return;
    DSP_SetGraphicRev(Graphic(slot), flags);
    SetBmpSlots[slot].flips = flags;
}

void BAK_SetBmpBright(int32_t slot, int32_t r, int32_t g, int32_t b) {
    if (!SlotOk("BAK_SetBmpBright", slot)) return;
    SetBmpSlot& s = SetBmpSlots[slot];
    s.r = Byte(r);
    s.g = Byte(g);
    s.b = Byte(b);
    // The graphic gets the clamped values from the record, so what is drawn and what is saved
    // agree.
    DSP_SetGraphicBright(Graphic(slot), s.r, s.g, s.b);
}

void BAK_SetBmpMove(int32_t slot, int32_t x, int32_t y) {
    if (!SlotOk("BAK_SetBmpMove", slot)) return;
    // The graphic is placed in screen pixels while the record keeps script units: an x of 320 is
    // drawn at 400 and recorded as 320. A restore goes through these same setters, so recording
    // the scaled value would scale it twice.
    DSP_SetGraphicPos(Graphic(slot), ScaleX(x), ScaleY(y));
    SetBmpSlot& s = SetBmpSlots[slot];
    s.x = int16_t(x);
    s.y = int16_t(y);
}

void BAK_SetBmpPos(int32_t slot, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    if (!SlotOk("BAK_SetBmpPos", slot)) return;
    DSP_SetGraphicRect(Graphic(slot), ScaleX(x), ScaleY(y), ScaleX(sx), ScaleY(sy), ScaleX(w), ScaleY(h));
    SetBmpSlot& s = SetBmpSlots[slot];
    s.x = int16_t(x);
    s.y = int16_t(y);
    // One size serves as both drawn and source size, so this call leaves the record unzoomed.
    s.w = s.sw = int16_t(w);
    s.h = s.sh = int16_t(h);
    s.sx = int16_t(sx);
    s.sy = int16_t(sy);
}

void BAK_SetBmpZoom(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!SlotOk("BAK_SetBmpZoom", slot)) return;
    DSP_SetGraphicZoom(Graphic(slot), ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h));
    SetBmpSlot& s = SetBmpSlots[slot];
    s.x = int16_t(x);
    s.y = int16_t(y);
    // Only the drawn size changes; sw and sh keep the source size. After BAK_SetBmpPos with width
    // 320 and a zoom to 640, the record holds w 640 and sw 320, and that difference marks the zoom
    // for a restore.
    s.w = int16_t(w);
    s.h = int16_t(h);
}

void BAK_SetBmpZoom2(int32_t slot, int32_t cx, int32_t cy, int32_t zoom) {
    if (!SlotOk("BAK_SetBmpZoom2", slot)) return;
    // The centre is converted to screen pixels, but the zoom factor is a ratio and is passed on as
    // it is.
    DSP_SetGraphicZoomCenter(Graphic(slot), ScaleX(cx), ScaleY(cy), zoom);
    SetBmpSlot& s = SetBmpSlots[slot];
    s.zoom = int16_t(zoom);
    s.zoomX = int16_t(cx);
    s.zoomY = int16_t(cy);
}

// ---- a slot from a save ------------------------------------------------------------------------------

void BAK_RestoreBmpSlot(int32_t slot, const uint8_t* record) {
    if (!SlotOk("BAK_RestoreBmpSlot", slot)) return;
    // The slot is emptied before the record is looked at, so a null, unused or rejected record
    // leaves it free rather than with the earlier picture.
    BAK_ResetBmp(slot);
    if (!record) return;
    SetBmpSlot r;
    const int32_t fits = BAK_ReadBmpRecord(record, r);
    // An unused record is dropped before its other fields are judged, so it causes no message.
    if (!r.used) return;
    if (r.kind != BAK_BMP_PICTURE && r.kind != BAK_BMP_ANIMATION) {
        DBG_Print("BAK_RestoreBmpSlot: slot %d has kind %d\n", slot, r.kind);
        return;
    }
    if (!fits) {
        DBG_Print("BAK_RestoreBmpSlot: slot %d has an unterminated name, format %d or layer %d\n", slot,
                  r.format, r.layer);
        return;
    }
    if (r.kind == BAK_BMP_ANIMATION)
        BAK_SetBmpAnime(slot, r.format, r.name, r.loops, r.layer, r.key);
    else
        BAK_SetBmp(slot, r.format, r.name, r.layer, r.key, r.toneKind, r.toneName, r.toneLevel, r.grey,
                   r.folder);
    // An animation that no longer opens, or a name refused now, leaves the slot free: nothing to set.
    if (!SetBmpSlots[slot].used) return;
    // Loading has just written a record with default settings, so the saved ones are put back
    // through the setters, which bring the graphic and the record up to date together.
    BAK_SetBmpDisp(slot, r.visible);
    BAK_SetBmpParam(slot, r.mode);
    BAK_SetBmpRevParam(slot, r.flips);
    BAK_SetBmpBright(slot, r.r, r.g, r.b);
    BAK_SetBmpPos(slot, r.x, r.y, r.sx, r.sy, r.w, r.h);
    // A non-zero saved factor means zoom about a centre; otherwise a drawn size that differs from
    // the source size means zoom to a rectangle. With zoom 0, w 640 and sw 320 the second is
    // chosen. Both follow BAK_SetBmpPos, which would overwrite the drawn size they set.
    if (r.zoom != 0)
        BAK_SetBmpZoom2(slot, r.zoomX, r.zoomY, r.zoom);
    else if (r.w != r.sw || r.h != r.sh)
        BAK_SetBmpZoom(slot, r.x, r.y, r.w, r.h);
    // BAK_SetBmpPos recorded the drawn size as the source size; the saved source size is what tells the
    // next restore that the picture is zoomed.
    SetBmpSlots[slot].sw = r.sw;
    SetBmpSlots[slot].sh = r.sh;
}

// ---- AVI channels ------------------------------------------------------------------------------------

void BAK_SetAvi(int32_t channel, int32_t slot, int32_t width, int32_t height, const char* name) {
    if (!ChannelOk("BAK_SetAvi", channel) || !SlotOk("BAK_SetAvi", slot)) return;
    // A film already on this channel is closed first, and the graphic it borrowed is given up,
    // even if that was a different slot's.
    BAK_ResetAvi(channel);
    DSP_OpenAvi(channel, Image(slot), width, height, kSceneBpp, name ? name : "");
    // The graphic is attached after the film is opened on the slot's image. The SetBmp record is
    // not touched; the channel's own record remembers which slot was borrowed.
    DSP_SetBmpGraphic(Graphic(slot), Image(slot), kAviLayer, 1, -1);
    DSP_SetGraphicPos(Graphic(slot), 0, 0);
    AviLayer& a = AviLayers[channel];
    a = AviLayer{};
    a.used = 1;
    a.slot = slot;
}

void BAK_ResetAvi(int32_t channel) {
    if (!ChannelOk("BAK_ResetAvi", channel)) return;
    AviLayer& a = AviLayers[channel];
    if (a.used) {
        DSP_ResetAvi(channel);
        // The channel record is the only link to the borrowed graphic, so the graphic is released
        // here, before the record is cleared below.
        if (a.slot >= 0 && a.slot < SETBMP_SLOTS) DSP_ResetGraphic(Graphic(a.slot));
    }
    a = AviLayer{};
}

int32_t BAK_IsAviDone(int32_t channel) {
    if (!ChannelOk("BAK_IsAviDone", channel)) return 1;
    AviLayer& a = AviLayers[channel];
    // The playing flag is refreshed only by this query. Any answer other than 1 counts as done,
    // and so does a bad channel number.
    a.playing = DSP_IsAviPlaying(channel);
    return a.playing != 1 ? 1 : 0;
}

void BAK_ResetBmpForTests() {
    // Only the records are cleared, with no display calls, so images and graphics that are still
    // loaded are not freed here.
    for (auto& s : SetBmpSlots) s = SetBmpSlot{};
    for (auto& a : AviLayers) a = AviLayer{};
}

// Slots a script left in use: each is named in a warning and freed.
void BAK_ReleaseLeftBmps() {
    for (int32_t i = 0; i < SETBMP_SLOTS; ++i) {
        if (!SetBmpSlots[i].used) continue;
        // The buffer is one byte longer than the field and starts as zeros, so even a name that
        // fills the whole field ends properly.
        char name[sizeof SetBmpSlots[i].name + 1] = {};
        std::memcpy(name, SetBmpSlots[i].name, sizeof SetBmpSlots[i].name);
        const std::string shown = plat::cp::ToUtf8(plat::cp::CodePage::k936, name);
        // The warning text says in Japanese that a SetBmp was not released, followed by the slot
        // number and the picture's name.
        DBG_Warning(0, "SetBmpの解除し忘れ(%d)%s", i, shown.c_str());
        BAK_ResetBmp(i);
    }
}
