// Animation control: 256 controls, the clock and script machine with its look-ahead, and the drawing of
// patterns and parts (with the cross-fade toward the next pattern) through the blitter table.
#include "engine/display/manager/dsp_anime.h"

#include <algorithm>
#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/shell/services/dbg.h"

namespace {

// Keeps a fixed table of animation states and turns their scripts into drawn parts. Once a frame
// DSP_UpdateAnimeAll credits time to the playing controls, and DSP_StepAnime spends it by moving
// tick and position through the script. DSP_DrawAnime then reads the op at that position and draws
// its pattern part by part, ending in Blit. When param is nonzero, the update also stores the
// position found by DSP_PeekAnime, which the part drawing fades toward. LevelSetting and Interlace
// are shared by all controls, so both must be set before the drawing that should use them.
AnimeControl Controls[DSP_ANIME_CONTROLS];
// At 0, DSP_DrawAnimePart replaces the part key -2 with -4; other values leave keys alone.
int32_t LevelSetting = 1;
// Stored by the frame update and handed on by Blit for 24-bit targets; other depths get 0.
int32_t Interlace = 0;

constexpr const char* kIndexLine = "スプライト制御バッファの指定に誤りがあります%s[%d]\n";
constexpr const char* kFreeLine = "存在しないスプライト制御バッファが指定されました%s[%d]\n";
// Text for the %s in the two lines above, indexed by operation number. Entry 0 is empty, so
// operation 0 prints just the control index.
const char* const kNumbers[12] = {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};

// The control for control operation `no`, or null after its line.
AnimeControl* Ctl(int32_t control, int32_t no) {
    // GraphicControl gives -1 for a graphic without a control, so the per-graphic calls end up in
    // this line too.
    if (control < 0 || control >= DSP_ANIME_CONTROLS) {
        DBG_Print(kIndexLine, kNumbers[no], control);
        return nullptr;
    }
    if (!Controls[control].used) {
        DBG_Print(kFreeLine, kNumbers[no], control);
        return nullptr;
    }
    return &Controls[control];
}

// Folds "no such area" and "area not loaded" into one null, so callers need a single test before
// reading patterns or animations.
const AnimeStruct* LoadedArea(int32_t area) {
    const AnimeStruct* a = DSP_AnimeStructRecord(area);
    return a && a->loaded ? a : nullptr;
}

// Prints the reason itself, so callers just return their failure value. The number text goes into
// the animation line alone.
bool AreaAndAnimationOk(int32_t area, int32_t animation, const char* number) {
    const AnimeStruct* a = LoadedArea(area);
    if (!a) {
        DBG_Print("存在しないスプライト領域が指定されました[%d]\n", area);
        return false;
    }
    if (animation < 0 || animation >= int32_t(a->animations.size())) {
        DBG_Print("指定されたスプライトパターンは存在しません%s[%d]\n", number, animation);
        return false;
    }
    return true;
}

// The control's animation when its area is loaded and the animation exists (an area may have been reset
// or reloaded smaller under it).
const AnimeSeq* SeqOf(const AnimeControl& c) {
    const AnimeStruct* a = LoadedArea(c.area);
    if (!a || c.animation < 0 || c.animation >= int32_t(a->animations.size())) return nullptr;
    return &a->animations[size_t(c.animation)];
}

// The op at a position: outside the script, or with an unknown code, it reads as the end.
AnimeOp OpAt(const AnimeOp* ops, int32_t count, int32_t position) {
    // The range test comes first so that ops is not read outside the script; this also lets
    // callers ask for position + 1 without a check of their own.
    if (position < 0 || position >= count || ops[position].op > DSP_ANIME_LOOP_END) return AnimeOp{};
    return ops[position];
}

// A graphic stores its control index plus one, so 0 means none: a stored 5 is control 4, and 0
// becomes -1, which Ctl rejects.
int32_t GraphicControl(int32_t graphic) {
    const DspGraphic* g = DSP_GraphicRecord(graphic);
    return g ? g->anime - 1 : -1;
}

// Loop end: leave, or go back to just after the nearest loop begin above.
void LoopEnd(const AnimeOp* ops, int32_t count, int32_t* position, uint8_t* depth, uint8_t* counters,
             bool leave) {
    // Needs *depth to be at least 1, which both callers test first. The counter reads 0 for an
    // endless loop, 1 for the last pass, and higher while passes remain.
    uint8_t& k = counters[*depth - 1];
    if (!leave && k != 1) {
        // An endless loop's 0 must not be decremented, or it would wrap to 255 and become a
        // counted loop.
        if (k > 1) --k;
        // The jump lands after the begin op, not on it; running the begin again would push another
        // level and restart the count. The min keeps the scan inside the script when position lies
        // beyond its end.
        for (int32_t p = std::min(*position, count) - 1; p >= 0; --p)
            if (OpAt(ops, count, p).op == DSP_ANIME_LOOP) {
                *position = p + 1;
                return;
            }
    }
    // Reached on a forced leave, on the last pass, or when no begin was found above: the level is
    // popped and the walk moves on past the loop end.
    k = 0;
    --*depth;
    ++*position;
}

// Opens a level with its pass counter. An arg of 3 stores 4, which LoopEnd takes to 3, 2 and 1
// with a jump back each time and then leaves, so the body runs four times. An arg of 0 stores 0,
// the endless loop.
void LoopBegin(const AnimeOp& op, int32_t* position, uint8_t* depth, uint8_t* counters) {
    // With 16 levels open the begin is stepped over without being recorded, which keeps the write
    // inside counters.
    if (*depth < DSP_ANIME_LOOP_DEPTH) {
        counters[*depth] = op.arg == 0 ? 0 : uint8_t(op.arg + 1);
        ++*depth;
    }
    ++*position;
}

// The blitter for a target depth and source format, plain or scaled (DSP_CHOICE_NONE for other pairs).
int32_t PartBlit(int32_t bpp, int32_t format, bool scaled) {
    // Packs the pair into one switch value. The packing is unambiguous as long as format numbers
    // stay within 0 to 3.
    switch (bpp * 4 + format) {
    case 16 * 4 + IMG_FORMAT_B:
        return scaled ? DSP_BLIT_ZOOM_HB : DSP_BLIT_HB;
    case 16 * 4 + IMG_FORMAT_H:
        return scaled ? DSP_BLIT_ZOOM_HH : DSP_BLIT_HH;
    case 24 * 4 + IMG_FORMAT_B:
        return scaled ? DSP_BLIT_ZOOM_FB : DSP_BLIT_FB;
    case 24 * 4 + IMG_FORMAT_F:
        return scaled ? DSP_BLIT_ZOOM_FF : DSP_BLIT_FF;
    case 24 * 4 + IMG_FORMAT_T:
        return scaled ? DSP_BLIT_ZOOM_FT : DSP_BLIT_FT;
    case 32 * 4 + IMG_FORMAT_B:
        return scaled ? DSP_BLIT_ZOOM_TB : DSP_BLIT_TB;
    case 32 * 4 + IMG_FORMAT_T:
        return scaled ? DSP_BLIT_ZOOM_TT : DSP_BLIT_TT;
    default:
        return DSP_CHOICE_NONE;
    }
}

// The sprite image of a part, or null when its number is outside the area's list or its image failed.
BmpSlot* PartImage(const AnimeStruct& a, const AnimePart& q) {
    // The area's own count and the array's capacity are both tested, so images is indexed below
    // the smaller of the two.
    if (q.image >= a.imageCount || q.image >= DSP_SPRITE_AREA_IMAGES) return nullptr;
    BmpSlot* s = DSP_SpriteImageRecord(a.images[q.image]);
    return s && s->used ? s : nullptr;
}

// Applies two brightness levels in turn, with 128 as neutral: lower values scale toward 0, higher
// ones move toward 255. For v 100, l 192 and L 64, the first step gives 77 + 100 = 177 and the
// second 177 * 64 / 128 = 88.
int32_t Bright(int32_t v, int32_t l, int32_t L) {
    const int32_t a = l > 128 ? (((255 - v) * (l - 128)) >> 7) + v : (v * l) >> 7;
    return L > 128 ? a + (255 - a) * (L - 128) / 128 : a * L / 128;
}

// Merges the blend settings of pattern, part and draw request into one word: mode in the low 16
// bits, low level in bits 16 to 23, high level in bits 24 to 31. A request of 0 leaves the choice
// to the pattern, and a pattern mode of 0 leaves it to the part.
uint32_t ModeWord(const AnimePattern& p, const AnimePart& q, uint32_t d) {
    uint32_t mode, lo, hi;
    const bool same = q.mode == p.mode;
    if (d == 0) {
        if (p.mode == 0) {
            mode = q.mode;
            lo = q.levelLo;
            hi = q.levelHi;
        } else if (same) {
            mode = p.mode;
            // Equal modes multiply their levels as fractions of 256, so 128 and 128 give 64.
            lo = (uint32_t(p.levelLo) * q.levelLo) >> 8;
            hi = (uint32_t(p.levelHi) * q.levelHi) >> 8;
        } else {
            mode = p.mode;
            lo = p.levelLo;
            hi = p.levelHi;
        }
    } else if ((d & 0xFFFF) == p.mode) {
        // The request names the pattern's mode, so its levels scale the pattern's instead of
        // replacing them. The part's levels join in when its mode matches too; three factors then
        // need a shift of 16.
        const uint32_t dLo = (d >> 16) & 0xFF, dHi = d >> 24;
        mode = p.mode;
        if (same) {
            lo = (uint32_t(p.levelLo) * q.levelLo * dLo) >> 16;
            hi = (uint32_t(p.levelHi) * q.levelHi * dHi) >> 16;
        } else {
            lo = (uint32_t(p.levelLo) * dLo) >> 8;
            hi = (uint32_t(p.levelHi) * dHi) >> 8;
        }
    } else {
        // A request with a different mode wins whole, and the levels of pattern and part are
        // ignored.
        return d;
    }
    return mode | (lo & 0xFF) << 16 | (hi & 0xFF) << 24;
}

// Multiplies in 64 bits before dividing. The division truncates toward zero, so -15 at 50 percent
// becomes -7.
int64_t Zoomed(int64_t v, int32_t percent) {
    return v * percent / 100;
}

bool FitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Draws the source rectangle of q into a w by h box. The scaled blitter is chosen when that box
// differs from the part's own size, so during a cross-fade a next part of another size is
// stretched to the current part's box.
void Blit(void* target, int32_t bpp, int32_t x, int32_t y, int32_t w, int32_t h, BmpSlot* src,
          const AnimePart& q, int32_t r, int32_t g, int32_t b, int32_t key, const ClipBox* clip,
          uint32_t mode, uint32_t flags) {
    const bool scaled = w != q.w || h != q.h;
    const int32_t which = PartBlit(bpp, src->format, scaled);
    // A negative choice means that no blitter fits this target and source, and nothing is drawn.
    if (which < 0) return;
    // bpp / 8 - 1 turns 16, 24 and 32 into 1, 2 and 3. A null clip stands for the whole screen.
    const DrawParam p =
        DRW_MakeParam(bpp / 8 - 1, dsp::TargetRef(target, bpp), x, y, w, h, src->format,
                      dsp::SlotImageRef(src, src->format), q.sx, q.sy, q.w, q.h, 0, ImageRef(), 0, 0, 0, 0, r,
                      g, b, key, clip ? DrawClip::Of(*clip) : DrawClip::OfScreen(), mode, 0, 0, flags);
    DSP_CallBlit(which, p, bpp == 24 ? Interlace : 0);
}

} // namespace

// Prints nothing and also returns free records, so callers must test used themselves.
AnimeControl* DSP_AnimeControlRecord(int32_t control) {
    return control >= 0 && control < DSP_ANIME_CONTROLS ? &Controls[control] : nullptr;
}

// ---- controls ---------------------------------------------------------------------------------------

int32_t DSP_CreateAnimeControl(int32_t area, int32_t animation, int32_t playing, int32_t loop, int32_t repeat,
                               int32_t param) {
    // Takes the lowest free index, so a freed index is soon handed out again and a caller must
    // drop its copy after freeing.
    int32_t c = 0;
    while (c < DSP_ANIME_CONTROLS && Controls[c].used) ++c;
    if (c == DSP_ANIME_CONTROLS) {
        DBG_Print("スプライトの表示数が飽和しました[max=%d]", DSP_ANIME_CONTROLS);
        return -1;
    }
    if (!AreaAndAnimationOk(area, animation, "")) return -1;
    AnimeControl& k = Controls[c];
    // Starting from a default record puts tick, position, time, loop depth and pending requests at
    // 0 before the arguments are stored.
    k = AnimeControl();
    k.used = 1;
    k.area = uint8_t(area);
    k.animation = animation;
    k.playing = playing;
    k.loop = loop;
    k.repeat = repeat;
    k.param = param;
    k.speed = 100;
    return c;
}

void DSP_FreeAnimeControl(int32_t control) {
    if (AnimeControl* k = DSP_AnimeControlRecord(control)) *k = AnimeControl();
}

// Also puts the two shared settings back to their starting values.
void DSP_FreeAnimeControlAll() {
    for (AnimeControl& k : Controls) k = AnimeControl();
    LevelSetting = 1;
    Interlace = 0;
}

int32_t DSP_SetAnimeSpeed(int32_t control, int32_t speed) {
    AnimeControl* k = Ctl(control, 0);
    // A speed of 0 is accepted and stored; the control then gets no new time credit.
    if (!k || speed < 0) return 0;
    k->speed = speed;
    return speed;
}

int32_t DSP_SetAnimeControl(int32_t control, int32_t area, int32_t animation, int32_t playing, int32_t loop,
                            int32_t repeat, int32_t param) {
    AnimeControl* k = Ctl(control, 0);
    if (!k || !AreaAndAnimationOk(area, animation, "")) return 0;
    // Naming the area and animation already running keeps tick, position and loop state, so
    // repeated calls do not restart it. A change of either wipes the record and starts from the
    // top.
    if (k->area != area || k->animation != animation) {
        *k = AnimeControl();
        k->used = 1;
    }
    k->area = uint8_t(area);
    k->animation = animation;
    k->playing = playing;
    k->loop = loop;
    k->repeat = repeat;
    k->param = param;
    // The speed returns to 100 even when the animation goes on, so a custom speed must be set
    // again after this call.
    k->speed = 100;
    return 1;
}

int32_t DSP_ChangeAnime(int32_t control, int32_t animation) {
    AnimeControl* k = Ctl(control, 1);
    if (!k) return 0;
    const AnimeStruct* a = LoadedArea(k->area);
    if (!a || animation < 0 || animation >= int32_t(a->animations.size())) {
        DBG_Print("指定されたスプライトパターンは存在しません1[%d]\n", animation);
        return 0;
    }
    // Asking for the current animation succeeds without restarting it.
    if (animation == k->animation) return 1;
    k->animation = animation;
    // Only the script state is cleared. Speed, param, loop, repeat, playing and an unread event
    // carry over to the new animation.
    k->time = k->next = k->tick = k->position = 0;
    k->endState = k->breakRequest = k->depth = 0;
    std::memset(k->counters, 0, sizeof k->counters);
    return 1;
}

// A nonzero param turns on the look-ahead in DSP_UpdateAnimeAll and with it the cross-fade in
// DSP_DrawAnimePart.
int32_t DSP_SetAnimeParam(int32_t control, int32_t param) {
    AnimeControl* k = Ctl(control, 2);
    if (!k) return 0;
    k->param = param;
    return 1;
}
// A repeat of 0 plays without end, 1 stops at the next script end, and 3 gives three plays in
// total. A nonzero loop keeps a stopped animation drawn.
int32_t DSP_SetAnimeLoop(int32_t control, int32_t loop, int32_t repeat) {
    AnimeControl* k = Ctl(control, 3);
    if (!k) return 0;
    k->loop = loop;
    k->repeat = repeat;
    return 1;
}
// Only leaves a mark; DSP_StepAnime acts on it at the next loop end it meets inside an open loop.
int32_t DSP_BreakAnimeLoop(int32_t control) {
    AnimeControl* k = Ctl(control, 4);
    if (!k) return 0;
    k->breakRequest = 1;
    return 1;
}
// Does not stop anything. DSP_StepAnime raises the state to 2 on the last tick of a shown pattern
// that stands directly before a loop end, and the caller polls for that.
int32_t DSP_RequestAnimeEnd(int32_t control) {
    AnimeControl* k = Ctl(control, 5);
    if (!k) return 0;
    k->endState = 1;
    return 1;
}
int32_t DSP_GetAnimeEndState(int32_t control) {
    AnimeControl* k = Ctl(control, 6);
    return k ? k->endState : 0;
}
// Points into the control table, so the contents change with the next drawing and are reset when
// the control is freed.
ClipBox* DSP_GetAnimeRect(int32_t control) {
    AnimeControl* k = Ctl(control, 7);
    return k ? &k->rect : nullptr;
}
int32_t DSP_FinishAnime(int32_t control) {
    AnimeControl* k = Ctl(control, 8);
    if (!k) return 0;
    // Turns endless play into a last pass; a count already running is left as it is.
    if (k->repeat == 0) k->repeat = 1;
    return 1;
}
int32_t DSP_IsAnimePlaying(int32_t control) {
    AnimeControl* k = Ctl(control, 9);
    return k ? k->playing : 0;
}
// Touches neither position nor time, so a paused animation resumes where it stood.
int32_t DSP_SetAnimePlaying(int32_t control, int32_t playing) {
    AnimeControl* k = Ctl(control, 10);
    if (!k) return 0;
    k->playing = playing;
    return 1;
}
int32_t DSP_PopAnimeEvent(int32_t control) {
    AnimeControl* k = Ctl(control, 11);
    if (!k) return 0;
    // Reading clears the event, so it is delivered once. 0 means none, and an event not read in
    // time is overwritten by the next.
    const int32_t e = k->event;
    k->event = 0;
    return e;
}

int32_t DSP_SetGraphicAnime(int32_t graphic, int32_t area, int32_t animation, int32_t loop, int32_t repeat,
                            int32_t param) {
    return DSP_SetAnimeControl(GraphicControl(graphic), area, animation, 1, loop, repeat, param);
}
int32_t DSP_ChangeGraphicAnime(int32_t graphic, int32_t animation) {
    return DSP_ChangeAnime(GraphicControl(graphic), animation);
}
int32_t DSP_SetGraphicAnimeParam(int32_t graphic, int32_t param) {
    return DSP_SetAnimeParam(GraphicControl(graphic), param);
}
int32_t DSP_SetGraphicAnimeLoop(int32_t graphic, int32_t loop, int32_t repeat) {
    return DSP_SetAnimeLoop(GraphicControl(graphic), loop, repeat);
}
int32_t DSP_BreakGraphicAnimeLoop(int32_t graphic) {
    return DSP_BreakAnimeLoop(GraphicControl(graphic));
}
int32_t DSP_RequestGraphicAnimeEnd(int32_t graphic) {
    return DSP_RequestAnimeEnd(GraphicControl(graphic));
}
int32_t DSP_GetGraphicAnimeEndState(int32_t graphic) {
    return DSP_GetAnimeEndState(GraphicControl(graphic));
}
ClipBox* DSP_GetGraphicAnimeRect(int32_t graphic) {
    const DspGraphic* g = DSP_GraphicRecord(graphic);
    // An unused graphic gives null without a debug line; a used one without a control still
    // reaches the index line.
    if (!g || !g->used) return nullptr;
    return DSP_GetAnimeRect(g->anime - 1);
}
int32_t DSP_FinishGraphicAnime(int32_t graphic) {
    return DSP_FinishAnime(GraphicControl(graphic));
}
int32_t DSP_PopGraphicAnimeEvent(int32_t graphic) {
    return DSP_PopAnimeEvent(GraphicControl(graphic));
}

// ---- clock and script -------------------------------------------------------------------------------

void DSP_SetAnimeLevel(int32_t level) {
    LevelSetting = level;
}

void DSP_UpdateAnimeAll(int32_t fps, int32_t interlace) {
    // Kept for the blits that follow, since the drawing calls do not receive it.
    Interlace = interlace;
    for (int32_t c = 0; c < DSP_ANIME_CONTROLS; ++c) {
        AnimeControl& k = Controls[c];
        if (!k.used || !k.playing) continue;
        const AnimeSeq* seq = SeqOf(k);
        // The area may have gone away under the control; its state is kept and it is skipped for
        // this frame.
        if (!seq) continue;
        if (seq->active != 0 && fps > 0) {
            // One tick costs 100. A rate of 60 at speed 100 earns 100 per frame at 60 fps and 200
            // at 30 fps. The fps test above also guards this division.
            const int64_t credit = int64_t(LoadedArea(k.area)->tickRate) * k.speed / fps;
            // The sum is formed in 64 bits and capped at 65536 ticks' worth, which equals the
            // number of ops a single step may evaluate.
            k.time = int32_t(std::clamp<int64_t>(int64_t(k.time) + credit, INT32_MIN, DSP_ANIME_TIME_CAP));
        }
        const int32_t count = int32_t(seq->ops.size());
        DSP_StepAnime(seq->ops.data(), count, &k.tick, &k.position, &k.time, &k.depth, k.counters, c);
        if (k.param != 0) {
            // Runs after the step so that the look-ahead starts from the position about to be
            // drawn. On failure the previous next is kept.
            const int32_t next =
                DSP_PeekAnime(seq->ops.data(), count, k.tick, k.position, k.depth, k.counters);
            if (next >= 0)
                k.next = next;
            else
                DBG_Print("DSP_PeekAnime: control %d ran %d ops without reaching a shown pattern\n", c,
                          DSP_ANIME_OP_BOUND);
            // The look-ahead wraps to the start at every script end without regard to repeat, so
            // next can name a pattern that a counted animation will not reach; the line says this
            // is meant for endless loops.
            if (k.repeat != 0) DBG_Print("%s", "無限ﾙｰﾌﾟ専用なりよ\n");
        }
    }
}

void DSP_StepAnime(const AnimeOp* ops, int32_t count, int32_t* tick, int32_t* position, int32_t* time,
                   uint8_t* depth, uint8_t* counters, int32_t control) {
    AnimeControl* k = DSP_AnimeControlRecord(control);
    if (!k || !ops) return;
    // Time may go below zero: with 50 left one more tick is shown and -50 remains, which the next
    // credit pays off.
    for (int32_t n = 0; *time > 0; ++n) {
        // A script whose ops use no time would otherwise spin forever. Dropping the time keeps the
        // backlog from carrying into the next frame.
        if (n == DSP_ANIME_OP_BOUND) {
            *time = 0;
            DBG_Print("DSP_StepAnime: control %d ran %d ops without using its time\n", control,
                      DSP_ANIME_OP_BOUND);
            return;
        }
        const AnimeOp op = OpAt(ops, count, *position);
        switch (op.op) {
        case DSP_ANIME_END:
            // An end at position 0 is an empty script; charging a tick for it lets the walk
            // finish.
            if (*position == 0) *time -= 100;
            if (k->repeat == 0) {
                *position = 0;
            } else if (k->repeat == 1) {
                // The last play is over. With loop set the walk returns to the last shown pattern
                // above the end and spends its remaining time there, so drawing has a pattern to
                // hold; otherwise the time is dropped.
                k->playing = 0;
                int32_t p = std::min(*position, count) - 1;
                while (p >= 0 && OpAt(ops, count, p).op != DSP_ANIME_SHOW) --p;
                if (k->loop && p >= 0) {
                    *position = p;
                    *tick = 0;
                } else {
                    *time = 0;
                }
            } else {
                --k->repeat;
                *position = 0;
            }
            break;
        case DSP_ANIME_SHOW:
            // With ticks 3, the values 1, 2 and 3 each cost 100; the fourth increment passes the
            // limit and moves on free of charge. An op with 0 ticks is therefore passed at once.
            if (++*tick > op.ticks) {
                ++*position;
                *tick = 0;
                break;
            }
            // Raised on the first tick only, so a pattern held for many ticks reports its event
            // once per showing.
            if (*tick == 1 && op.event != 0) k->event = op.event;
            if (k->endState == 1 && *tick + 1 > op.ticks &&
                OpAt(ops, count, *position + 1).op == DSP_ANIME_LOOP_END)
                k->endState = 2;
            *time -= 100;
            break;
        case DSP_ANIME_LOOP:
            LoopBegin(op, position, depth, counters);
            break;
        default: // loop end
            // A loop end with no open level is stepped over; LoopEnd would index counters at -1.
            if (*depth == 0) {
                ++*position;
            } else if (k->breakRequest) {
                // Cleared before leaving, so one request ends one loop and not the enclosing ones
                // too.
                k->breakRequest = 0;
                LoopEnd(ops, count, position, depth, counters, true);
            } else {
                LoopEnd(ops, count, position, depth, counters, false);
            }
            break;
        }
    }
}

// Works on value copies of tick, position and depth and on a local copy of the counters, so
// looking ahead does not disturb the running script.
int32_t DSP_PeekAnime(const AnimeOp* ops, int32_t count, int32_t tick, int32_t position, uint8_t depth,
                      const uint8_t* countersIn) {
    if (!ops) return -1;
    uint8_t counters[DSP_ANIME_LOOP_DEPTH];
    std::memcpy(counters, countersIn, sizeof counters);
    for (int32_t n = 0; n < DSP_ANIME_OP_BOUND; ++n) {
        const AnimeOp op = OpAt(ops, count, position);
        switch (op.op) {
        case DSP_ANIME_END:
            // An end at position 0 means there is nothing to show, and going back to the start
            // would only repeat it.
            if (position == 0) return 0;
            position = 0;
            break;
        case DSP_ANIME_SHOW:
            // A tick of 0 means this pattern has not started yet, which makes it the next one. The
            // current pattern has a tick above 0 and is first run out below, one pass per
            // remaining tick.
            if (tick == 0) return position;
            if (++tick > op.ticks) {
                ++position;
                tick = 0;
            }
            break;
        case DSP_ANIME_LOOP:
            LoopBegin(op, &position, &depth, counters);
            break;
        default:
            if (depth == 0)
                ++position;
            else
                LoopEnd(ops, count, &position, &depth, counters, false);
            break;
        }
    }
    return -1;
}

// ---- drawing ----------------------------------------------------------------------------------------

int32_t DSP_DrawAnime(void* target, int32_t bpp, int32_t control, int32_t x, int32_t y, int32_t r, int32_t g,
                      int32_t b, const ClipBox* clip, int32_t mode, int32_t flags, int32_t) {
    AnimeControl* k = DSP_AnimeControlRecord(control);
    if (!k || !k->used) {
        DBG_Print("AnimeControlに登録されていません[%d]\n", control);
        return 0;
    }
    const AnimeStruct* a = LoadedArea(k->area);
    if (!a) {
        DBG_Print("AnimeStructに登録されていません[%d]\n", k->area);
        return 0;
    }
    // A stopped animation is still drawn when loop is set, using the position where the step left
    // it.
    if ((!k->playing && !k->loop) || a->patterns.empty() || a->animations.empty()) return 0;
    const AnimeSeq* seq = SeqOf(*k);
    if (!seq) return 0;
    const AnimeOp op = OpAt(seq->ops.data(), int32_t(seq->ops.size()), k->position);
    DSP_DrawAnimePattern(target, bpp, control, op.arg, x, y, r, g, b, clip, mode, flags);
    // 1 says that the script position was handled; the pattern call may still have drawn nothing,
    // for instance for an invisible pattern.
    return 1;
}

void DSP_DrawAnimePattern(void* target, int32_t bpp, int32_t control, int32_t pattern, int32_t x, int32_t y,
                          int32_t r, int32_t g, int32_t b, const ClipBox* clip, int32_t mode, int32_t flags) {
    AnimeControl* k = DSP_AnimeControlRecord(control);
    if (!k || !k->used) return;
    const AnimeStruct* a = LoadedArea(k->area);
    if (!a || pattern < 0 || pattern >= int32_t(a->patterns.size())) return;
    const AnimePattern& p = a->patterns[size_t(pattern)];
    if (!p.visible) return;
    // Starts inside out, with left and top at the screen size and right and bottom at 0, so that
    // the min and max of the parts can shape it. An invisible pattern returns before this and
    // keeps the old rectangle.
    k->rect = {ScreenSpanWidth, ScreenSpanHeight, 0, 0};
    for (int32_t i = 0; i < int32_t(p.parts.size()); ++i)
        DSP_DrawAnimePart(target, bpp, control, pattern, i, x, y, r, g, b, clip, mode, flags);
}

void DSP_DrawAnimePart(void* target, int32_t bpp, int32_t control, int32_t pattern, int32_t part, int32_t rx,
                       int32_t ry, int32_t rr, int32_t rg, int32_t rb, const ClipBox* clip, int32_t mode,
                       int32_t rflags) {
    AnimeControl* k = DSP_AnimeControlRecord(control);
    if (!k || !k->used) return;
    const AnimeStruct* a = LoadedArea(k->area);
    if (!a || pattern < 0 || pattern >= int32_t(a->patterns.size())) return;
    const AnimePattern& p = a->patterns[size_t(pattern)];
    if (part < 0 || part >= int32_t(p.parts.size())) return;
    const AnimePart& q = p.parts[size_t(part)];
    BmpSlot* src = PartImage(*a, q);
    // A hidden part or one without an image neither draws nor widens the rectangle.
    if (!q.visible || !src) return;
    const int32_t key = (q.key == -2 && LevelSetting == 0) ? -4 : q.key;
    const int32_t r = Bright(q.r, p.r, rr), g = Bright(q.g, p.g, rg), b = Bright(q.b, p.b, rb);
    const uint32_t word = ModeWord(p, q, uint32_t(mode));
    // Combined by exclusive or, so flips from two sources cancel each other.
    const uint32_t flags = uint32_t(rflags) ^ p.flags ^ q.flags;

    // 64-bit values carry the flips, zooms and offset, so the range test further down sees the
    // true results.
    int64_t x = q.x, y = q.y, w = q.w, h = q.h;
    // Mirrors the part's box about the pattern origin: x 10 with width 30 becomes -40, covering
    // -40 to -10. A second flip from the request brings it back to 10. The part's own flip is not
    // applied here, so it does not move the box.
    if (p.flags & DRW_FLIP_X) x = -x - w;
    if (uint32_t(rflags) & DRW_FLIP_X) x = -x - w;
    if (p.flags & DRW_FLIP_Y) y = -y - h;
    if (uint32_t(rflags) & DRW_FLIP_Y) y = -y - h;
    // The part's zoom changes its size alone; its offset from the origin stays.
    if (q.zoomOn && q.zoom != 100) {
        w = Zoomed(w, q.zoom);
        h = Zoomed(h, q.zoom);
    }
    // The pattern's zoom scales offsets as well, so the parts keep their arrangement: x 10 and
    // width 30 at 200 percent become 20 and 60.
    if (p.zoomOn && p.zoom != 100) {
        w = Zoomed(w, p.zoom);
        h = Zoomed(h, p.zoom);
        x = Zoomed(x, p.zoom);
        y = Zoomed(y, p.zoom);
    }
    // Added last, so the requested position is neither mirrored nor zoomed.
    x += rx;
    y += ry;
    if (!FitsInt32(x) || !FitsInt32(y) || !FitsInt32(w) || !FitsInt32(h) || !FitsInt32(x + w) ||
        !FitsInt32(y + h))
        return;
    const int32_t X = int32_t(x), Y = int32_t(y), W = int32_t(w), H = int32_t(h);
    k->rect.left = std::min(k->rect.left, X);
    k->rect.top = std::min(k->rect.top, Y);
    k->rect.right = std::max(k->rect.right, X + W);
    k->rect.bottom = std::max(k->rect.bottom, Y + H);

    // The cross-fade toward the first part of the next shown pattern.
    const AnimeSeq* seq = SeqOf(*k);
    // The fade is limited to unscaled parts with param set, blend mode 0 and a red level of
    // exactly 128; anything else takes the plain blit at the end.
    if (W == q.w && H == q.h && k->param != 0 && seq && (word & 0xFFFF) == 0 && r == 128) {
        const int32_t count = int32_t(seq->ops.size());
        const AnimeOp cur = OpAt(seq->ops.data(), count, k->position);
        const AnimeOp nxt = OpAt(seq->ops.data(), count, k->next);
        const AnimePart* nq = nullptr;
        BmpSlot* nsrc = nullptr;
        // ticks must be above 0 because it divides the progress below.
        if (cur.op == DSP_ANIME_SHOW && cur.ticks > 0 && nxt.op == DSP_ANIME_SHOW &&
            nxt.arg < a->patterns.size() && !a->patterns[nxt.arg].parts.empty()) {
            nq = &a->patterns[nxt.arg].parts[0];
            nsrc = PartImage(*a, *nq);
        }
        if (nsrc) {
            // Progress out of 256: tick 2 of 8 gives 64.
            const int32_t f = std::clamp(int32_t(int64_t(k->tick) * 256 / cur.ticks), 0, 256);
            // For these formats the current part is drawn unchanged and the next one goes over it,
            // with f placed from bit 16 of the mode word.
            if (src->format != IMG_FORMAT_B) {
                Blit(target, bpp, X, Y, W, H, src, q, r, g, b, key, clip, word, flags);
                Blit(target, bpp, X, Y, W, H, nsrc, *nq, r, g, b, key, clip, 11u | uint32_t(f) << 16, flags);
            } else {
                // Here the colour levels are split between the two pictures: with r 128 and f 64
                // the current part gets 96 and the next one 32, which add up to 128 again.
                Blit(target, bpp, X, Y, W, H, src, q, r - r * f / 256, g - g * f / 256, b - b * f / 256, key,
                     clip, word, flags);
                Blit(target, bpp, X, Y, W, H, nsrc, *nq, r * f / 256, g * f / 256, b * f / 256, key, clip, 1u,
                     flags);
            }
            // Both pictures are drawn, so the plain blit below must not run as well.
            return;
        }
    }
    Blit(target, bpp, X, Y, W, H, src, q, r, g, b, key, clip, word, flags);
}
