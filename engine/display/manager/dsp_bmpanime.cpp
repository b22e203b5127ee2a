// Streamed-frame links: which image slot (or the composition target) each open stream paints into.
#include "engine/display/manager/dsp_bmpanime.h"

#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/display/tables.h"
#include "engine/shell/images/bmpanime.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"
#include "platform/system/files.h"

namespace {

// Ties each open movie stream to the place its frames are painted: an image slot, or the
// composition target when the slot is -1. The handle from the stream module doubles as the index
// into Links, so the playback functions forward the link number unchanged. DSP_LoadBmpAnime opens
// a stream and creates its slot image, DSP_UpdateBmpAnimeLinks paints the used links, and
// DSP_ResetBmpAnime closes the stream and clears the slot.
struct BmpAnimeLink {
    int32_t used = 0;
    int32_t slot = -1;
    int32_t width = 0;
    int32_t height = 0;
    // 0 to 3 for 8, 16, 24 and 32 bits; kept so that DSP_SetBmpAnimeSlot can create an equal image
    // in another slot.
    int32_t format = 0;
};

BmpAnimeLink Links[DSP_BMPANIME_LINKS];

constexpr const char* kSizeLine = "画面サイズと直展開ムービーの横サイズが合いません、画像が破壊されます\n";

// Checks the range only; a link that passes may still be unused. fn is the caller's name for the
// log line.
bool LinkOk(const char* fn, int32_t link) {
    if (link >= 0 && link < DSP_BMPANIME_LINKS) return true;
    DBG_Print("%s: link %d is not 0-31\n", fn, link);
    return false;
}
bool SlotArgOk(const char* fn, int32_t slot) {
    if (slot == -1 || dsp::SlotOk(slot)) return true;
    DBG_Print("%s: slot %d is not -1 or 0-255\n", fn, slot);
    return false;
}

// Runs on every load before the stream is opened; repeating it just sets the same functions again.
void InstallColours() {
    BmpAnimeColourFns fns;
    fns.tableH = &DRW_PaletteToTableH;
    fns.tableHTone = &DRW_PaletteToTableHTone;
    fns.tonePalette = &DRW_TonePalette;
    IMG_SetBmpAnimeColourFns(fns);
}

} // namespace

int32_t DSP_LoadBmpAnime(int32_t slot, int32_t format, const char* name) {
    if (!SlotArgOk("DSP_LoadBmpAnime", slot)) return -1;
    if (format < 0 || format > 3) {
        DBG_Print("DSP_LoadBmpAnime: format %d is not 0-3\n", format);
        return -1;
    }
    InstallColours();
    // A null name becomes an empty one, as std::string must not be built from null.
    const std::string n = name ? name : "";
    const std::string path = "mov\\" + n;
    // The debug copy: made once, never overwritten.
    if (!n.empty()) plat::CopyFile(path, "mov\\buf\\" + n, true, plat::PathMode::kConfined);
    // An empty name gets -2 so that it is reported as a failed open; -1 is reserved for the
    // message about too many open movies.
    const int32_t h = n.empty() ? -2 : IMG_OpenBmpAnime(path.c_str());
    if (h == -1) {
        DBG_Print(
            "%s",
            "DSP_LoadBmpAnime ハンドルオーバーフロー\nムービーを開きすぎたり閉じ忘れたりしてませんか？　"
            "[最大３２個]\n");
        return -1;
    }
    if (h < 0) {
        DBG_Warning(0, "動画ファイルオープン失敗[%s]", path.c_str());
        return -1;
    }
    BmpAnimeLink& l = Links[h];
    l.used = 1;
    l.slot = slot;
    IMG_GetBmpAnimeSize(h, &l.width, &l.height);
    l.format = format;
    if (slot >= 0) {
        DSP_CreateBmp(slot, format, l.width, l.height);
        return h;
    }
    // Without a slot the frames go straight to the target, so the movie must be exactly as wide as
    // the screen. Otherwise the link just recorded is closed again and the load fails.
    if (l.width == DSP_SCREEN_W) return h;
    DBG_Print("%s", kSizeLine);
    DSP_ResetBmpAnime(h);
    return -1;
}

void DSP_ResetBmpAnime(int32_t link) {
    if (!LinkOk("DSP_ResetBmpAnime", link)) return;
    BmpAnimeLink& l = Links[link];
    // Unused links return quietly, which lets DSP_ResetBmpAnimeAll run over the whole table.
    if (!l.used) return;
    IMG_CloseBmpAnime(link);
    if (l.slot >= 0) DSP_ResetBmp(l.slot);
    l = BmpAnimeLink();
}

void DSP_ResetBmpAnimeAll() {
    APP_Trace("DSP_ResetBmpAnimeAll");
    for (int32_t i = 0; i < DSP_BMPANIME_LINKS; ++i) DSP_ResetBmpAnime(i);
}

void DSP_PlayBmpAnime(int32_t link, int32_t restart, int32_t loops) {
    if (!LinkOk("DSP_PlayBmpAnime", link)) return;
    // A restart rewinds and sets the playing state in one call; otherwise no rewind is requested.
    if (restart)
        IMG_RewindBmpAnime(link, IMG_ANIME_PLAYING, loops);
    else
        IMG_PlayBmpAnime(link, loops);
}

int32_t DSP_StopBmpAnime(int32_t link, int32_t rewind) {
    if (!LinkOk("DSP_StopBmpAnime", link)) return 0;
    return rewind ? IMG_RewindBmpAnime(link, IMG_ANIME_IDLE, 0) : IMG_PauseBmpAnime(link);
}

int32_t DSP_GetBmpAnimeState(int32_t link) {
    return LinkOk("DSP_GetBmpAnimeState", link) ? IMG_GetBmpAnimeState(link) : 0;
}
int32_t DSP_GetBmpAnimeLoop(int32_t link) {
    return LinkOk("DSP_GetBmpAnimeLoop", link) ? IMG_GetBmpAnimeLoop(link) : 0;
}
// Reads the size recorded at load, so an unused link gives 0 x 0. Either output pointer may be
// null.
void DSP_GetBmpAnimeSize(int32_t link, int32_t* w, int32_t* h) {
    const bool ok = LinkOk("DSP_GetBmpAnimeSize", link);
    if (w) *w = ok ? Links[link].width : 0;
    if (h) *h = ok ? Links[link].height : 0;
}
int32_t DSP_GetBmpAnimeDepth(int32_t link) {
    return LinkOk("DSP_GetBmpAnimeDepth", link) ? IMG_GetBmpAnimeDepth(link) : 0;
}
int32_t DSP_SetBmpAnimeLoop(int32_t link, int32_t loops) {
    return LinkOk("DSP_SetBmpAnimeLoop", link) ? IMG_SetBmpAnimeLoop(link, loops) : 0;
}
// The 1 means only that the link number was in range.
int32_t DSP_SetBmpAnimeParam(int32_t link, int32_t r, int32_t g, int32_t b) {
    if (!LinkOk("DSP_SetBmpAnimeParam", link)) return 0;
    IMG_SetBmpAnimeBright(link, r, g, b);
    return 1;
}

int32_t DSP_SetBmpAnimeSlot(int32_t link, int32_t slot) {
    if (!LinkOk("DSP_SetBmpAnimeSlot", link) || !SlotArgOk("DSP_SetBmpAnimeSlot", slot)) return 0;
    BmpAnimeLink& l = Links[link];
    if (!l.used) {
        DBG_Print("DSP_SetBmpAnimeSlot: link %d is not open\n", link);
        return 0;
    }
    // The old image is cleared before the new one is created, so naming the same slot again
    // rebuilds its image.
    if (l.slot != -1) DSP_ResetBmp(l.slot);
    l.slot = slot;
    if (slot == -1) {
        // Unlike at load, a width mismatch is only logged: the link stays open and the call still
        // returns 1.
        if (l.width != DSP_SCREEN_W) DBG_Print("%s", kSizeLine);
    } else {
        DSP_CreateBmp(slot, l.format, l.width, l.height);
    }
    return 1;
}

void DSP_UpdateBmpAnimeLinks(void* target, int32_t bpp, int32_t speed) {
    for (int32_t i = 0; i < DSP_BMPANIME_LINKS; ++i) {
        const BmpAnimeLink& l = Links[i];
        if (!l.used) continue;
        if (l.slot == -1) {
            int32_t w, h;
            IMG_GetBmpAnimeSize(i, &w, &h);
            // Full-width and half-width movies are painted on the target, the latter with a
            // different fourth argument. On an 800-pixel screen those are widths 800 and 400;
            // other widths are skipped.
            if (w == DSP_SCREEN_W)
                IMG_UpdateBmpAnime(i, target, bpp, 0, 0, speed);
            else if (w * 2 == DSP_SCREEN_W)
                IMG_UpdateBmpAnime(i, target, bpp, 1, 0, speed);
            continue;
        }
        BmpSlot* s = DSP_SlotRecord(l.slot);
        // The slot may have been cleared or refilled since the load, so its current record
        // decides, not the link's format. Format 2 gives (2 + 1) * 8 = 24 bits.
        if (!s || !s->used || s->format < 0 || s->format > 3) continue;
        IMG_UpdateBmpAnime(i, dsp::RecordImage(s, s->format), (s->format + 1) * 8, 0, 0, speed);
    }
}
