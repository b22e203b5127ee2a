// Drawing of one frame: composition into the screen image, the debug overlay, and the window's repaint.
#include <cstdarg>
#include <cstdio>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"

namespace host = plat::host;

namespace {

constexpr const char* kBadDepth = "画面モードが異常です";

// Debug overlay lines, 8 pixels apart from y = 8.
class Overlay {
  public:
    explicit Overlay(void* target) : target_(target) {}
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        DRW_DrawDebugString(target_, 8, y_, text, 0, CompositionDepth);
        y_ += 8;
    }
    // 16 rows of 16 values: the row number, then values 16 * row .. 16 * row + 15.
    void Table16(const int32_t* values, bool hex) {
        for (int row = 0; row < 16; ++row) {
            const int32_t* v = values + row * 16;
            if (hex)
                Line("%x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x",
                     row, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                     v[13], v[14], v[15]);
            else
                Line("%02d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d", row, v[0], v[1],
                     v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                     v[15]);
        }
    }

  private:
    void* target_;
    int32_t y_ = 8;
};

constexpr const char* kHeader16 = "    00  01  02  03  04  05  06  07  08  09  10  11  12  13  14  15";

void DrawOverlay(void* target) {
    const DebugConfigT& d = DebugConfig;
    Overlay o(target);
    o.Line("DEBUG MODE!");
    o.Line("SDT FILE : %s", LNG_LoadedFileName());
    if (d.fps_view)
        o.Line("%-3d:%-3d", static_cast<int>(FrameClock.shown_draw),
               static_cast<int>(FrameClock.shown_update));
    if (d.game_flag_view) {
        int32_t flags[256];
        for (int i = 0; i < 256; ++i) flags[i] = SYS_GetGameFlag(i);
        o.Line("*GAME FLAG");
        o.Line("%s", kHeader16);
        o.Table16(flags, false);
    }
    if (d.chip_pos_view) o.Line("x=%-3d y=%-3d", static_cast<int>(ChipBackX), static_cast<int>(ChipBackY));
    if (d.value_view == 1 || d.value_view == 2) {
        const int32_t* v = d.value;
        for (int row = 0; row < 4; ++row) {
            const int i = row * 4;
            if (d.value_view == 1)
                o.Line("(%2d:%08x) (%2d:%08x) (%2d:%08x) (%2d:%08x)", i, v[i], i + 1, v[i + 1], i + 2,
                       v[i + 2], i + 3, v[i + 3]);
            else
                o.Line("(%2d:%d) (%2d:%d) (%2d:%d) (%2d:%d)", i, v[i], i + 1, v[i + 1], i + 2, v[i + 2],
                       i + 3, v[i + 3]);
        }
    }
    if (d.flag_view) {
        o.Line("*FLAG");
        if (d.flag_view == 1) {
            o.Line("%s", kHeader16);
            o.Table16(ScriptFlags, false);
        } else if (d.flag_view == 2) {
            o.Line("   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
            o.Table16(ScriptFlags, true);
        }
    }
    if (d.reg_view) {
        o.Line("*REGISTER");
        const int32_t* r = LNG_BoundRegisters();
        if (d.reg_view == 1) {
            o.Line("    00  01  02  03  04  05  06  07  08  09");
            for (int row = 0; row < 5; ++row) {
                const int32_t* v = r + row * 10;
                o.Line("%02d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d", row, v[0], v[1], v[2], v[3], v[4],
                       v[5], v[6], v[7], v[8], v[9]);
            }
        } else if (d.reg_view == 2) {
            o.Line("   0  1  2  3  4  5  6  7  8  9");
            for (int row = 0; row < 5; ++row) {
                const int32_t* v = r + row * 10;
                o.Line("%x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x", row, v[0], v[1], v[2], v[3],
                       v[4], v[5], v[6], v[7], v[8], v[9]);
            }
        }
    }
    if (d.text_view) {
        // The stored slots are references from another run and are emptied on loading; nothing fills them, so
        // each slot shows as empty.
        for (int i = 0; i < 4; ++i) o.Line("s%d:NULL", i);
    }
}

// The image record of a depth: 8 the window-side palette image, 16/24/32 the screen images.
void* ImageOfDepth(int32_t depth) {
    switch (depth) {
    case 8:
        return &ScreenImageB;
    case 16:
        return &ScreenImageH;
    case 24:
        return &ScreenImageF;
    case 32:
        return &ScreenImageT;
    default:
        return nullptr;
    }
}

bool g_drawnOnce = false; // the first composed frame was traced

} // namespace

void APP_ResetFrameDrawForTests() {
    g_drawnOnce = false;
}

void APP_PresentFrame() {
    bool badDepth = false;
    if (WindowDepth == 8 && WindowDepth != CompositionDepth) {
        switch (CompositionDepth) {
        case 16:
            if (APP_DrawFrame(&ScreenImageH)) DRW_ChangeBMP_H2B(&ScreenImageB, &ScreenImageH);
            break;
        case 24:
            if (APP_DrawFrame(&ScreenImageF)) DRW_ChangeBMP_F2B(&ScreenImageB, &ScreenImageF);
            break;
        case 32:
            if (APP_DrawFrame(&ScreenImageT)) DRW_ChangeBMP_T2B(&ScreenImageB, &ScreenImageT);
            break;
        default:
            badDepth = true;
            break;
        }
    } else if (void* image = ImageOfDepth(CompositionDepth)) {
        APP_DrawFrame(image);
    } else {
        badDepth = true;
    }
    // A bad depth would raise its box every frame: show it once, then only print it until it clears.
    if (badDepth)
        DBG_WarningOnce(0, "%s", kBadDepth);
    else
        DBG_WarningOnceClear("%s", kBadDepth);
    host::Send(MainWindow, host::Msg::Paint);
    if (!g_drawnOnce && UpdateState == 1) {
        g_drawnOnce = true;
        APP_Trace("APP_FirstFrame"); // the first composed frame is in the window
    }
}

int32_t APP_DrawFrame(void* target) {
    if (UpdateState != 1) return 0;
    DSP_RenderFrame(target, CompositionDepth, Play.fast_key, 0, MES_IsSkipping() ? 10 : 1);
    if (DebugConfig.debug) DrawOverlay(target);
    return 1;
}
