// Textures from container pictures: format fallback, 16-bit dithering, filling and the shared cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/framework/texture.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

namespace d3d = plat::d3d;

namespace {

// A windowed device on the scripted adapter.
class DeviceHolder {
  public:
    // Get() stays null when either creation fails; CreateDevice is skipped without a Direct3D
    // object.
    explicit DeviceHolder(d3d::Script* script) : use_(script) {
        d3d_ = d3d::Direct3DCreate(220);
        d3d::PresentParams p;
        p.windowed = true;
        p.backBufferFormat = d3d::kFmtX8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = d3d::kSwapDiscard;
        if (d3d_)
            d3d_->CreateDevice(0, d3d::kDeviceHal, nullptr, d3d::kCreateHardwareVertexProcessing, &p,
                               &device_);
    }
    ~DeviceHolder() {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
    }
    d3d::Device* Get() const { return device_; }

  private:
    // Declared first so that the script is in force before Direct3DCreate runs and until both
    // objects are released: members are built in this order, and this one ends after the
    // destructor body. The caller's script is used, not a copy, so tests can change its fields
    // later and the next texture creation follows them.
    d3d::ScopedScript use_;
    d3d::Direct3D* d3d_ = nullptr;
    d3d::Device* device_ = nullptr;
};

// Rows are found through the pitch, which can be larger than the row's own bytes, such as 16 for a
// row of 12. The low byte comes first.
uint16_t Texel16(const d3d::Texture* t, int x, int y) {
    const uint8_t* p = t->Bits() + size_t(y) * size_t(t->Pitch()) + size_t(x) * 2;
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Texel32(const d3d::Texture* t, int x, int y) {
    uint32_t v;
    std::memcpy(&v, t->Bits() + size_t(y) * size_t(t->Pitch()) + size_t(x) * 4, 4);
    return v;
}
// Unlike a texture, the picture has no padding: a row is width * 4 bytes.
uint32_t Pixel32(const std::vector<uint8_t>& picture, int width, int x, int y) {
    uint32_t v;
    std::memcpy(&v, picture.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return v;
}
// Every channel of a pixel set to one value.
std::vector<uint8_t> GreyRow(std::initializer_list<uint8_t> values) {
    std::vector<uint8_t> out;
    for (uint8_t v : values) out.insert(out.end(), {v, v, v, v});
    return out;
}

} // namespace

// The mode picks a row of formats and the desktop's format the column to start at. A format is
// tried at full, half and quarter size before the next one gets its turn; format and halvings show
// where the walk ended.
TEST(TextureFormats, TheRowIsWalkedFromTheDesktopsColumnWithHalvings) {
    struct Case {
        const char* what;
        int desktopFormat;
        int mode;
        std::function<bool(int, uint32_t, uint32_t)> fails;
        int result, format, halvings;
        uint32_t width, height;
    };
    // For 40 x 20 the widths tried are 40, 20 and 10, so a rule that fails everything above 5 uses
    // up the row and gives -11. A mode outside 0 to 2 gives -10. The bare 23 is the value of
    // kFmtR5G6B5.
    const Case cases[] = {
        {"32-bit desktop, mode 1", d3d::kFmtX8R8G8B8, 1, nullptr, 0, d3d::kFmtA8R8G8B8, 0, 40, 20},
        {"16-bit desktop skips the first", d3d::kFmtR5G6B5, 1, nullptr, 0, d3d::kFmtA4R4G4B4, 0, 40, 20},
        {"mode 0", d3d::kFmtX8R8G8B8, 0, nullptr, 0, d3d::kFmtX8R8G8B8, 0, 40, 20},
        {"mode 2, 16-bit", d3d::kFmtX1R5G5B5, 2, nullptr, 0, d3d::kFmtA1R5G5B5, 0, 40, 20},
        {"full size fails once", d3d::kFmtX8R8G8B8, 1, [](int, uint32_t w, uint32_t) { return w == 40; }, 0,
         d3d::kFmtA8R8G8B8, 1, 20, 10},
        {"quarter size", d3d::kFmtX8R8G8B8, 1, [](int, uint32_t w, uint32_t) { return w > 10; }, 0,
         d3d::kFmtA8R8G8B8, 2, 10, 5},
        {"32-bit fails at every size", d3d::kFmtX8R8G8B8, 1,
         [](int f, uint32_t w, uint32_t) { return f == d3d::kFmtA8R8G8B8 || w == 40; }, 0, d3d::kFmtA4R4G4B4,
         1, 20, 10},
        {"only the last format", d3d::kFmtX8R8G8B8, 1, [](int f, uint32_t, uint32_t) { return f != 23; }, 0,
         d3d::kFmtR5G6B5, 0, 40, 20},
        {"eighth size is not tried", d3d::kFmtX8R8G8B8, 1, [](int, uint32_t w, uint32_t) { return w > 5; },
         -11, d3d::kFmtUnknown, 0, 0, 0},
        {"mode 3", d3d::kFmtX8R8G8B8, 3, nullptr, -10, d3d::kFmtUnknown, 0, 0, 0},
        {"mode -1", d3d::kFmtX8R8G8B8, -1, nullptr, -10, d3d::kFmtUnknown, 0, 0, 0},
    };
    for (const Case& c : cases) {
        d3d::Script s;
        s.desktop.format = c.desktopFormat;
        // Asked with format, width and height when a texture is created; true makes that creation
        // fail, and an empty function refuses nothing.
        s.textureFails = c.fails;
        DeviceHolder dev(&s);
        ASSERT_NE(dev.Get(), nullptr);
        CTexture t;
        EXPECT_EQ(t.CreateTextureWithFallback(dev.Get(), {40, 20}, c.mode), c.result) << c.what;
        EXPECT_EQ(t.format, c.format) << c.what;
        EXPECT_EQ(t.halvings, c.halvings) << c.what;
        if (c.result == 0) {
            ASSERT_NE(t.texture, nullptr) << c.what;
            EXPECT_EQ(t.texture->Width(), c.width) << c.what;
            EXPECT_EQ(t.texture->Height(), c.height) << c.what;
        } else {
            EXPECT_EQ(t.texture, nullptr) << c.what;
        }
    }
}

TEST(TextureFormats, ASecondCreationReplacesTheFirst) {
    d3d::Script s;
    DeviceHolder dev(&s);
    CTexture t;
    ASSERT_EQ(t.CreateTextureWithFallback(dev.Get(), {8, 8}, 1), 0);
    // From here no creation can succeed, so the object must give up its old texture even though
    // nothing takes its place.
    s.textureFails = [](int, uint32_t, uint32_t) { return true; };
    EXPECT_EQ(t.CreateTextureWithFallback(dev.Get(), {8, 8}, 1), -11);
    EXPECT_EQ(t.texture, nullptr); // the first was released (ASan would see a leak otherwise)
    EXPECT_EQ(t.format, d3d::kFmtUnknown);
}

TEST(TextureDither, HandComputedConversions) {
    struct Case {
        const char* what;
        int format;
        std::vector<uint8_t> picture;
        int width, height;
        std::vector<uint16_t> expected;
    };
    // The first case traced: the bytes are blue 0xFF, green 0x80, red 0x08 and alpha. Red 8 / 8 =
    // 1 goes to bit 11, green 128 / 4 = 32 to bit 5, and blue 255 / 8 = 31 stays low: 0x0800 +
    // 0x0400 + 0x001F = 0x0C1F.
    const Case cases[] = {
        {"one pixel to R5G6B5", d3d::kFmtR5G6B5, {0xFF, 0x80, 0x08, 0xFF}, 1, 1, {0x0C1F}},
        {"alpha bit of A1R5G5B5", d3d::kFmtA1R5G5B5, {0x00, 0x00, 0x00, 0x80}, 1, 1, {0x8000}},
        {"X1R5G5B5 drops alpha", d3d::kFmtX1R5G5B5, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, {0x7FFF}},
        // 12 leaves 12 behind, 5 of which (7/16, truncated) lift 8 to 13: still 0, leaving 8; 3 of that
        // lifts 13 to 16, which rounds up to 1.
        {"error carried along a row",
         d3d::kFmtA4R4G4B4,
         GreyRow({12, 8, 13}),
         3,
         1,
         {0x0000, 0x0000, 0x1111}},
        // The pixel below gets 5/16 of 12 (3.75, truncated to 3): 13 + 3 = 16.
        {"error carried down", d3d::kFmtA4R4G4B4, GreyRow({12, 13}), 1, 2, {0x0000, 0x1111}},
        // The error is taken from the source byte: 250 + 6 clamps to 255 (15), error 250 - 240 = 10, whose
        // 4 lift 11 to 15 (the clamped 255 would have given 15 and lifted it to 17).
        {"clamped sums", d3d::kFmtA4R4G4B4, GreyRow({0x0F, 250, 11}), 3, 1, {0x0000, 0xFFFF, 0x0000}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = c.picture;
        ASSERT_EQ(ConvertTo16Bit(c.format, px, c.width, c.height), 0) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // The 16-bit value takes the low two bytes of its pixel's four, and the upper two keep
            // their source values. The result is not packed, so a reader still steps four bytes
            // for each pixel.
            EXPECT_EQ(uint16_t(px[i * 4] | px[i * 4 + 1] << 8), c.expected[i]) << c.what << " pixel " << i;
            EXPECT_EQ(px[i * 4 + 2], c.picture[i * 4 + 2]) << c.what;
            EXPECT_EQ(px[i * 4 + 3], c.picture[i * 4 + 3]) << c.what;
        }
    }
    // A refusal must leave the buffer as it was, which the last line checks after all six calls.
    // The sixth has a valid format, but 3 x 2 pixels need 24 bytes and there are 16.
    std::vector<uint8_t> px(16, 1);
    for (int format : {int(d3d::kFmtA8R8G8B8), int(d3d::kFmtX8R8G8B8), int(d3d::kFmtR8G8B8), 0, 99})
        EXPECT_EQ(ConvertTo16Bit(format, px, 2, 2), -1) << format;
    EXPECT_EQ(ConvertTo16Bit(d3d::kFmtR5G6B5, px, 3, 2), -1); // the buffer holds only four pixels
    EXPECT_EQ(px, std::vector<uint8_t>(16, 1));
}

class TextureCacheTest : public ::testing::Test {
  protected:
    // The tests name their containers by relative paths, so the current directory is pointed at
    // the temporary one. The destructor body changes it again before dir is destroyed.
    TextureCacheTest() : dev(&script) { SetCurrentDirectoryPath(dir.Path()); }
    ~TextureCacheTest() override { SetCurrentDirectoryPath(""); }

    void WriteContainer(const std::string& name, const tk::Cz20Writer& writer) {
        ASSERT_TRUE(dir.WriteFile(name, writer.Build()));
    }
    // Fills a texture made under the current script from the picture.
    CSharedHandle<CTexture> Filled(std::vector<uint8_t> picture, CTextureSize size) {
        // picture comes in by value, so a fill that dithers in place cannot alter the caller's
        // vector, which the tests compare with afterwards.
        CSharedHandle<CTexture> h;
        h.AdoptTexture(new CTexture);
        EXPECT_EQ(h.Get()->CreateTextureWithFallback(dev.Get(), size, 1), 0);
        EXPECT_EQ(cache.FillTexture(h, picture, size), 0);
        EXPECT_EQ(h.UseCount(), 1); // the fill released its copy
        return h;
    }

    // The order of these members matters: dev takes the address of script, and on the way out the
    // cache lets go of its textures before the device is released.
    tk::TempDir dir;
    d3d::Script script;
    DeviceHolder dev;
    CTextureCache cache;
};

TEST_F(TextureCacheTest, AHalvedSixteenBitTextureTakesEverySecondDitheredPixel) {
    // A4R4G4B4 fails at full width but works at half. The script would accept other 16-bit formats
    // at 4 x 2, so the result also shows that a format's smaller sizes are tried before the next
    // format.
    script.textureFails = [](int f, uint32_t w, uint32_t) {
        return f == d3d::kFmtA8R8G8B8 || (f == d3d::kFmtA4R4G4B4 && w == 4);
    };
    // Row 0 dithers as in the conversion table; row 1 is skipped (0xFF would show).
    std::vector<uint8_t> picture = GreyRow({12, 8, 13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    CSharedHandle<CTexture> h = Filled(picture, {4, 2});
    const CTexture* t = h.Get();
    ASSERT_EQ(t->format, d3d::kFmtA4R4G4B4);
    EXPECT_EQ(t->halvings, 1);
    ASSERT_EQ(t->texture->Width(), 2u);
    ASSERT_EQ(t->texture->Height(), 1u);
    EXPECT_FALSE(t->texture->IsLocked());
    EXPECT_EQ(Texel16(t->texture, 0, 0), 0x0000);
    // This texel is picture pixel 2, whose 13 gives 0 by itself; the 1 comes from the error
    // carried along the row.
    EXPECT_EQ(Texel16(t->texture, 1, 0), 0x1111);
}

TEST_F(TextureCacheTest, FillingFollowsThePitchAndStaysInsideThePicture) {
    struct Case {
        const char* what;
        CTextureSize picture;
        bool roundUp;
        std::function<bool(int, uint32_t, uint32_t)> fails;
        uint32_t width, height;
        // Picture pixels to one texel. For 9 x 8 at quarter size, the widths 9 and 4 are refused
        // and 2 is taken, so the texels come from columns 0 and 4 of rows 0 and 4.
        int stepX, stepY;
    };
    const Case cases[] = {
        {"padded pitch (12 bytes a row in 16)", {3, 2}, false, nullptr, 3, 2, 1, 1},
        {"rounded up to 4 x 4", {3, 3}, true, nullptr, 4, 4, 1, 1},
        {"quarter size", {9, 8}, false, [](int, uint32_t w, uint32_t) { return w > 2; }, 2, 2, 4, 4},
        // 3 x 1 asked, 4 x 1 made: columns follow the picture, rows skip one.
        {"half size, rounded up", {6, 3}, true, [](int, uint32_t w, uint32_t) { return w > 4; }, 4, 1, 1, 2},
    };
    for (const Case& c : cases) {
        script.roundTextureSizesUp = c.roundUp;
        script.textureFails = c.fails;
        const std::vector<uint8_t> picture = tk::Cz20SamplePicture(c.picture.width, c.picture.height, 4, 7);
        CSharedHandle<CTexture> h = Filled(picture, c.picture);
        const d3d::Texture* t = h.Get()->texture;
        ASSERT_EQ(t->Width(), c.width) << c.what;
        ASSERT_EQ(t->Height(), c.height) << c.what;
        for (int y = 0; y < int(c.height); ++y) {
            for (int x = 0; x < int(c.width); ++x) {
                // A texture that was rounded up is larger than the picture: with 3 x 3 in 4 x 4,
                // the last column and row lie outside and must stay 0 instead of taking pixels
                // from the next row.
                const int px = x * c.stepX, py = y * c.stepY;
                const uint32_t want = px < c.picture.width && py < c.picture.height
                                          ? Pixel32(picture, c.picture.width, px, py)
                                          : 0;
                EXPECT_EQ(Texel32(t, x, y), want) << c.what << " at " << x << "," << y;
            }
            // Pitch padding is never written.
            for (int b = int(c.width) * 4; b < t->Pitch(); ++b)
                EXPECT_EQ(t->Bits()[size_t(y) * size_t(t->Pitch()) + size_t(b)], 0) << c.what;
        }
    }
}

TEST_F(TextureCacheTest, AFillThatCannotLockReleasesTheHandle) {
    CSharedHandle<CTexture> h;
    h.AdoptTexture(new CTexture);
    ASSERT_EQ(h.Get()->CreateTextureWithFallback(dev.Get(), {2, 2}, 1), 0);
    d3d::LockedRect held;
    // The test holds the lock itself, so the fill's own attempt to lock the texture fails.
    ASSERT_EQ(h.Get()->texture->LockRect(0, &held, nullptr, 0), d3d::kOk);
    std::vector<uint8_t> picture(16, 0x55);
    EXPECT_EQ(cache.FillTexture(h, picture, {2, 2}), -1);
    EXPECT_EQ(h.UseCount(), 1);
    EXPECT_EQ(h.Get()->texture->Bits()[0], 0);
    // Unlocked first, so the refusals below come from their arguments: 2 x 2 needs 16 bytes and
    // the second picture has 12, and the last call passes an empty handle.
    h.Get()->texture->UnlockRect(0);
    // A picture smaller than its stated size is refused before anything is read.
    std::vector<uint8_t> small(12, 0x55);
    EXPECT_EQ(cache.FillTexture(h, small, {2, 2}), -1);
    EXPECT_EQ(cache.FillTexture(CSharedHandle<CTexture>(), picture, {2, 2}), -1);
}

TEST_F(TextureCacheTest, LoadsAreSharedPerFileName) {
    const std::vector<uint8_t> a = tk::Cz20SamplePicture(16, 8, 4, 1);
    const std::vector<uint8_t> b = tk::Cz20SamplePicture(4, 4, 4, 2);
    WriteContainer("tex/EnemyA.cz2", tk::Cz20Writer().Add(16, 8, 4, a).Add(4, 4, 4, b));

    CSharedHandle<CTexture> first, second, third;
    ASSERT_EQ(cache.Load(dev.Get(), first, "tex/EnemyA.cz2", 0), 0);
    ASSERT_EQ(cache.Load(dev.Get(), second, "tex/EnemyA.cz2", 0), 0);
    EXPECT_EQ(first.Get(), second.Get());
    // Two callers and the cache's own entry make three.
    EXPECT_EQ(first.UseCount(), 3);
    ASSERT_EQ(cache.Entries().size(), 1u);
    EXPECT_EQ(cache.Entries().at("tex/EnemyA.cz2").entry, 0);
    const d3d::Texture* t = first.Get()->texture;
    EXPECT_EQ(t->FormatOf(), d3d::kFmtA8R8G8B8);
    EXPECT_EQ(Texel32(t, 5, 3), Pixel32(a, 16, 5, 3));
    EXPECT_EQ(Texel32(t, 15, 7), Pixel32(a, 16, 15, 7));

    // The file name alone is the key: entry 1 gives the cached entry 0.
    ASSERT_EQ(cache.Load(dev.Get(), third, "tex/EnemyA.cz2", 1), 0);
    EXPECT_EQ(third.Get(), first.Get());
    EXPECT_EQ(third.Get()->texture->Width(), 16u);

    // Entry 1 under another name (the lookup compares bytes, so case matters).
    CSharedHandle<CTexture> other;
    // The file is found despite the different case, but the key is new to the cache, so the
    // container is read again and this time entry 1 is used.
    ASSERT_EQ(cache.Load(dev.Get(), other, "tex/enemya.cz2", 1), 0);
    EXPECT_NE(other.Get(), first.Get());
    EXPECT_EQ(other.Get()->texture->Width(), 4u);
    EXPECT_EQ(Texel32(other.Get()->texture, 3, 3), Pixel32(b, 4, 3, 3));
}

TEST_F(TextureCacheTest, FailedLoadsKeepTheHandleAndCacheNothing) {
    tk::Cz20Writer two;
    two.Add(4, 4, 4, tk::Cz20SamplePicture(4, 4, 4, 3)).Add(2, 2, 4, tk::Cz20SamplePicture(2, 2, 4, 4));
    WriteContainer("two.cz2", two);
    std::vector<uint8_t> notContainer = two.Build();
    // One changed byte at the start is enough for the container to be refused.
    notContainer[0] = 'x';
    ASSERT_TRUE(dir.WriteFile("bad.cz2", notContainer));
    Cz20Entry deep;
    // compressedSize 9 counts the 0xFF byte and the eight literals after it; 2 x 2 pixels of 5
    // bytes would unpack to 20.
    deep.width = 2, deep.height = 2, deep.bytesPerPixel = 5, deep.compressedSize = 9;
    WriteContainer("deep.cz2", tk::Cz20Writer().AddRaw(deep, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}));
    Cz20Entry empty;
    empty.width = 0, empty.height = 4, empty.bytesPerPixel = 4;
    WriteContainer("empty.cz2", tk::Cz20Writer().AddRaw(empty, {}));
    // 8 literal bytes into a 1 x 1 x 4 entry overflow it.
    Cz20Entry small;
    small.width = 1, small.height = 1, small.bytesPerPixel = 4, small.compressedSize = 9;
    WriteContainer("long.cz2", tk::Cz20Writer().AddRaw(small, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}));

    struct Case {
        const char* name;
        int entry;
        bool everyTextureFails;
        int result;
    };
    // -2 stands for a file that cannot be read as a container, -3 for an index outside it (two.cz2
    // has entries 0 and 1) and -4 for an entry that gives no usable picture. -11 is the texture
    // creation's own code passed on.
    const Case cases[] = {
        {"missing.cz2", 0, false, -2}, {"bad.cz2", 0, false, -2},  {"two.cz2", 2, false, -3},
        {"two.cz2", -1, false, -3},    {"deep.cz2", 0, false, -4}, {"empty.cz2", 0, false, -4},
        {"long.cz2", 0, false, -4},    {"two.cz2", 1, true, -11},
    };
    CSharedHandle<CTexture> kept;
    // A handle that already owns a texture shows whether a failed load replaces it or leaves a
    // second reference behind.
    kept.AdoptTexture(new CTexture);
    CTexture* const before = kept.Get();
    for (const Case& c : cases) {
        script.textureFails = c.everyTextureFails ? [](int, uint32_t, uint32_t) { return true; }
                                                  : std::function<bool(int, uint32_t, uint32_t)>();
        EXPECT_EQ(cache.Load(dev.Get(), kept, c.name, c.entry), c.result) << c.name << " " << c.entry;
        EXPECT_EQ(kept.Get(), before) << c.name;
        EXPECT_EQ(kept.UseCount(), 1) << c.name;
        EXPECT_TRUE(cache.Entries().empty()) << c.name;
    }
    // A later request loads again: a new texture (the old one is held here, so the new one cannot take its
    // memory).
    script.textureFails = nullptr;
    const CSharedHandle<CTexture> old = kept;
    ASSERT_EQ(cache.Load(dev.Get(), kept, "two.cz2", 1), 0);
    EXPECT_NE(kept.Get(), old.Get());
    EXPECT_EQ(kept.Get()->texture->Width(), 2u);
}

TEST_F(TextureCacheTest, BlankTexturesAndReleasingUnusedOnes) {
    WriteContainer("a.cz2", tk::Cz20Writer().Add(2, 2, 4, tk::Cz20SamplePicture(2, 2, 4, 5)));
    WriteContainer("b.cz2", tk::Cz20Writer().Add(2, 2, 4, tk::Cz20SamplePicture(2, 2, 4, 6)));
    CSharedHandle<CTexture> held, dropped, blank, blank2;
    ASSERT_EQ(cache.Load(dev.Get(), held, "a.cz2", 0), 0);
    ASSERT_EQ(cache.Load(dev.Get(), dropped, "b.cz2", 0), 0);

    ASSERT_EQ(cache.CreateTexture(dev.Get(), blank, {32, 32}, 1), 0);
    EXPECT_EQ(blank.Get()->texture->Width(), 32u);
    // The first blank texture is kept in the cache under the empty name, so the caller and the
    // cache share it.
    EXPECT_EQ(blank.UseCount(), 2);
    ASSERT_EQ(cache.CreateTexture(dev.Get(), blank2, {32, 32}, 1), 0);
    EXPECT_NE(blank2.Get(), blank.Get());
    EXPECT_EQ(blank2.UseCount(), 1); // "" was taken: the second is the caller's alone
    EXPECT_EQ(cache.Entries().at("").handle.Get(), blank.Get());
    CSharedHandle<CTexture> untouched = blank2;
    // Mode 3 is refused. CreateTexture reports it as -1, where CreateTextureWithFallback gives
    // -10, and the handle keeps what it had.
    EXPECT_EQ(cache.CreateTexture(dev.Get(), untouched, {32, 32}, 3), -1);
    EXPECT_EQ(untouched.Get(), blank2.Get());

    dropped.Release();
    blank.Release();
    // Entries held by nobody but the cache go: b.cz2 and the blank one, both down to a count of 1.
    // a.cz2 stays because held still shares it. The result is 0 and not the number dropped.
    EXPECT_EQ(cache.ReleaseUnused(), 0);
    ASSERT_EQ(cache.Entries().size(), 1u);
    EXPECT_EQ(cache.Entries().count("a.cz2"), 1u);
    EXPECT_EQ(held.UseCount(), 2);
    held.Release();
    EXPECT_EQ(cache.ReleaseUnused(), 0);
    EXPECT_TRUE(cache.Entries().empty());
}

TEST_F(TextureCacheTest, TheProcessCacheIsShared) {
    WriteContainer("p.cz2", tk::Cz20Writer().Add(2, 2, 4, tk::Cz20SamplePicture(2, 2, 4, 8)));
    ASSERT_EQ(CTextureCache::Instance(), CTextureCache::Instance());
    CSharedHandle<CTexture> a, b;
    ASSERT_EQ(LoadTexture(dev.Get(), a, "p.cz2", 0), 0);
    ASSERT_EQ(CTextureCache::Instance()->Load(dev.Get(), b, "p.cz2", 0), 0);
    EXPECT_EQ(a.Get(), b.Get());
    // The process cache outlives this fixture, so both handles are dropped and the entry is
    // released while the device still exists.
    a.Release();
    b.Release();
    EXPECT_EQ(ReleaseUnusedTextures(), 0);
    // Looked up by name, since a cache shared by the whole process may hold entries from
    // elsewhere.
    EXPECT_EQ(CTextureCache::Instance()->Entries().count("p.cz2"), 0u);
}
