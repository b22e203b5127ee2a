// Bytes read as display-registry calls with arbitrary numbers and strings, then composed into the screen and
// into a 100 x 100 render slot.
//
// Input: a list of calls, each one op byte followed by its arguments: numbers as 4 little-endian bytes (a
// short input reads 0), strings as a length byte and that many bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"

namespace {

// Each value is the op byte of the input format, so the order is part of it: inserting or moving
// an entry gives saved inputs and their arguments another meaning. The seeds name these constants
// and follow along. kOpCount must stay last, because Call reduces the op byte by it. With 43 ops,
// byte 7 and byte 50 both mean kZoom. Even an op added at the end changes what bytes of 43 and
// above select.
enum Op : uint8_t {
    kBmpGraphic,
    kPrimGraphic,
    kNumberGraphic,
    kStringGraphic,
    kSetKind,
    kSetDrawKind, // through SrcRect
    kPos,
    kZoom,
    kZoomRect,
    kZoomRatio,
    kZoomCenter,
    kZoomPercent,
    kRotate,
    kQuad,
    kClip,
    kClipLink,
    kMask,
    kMask2,
    kMode,
    kLayerDisp,
    kVertex,
    kGradient,
    kKey,
    kRev,
    kCreateBmp,
    kConvertBmp,
    kCopyBmp,
    kCopyBmpTone,
    kBindBmp,
    kResetBmp,
    kLoadBmp,
    kText,
    kAddText,
    kTextClip,
    kTextBox,
    kTextToBmp,
    kDebugItem,
    kShake,
    kBright,
    kRenderSlot,
    kCapture,
    kGraphicToBmp,
    kFrame,
    kOpCount
};

// A cursor over bytes it does not own, so the input must outlive it. Reads past the end give zeros
// instead of failing, which lets Call decode a truncated call without checking lengths.
struct Reader {
    const uint8_t* p;
    size_t n;
    bool More() const { return n > 0; }
    uint8_t Byte() {
        // At the end neither p nor n moves, so further reads keep giving 0 and n cannot wrap below
        // zero.
        if (!n) return 0;
        --n;
        return *p++;
    }
    // Puts the lowest byte first: 01 02 00 00 gives 513. If the input ends inside the number the
    // remaining high bytes are 0, so a lone 05 gives 5. Building it unsigned keeps a top byte of
    // 0x80 or more from shifting into the sign bit; the final cast makes it negative.
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // At most 255 characters. A zero byte is kept in the string, but callers pass c_str(), so the
    // display functions see the text only up to it.
    std::string Str() {
        const size_t len = Byte();
        std::string s;
        // Testing n cuts the string where the input ends instead of padding it with zeros: length
        // 5 followed by only "ab" gives "ab".
        for (size_t i = 0; i < len && n; ++i) s.push_back(char(Byte()));
        return s;
    }
};

// Pixels that bound slots borrow: never freed by the display manager.
std::vector<uint8_t>& Outside() {
    // Static, because slots bound to these pixels keep pointing at them after the call that bound
    // them. The size fits the largest binding kBindBmp makes, 64 x 64 at 4 bytes a pixel; raise
    // both together.
    static std::vector<uint8_t> px(64 * 64 * 4, 0x5A);
    return px;
}

// The unsigned cast matters: a signed remainder could be as low as -64. 0 gives -1, 1 gives 0, 64
// gives 63 and 65 gives -1 again, so the refused and empty sizes stay reachable while pictures
// stay small.
int32_t Small(int32_t v) {
    return int32_t(uint32_t(v) % 65) - 1; // -1 .. 63
}

// The work is done on the first input only; later inputs return at the flag. The blend and drawing
// tables have to exist before the first frame is composed.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_BuildTables(DrwTables);
}

// Decodes and runs one call. The number g is read for every op, even for those that ignore it, so
// a seed must write it each time: kFrame is followed by I(0). For most ops g is the graphic, slot
// or text number, but kShake and kBright take it as their first value and kRenderSlot as a switch.
void Call(Reader& r, BmpF* screen) {
    const uint8_t op = r.Byte() % kOpCount;
    const int32_t g = r.Int();
    switch (op) {
    case kBmpGraphic:
        DSP_SetBmpGraphic(g, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kPrimGraphic:
        DSP_SetPrimGraphic(g, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kNumberGraphic:
        DSP_SetNumberGraphic(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kStringGraphic: {
        // Separate declarations fix the reading order, numbers first and string last. C++ leaves
        // the order of function arguments open, so a string read among them could take its length
        // byte from the middle of a number. The temporary string lives until the call returns.
        const int32_t s = r.Int(), l = r.Int(), v = r.Int(), k = r.Int();
        DSP_SetStringGraphic(g, s, l, v, k, r.Str().c_str());
        break;
    }
    case kSetKind:
        DSP_SetGraphicKind(g, r.Int());
        break;
    case kSetDrawKind:
        DSP_SetGraphicSrcRect(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kPos:
        DSP_SetGraphicPos(g, r.Int(), r.Int());
        break;
    case kZoom:
        DSP_SetGraphicZoom(g, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kZoomRect:
        DSP_SetGraphicZoomRect(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kZoomRatio:
        DSP_SetGraphicZoomRatio(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kZoomCenter:
        DSP_SetGraphicZoomCenter(g, r.Int(), r.Int(), r.Int());
        break;
    case kZoomPercent:
        DSP_SetGraphicZoomPercent(g, r.Int(), r.Int(), r.Int());
        break;
    case kRotate:
        DSP_SetGraphicRotate(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kQuad: {
        int32_t v[16];
        // Filling an array first ties v[0] to the first number of the input and v[15] to the last.
        for (int32_t& x : v) x = r.Int();
        DSP_SetGraphicQuad(g, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                           v[13], v[14], v[15]);
        break;
    }
    case kClip:
        DSP_SetGraphicClip(g, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kClipLink:
        DSP_SetGraphicClipLink(g, r.Int());
        break;
    case kMask:
        DSP_SetGraphicMask(g, r.Int(), r.Int(), r.Int());
        break;
    case kMask2:
        DSP_SetGraphicMask2(g, r.Int(), r.Int(), r.Int());
        break;
    case kMode:
        // One op sets both the mode and its parameter, so the two always change together here.
        DSP_SetGraphicMode(g, r.Int());
        DSP_SetGraphicParamA(g, r.Int());
        break;
    case kLayerDisp:
        DSP_SetGraphicLayer(g, r.Int());
        DSP_SetGraphicDisp(g, r.Int());
        break;
    case kVertex:
        DSP_SetGraphicVertexColor(g, r.Int(), r.Int(), r.Int(), r.Int());
        DSP_SetGraphicOwnBright(g, r.Int());
        break;
    case kGradient:
        DSP_SetGradientGraphic(g, r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kKey:
        DSP_SetGraphicColorKey(g, r.Int());
        DSP_SetGraphicNumber(g, r.Int());
        break;
    case kRev:
        DSP_SetGraphicRev(g, r.Int());
        DSP_SetGraphicQuadPoint(g, r.Int(), r.Int(), r.Int());
        break;
    case kCreateBmp:
        // The format goes through unreduced, to reach unknown formats as well; only width and
        // height are limited, to at most 63.
        DSP_CreateBmp(g, r.Int(), Small(r.Int()), Small(r.Int()));
        break;
    case kConvertBmp:
        DSP_ConvertBmp(g, r.Int());
        break;
    case kCopyBmp:
        DSP_CopyBmp(g, r.Int());
        break;
    case kCopyBmpTone:
        DSP_CopyBmpTone(g, r.Int(), nullptr, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kBindBmp: {
        const int32_t bits = r.Int();
        // Width and height become 1 to 64, so the picture fits Outside() at up to 32 bits a pixel.
        // The sizes wrap: a 16 in the input binds 17 pixels, 63 binds 64, and 64 binds 1.
        DSP_BindBmp(g, Outside().data(), 1 + int32_t(uint32_t(r.Int()) % 64),
                    1 + int32_t(uint32_t(r.Int()) % 64), bits, Outside().data());
        break;
    }
    case kResetBmp:
        DSP_ResetBmp(g);
        break;
    case kLoadBmp: {
        const int32_t f = r.Int();
        DSP_LoadBmp(g, f, r.Str().c_str(), nullptr, 256, nullptr);
        break;
    }
    case kText: {
        const int32_t l = r.Int(), f = r.Int(), v = r.Int();
        DSP_SetText(g, l, f, v, "%s", r.Str().c_str());
        break;
    }
    case kAddText:
        DSP_AddText(g, r.Str().c_str());
        DSP_FormatText(g, "%d", r.Int());
        break;
    case kTextClip:
        DSP_SetTextClip(g, r.Int(), r.Int(), r.Int(), r.Int());
        break;
    case kTextBox:
        DSP_SetTextBox(g, r.Int(), r.Int(), r.Int(), r.Int());
        DSP_SetTextSpacing(g, r.Int(), r.Int());
        break;
    case kTextToBmp:
        DSP_DrawTextToBmp(g, r.Int(), r.Int());
        break;
    case kDebugItem: {
        const int32_t v = r.Int(), s = r.Int(), val = r.Int();
        DSP_SetDebugItem(g, v, s, val, r.Str().c_str());
        DSP_SetDebugItemPos(g, r.Int(), r.Int());
        break;
    }
    case kShake:
        DSP_SetShake(g, r.Int());
        break;
    case kBright:
        DSP_SetGlobalBright(g, r.Int(), r.Int());
        break;
    case kRenderSlot:
        // An odd g reads one more number, the slot to render into; an even g reads nothing
        // further. Seeds must match this, or every later call is read from the wrong byte.
        if (g & 1)
            DSP_SetRenderBmp(r.Int());
        else
            DSP_ResetRenderBmp();
        break;
    case kCapture:
        DSP_CaptureScreen(g, r.Int());
        break;
    case kGraphicToBmp:
        DSP_DrawGraphicToBmp(g, r.Int(), r.Int());
        break;
    case kFrame:
        DSP_RenderFrame(screen, 24, 0, 0, 1);
        break;
    default:
        break;
    }
}

// Little-endian encoding of seeds.
struct Seed {
    // The bytes in the order Reader consumes them. The methods return the seed itself so that
    // calls can be chained.
    std::vector<uint8_t> b;
    Seed& Op(uint8_t op) {
        b.push_back(op);
        return *this;
    }
    Seed& I(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    // The length is cut to one byte, so a string must stay within 255 characters: with 256 the
    // length would read as 0 and the text would be decoded as further calls.
    Seed& S(const std::string& s) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

} // namespace

// Runs the calls, then composes whatever they registered twice, into the screen and into slot 200.
// That slot is created after the calls, so they cannot change its size or format beforehand. The
// module is reset last, since registry state left behind would make the next input's result depend
// on this one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    static BmpF screen;
    // Allocated once and kept for all inputs.
    if (!screen.pixels) IMG_CreateF(&screen, DSP_SCREEN_W, DSP_SCREEN_H);
    Reader r{data, size};
    // Each call consumes at least its op byte, so the loop ends with the input; the limit of 256
    // bounds the time a long input full of kFrame can take. An empty input makes no calls but
    // still composes the frames below.
    for (int calls = 0; r.More() && calls < 256; ++calls) Call(r, &screen);
    DSP_RenderFrame(&screen, 24, 0, 0, 1);
    DSP_CreateBmp(200, IMG_FORMAT_F, 100, 100);
    DSP_SetRenderBmp(200);
    DSP_RenderFrame(&screen, 24, 0, 0, 1);
    DSP_ResetRenderBmp();
    DSP_ResetModuleForTests();
    plat::host::ClearBoxScript();
    return 0;
}

// Each seed must write exactly the arguments that Call reads for its op. Picture sizes pass
// through Small, so a kCreateBmp with 40 and 30 makes a 39 x 29 picture.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Takes the seed by value: the chained calls yield a reference, which is copied here, and only
    // that copy's bytes are moved out.
    auto Add = [&](Seed s) { seeds.push_back(std::move(s.b)); };
    // clang-format off
    // A picture, a scaled picture, a rectangle, a number and a string on a shaken screen.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(2).I(40).I(30)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kZoom).I(1).I(5).I(5).I(300).I(200)
            .Op(kBmpGraphic).I(1).I(1).I(1).I(1).I(-1)
            .Op(kPrimGraphic).I(2).I(4).I(0).I(2).I(1)
            .Op(kNumberGraphic).I(3).I(1).I(3).I(1).I(-1).I(1234).I(-6)
            .Op(kStringGraphic).I(4).I(1).I(3).I(1).I(-1).S("A b!")
            .Op(kShake).I(5).I(-3)
            .Op(kFrame).I(0));
    // The refused numbers.
    Add(Seed()
            .Op(kBmpGraphic).I(-1).I(1).I(0).I(1).I(-1)
            .Op(kBmpGraphic).I(768).I(1).I(0).I(1).I(-1)
            .Op(kPos).I(40000).I(1).I(1)
            .Op(kText).I(128).I(0).I(0).I(1).S("x")
            .Op(kCreateBmp).I(256).I(2).I(4).I(4)
            .Op(kCreateBmp).I(-2).I(2).I(4).I(4)
            .Op(kCopyBmp).I(3).I(-2)
            .Op(kDebugItem).I(32).I(1).I(1).I(0).S("y").I(0).I(0));
    // A clip link far out, a string graphic without a string, the extreme number, a zero denominator.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(2).I(20).I(2)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kClipLink).I(0).I(32767)
            .Op(kBmpGraphic).I(1).I(1).I(0).I(1).I(-1)
            .Op(kSetKind).I(1).I(3)
            .Op(kNumberGraphic).I(2).I(1).I(0).I(1).I(-1).I(-32768).I(-32768)
            .Op(kZoomRatio).I(0).I(0).I(0).I(-1).I(7).I(0)
            .Op(kFrame).I(0));
    // Shake on the small render slot, and a frame composed there.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(2).I(8).I(8)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kShake).I(-30000).I(30000));
    // Reset, convert, load, copy and draw into a slot bound to outside pixels.
    Add(Seed()
            .Op(kBindBmp).I(5).I(24).I(16).I(16)
            .Op(kConvertBmp).I(5).I(3)
            .Op(kBindBmp).I(5).I(16).I(16).I(16)
            .Op(kLoadBmp).I(5).I(2).S("none.bmp")
            .Op(kBindBmp).I(5).I(24).I(16).I(16)
            .Op(kResetBmp).I(5)
            .Op(kBindBmp).I(5).I(32).I(64).I(64)
            .Op(kBmpGraphic).I(0).I(5).I(0).I(1).I(-1)
            .Op(kGraphicToBmp).I(0).I(5).I(32)
            .Op(kCopyBmpTone).I(5).I(-1).I(256).I(255).I(0).I(128)
            .Op(kFrame).I(0));
    // Masks, rotation and quads over slots of every format, texts and debug items.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(3).I(16).I(16)
            .Op(kCreateBmp).I(2).I(0).I(16).I(16)
            .Op(kCreateBmp).I(3).I(1).I(16).I(16)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kMask2).I(0).I(2).I(3).I(100)
            .Op(kBmpGraphic).I(1).I(2).I(0).I(1).I(0)
            .Op(kRotate).I(1).I(400).I(300).I(100).I(37).I(0).I(0).I(16).I(16)
            .Op(kText).I(0).I(0).I(0).I(1).S("hello")
            .Op(kTextClip).I(0).I(0).I(0).I(5).I(5)
            .Op(kDebugItem).I(0).I(1).I(0).I(-5).S("").I(790).I(590)
            .Op(kCapture).I(9).I(24)
            .Op(kRenderSlot).I(1).I(1)
            .Op(kFrame).I(0)
            .Op(kConvertBmp).I(1).I(2)
            .Op(kConvertBmp).I(3).I(3));
    // Effect modes 14-46 on a 24-bit picture, with packed wave words and progress levels.
    {
        Seed s;
        s.Op(kCreateBmp).I(1).I(2).I(40).I(30).Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1);
        // The mode sits in the low 16 bits and its level or wave word in the high 16: mode 15
        // gives 0x0080000F, mode 16 gives 0xFFFF0010 and mode 22 gives 0x40FF0016. A frame follows
        // each mode, as otherwise only the last one set would be drawn. The 33 modes make 68 calls
        // with the two before them, well under the limit of 256.
        for (int32_t m = 14; m <= 46; m++)
            s.Op(kMode).I(0).I(m | (m >= 22 && m <= 28 ? 0x40FF : m % 2 ? 128 : 65535) << 16).I(1 | 256 << 16)
                .Op(kFrame).I(0);
        Add(s);
    }
    // Four-corner warps of a 24-bit and a palette picture: rotated, mirrored and far outside.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(2).I(40).I(30)
            .Op(kCreateBmp).I(2).I(0).I(40).I(30)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kQuad).I(0).I(10).I(5).I(60).I(15).I(5).I(40).I(70).I(50).I(0).I(0).I(39).I(0).I(0).I(29).I(39).I(29)
            .Op(kBmpGraphic).I(1).I(2).I(0).I(1).I(-2)
            .Op(kQuad).I(1).I(-30000).I(-30000).I(30000).I(-30000).I(-30000).I(30000).I(30000).I(30000)
                .I(39).I(0).I(0).I(0).I(39).I(29).I(-50).I(80)
            .Op(kMode).I(1).I(11 | 128 << 16).I(0)
            .Op(kFrame).I(0));
    // Two-image graphics drawn into a 32-bit render slot.
    Add(Seed()
            .Op(kCreateBmp).I(1).I(3).I(16).I(16)
            .Op(kCreateBmp).I(2).I(3).I(20).I(12)
            .Op(kCreateBmp).I(3).I(3).I(30).I(30)
            .Op(kBmpGraphic).I(0).I(1).I(0).I(1).I(-1)
            .Op(kMask).I(0).I(2).I(100).I(13)
            .Op(kBmpGraphic).I(2).I(1).I(0).I(1).I(-2)
            .Op(kMask).I(2).I(2).I(65535).I(38)
            .Op(kRenderSlot).I(1).I(3)
            .Op(kFrame).I(0)
            .Op(kRenderSlot).I(0));
    // clang-format on
    return seeds;
}
