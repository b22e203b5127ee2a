// The mini-game's "cz20" picture containers: the records, every entry's stream and filter, every entry
// through the texture cache on the drawing device, and saving.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz.h"
#include "minigame/framework/cz20.h"
#include "minigame/framework/texture.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Entries larger than this are not decoded here, to keep the fuzzer's memory small.
constexpr int64_t kMaxDecoded = int64_t(1) << 24;

Cz20Entry Record(int16_t w, int16_t h, uint8_t bpp, int32_t compressed) {
    Cz20Entry e;
    e.width = w;
    e.height = h;
    e.bytesPerPixel = bpp;
    e.compressedSize = compressed;
    return e;
}

// A windowed device on the drawing layer, kept (with its Direct3D object) for the whole run.
plat::d3d::Device* Device() {
    struct Held {
        plat::d3d::Direct3D* d3d = plat::d3d::Direct3DCreate(220);
        plat::d3d::Device* device = nullptr;
        Held() {
            if (!d3d) return;
            plat::d3d::PresentParams p;
            p.windowed = true;
            p.backBufferFormat = plat::d3d::kFmtX8R8G8B8;
            p.backBufferCount = 1;
            p.swapEffect = plat::d3d::kSwapDiscard;
            d3d->CreateDevice(0, plat::d3d::kDeviceHal, nullptr, plat::d3d::kCreateHardwareVertexProcessing,
                              &p, &device);
        }
    };
    static Held held;
    return held.device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("cz20-fuzz");
    static const std::string path = dir.Join("p.cz2");
    static const std::string copy = dir.Join("copy.cz2");

    // The bytes as a bare stream, into a small destination.
    if (size > 0) {
        std::vector<uint8_t> out(1000), ring(kCz20RingSize);
        size_t produced = 0;
        const int r = DecodeCz20Stream(std::span<const uint8_t>(data + 1, size - 1), data[0] % 10, out.data(),
                                       out.size(), ring.data(), &produced);
        Check((r == 0 || r == 11) && produced <= out.size());
    }

    Check(plat::WriteWholeFile(path, data, size));
    CCz20File file;
    if (file.Open(path) != 0) {
        Check(file.GetEntryCount() == 0 && file.GetSize() == 0);
        return 0;
    }
    uint64_t compressed = 0;
    for (int n = 0; n < file.GetEntryCount(); ++n) {
        const Cz20Entry& e = *file.GetEntry(n);
        compressed += uint64_t(e.compressedSize);
        const int64_t decoded = Cz20DecodedSize(e);
        if (decoded < 0) {
            uint8_t dummy[4];
            Check(file.DecodeEntry(dummy, n) == 11);
            continue;
        }
        if (decoded > kMaxDecoded) continue;
        // Exactly the entry's size, so that any write past it is caught.
        std::vector<uint8_t> out(size_t(decoded) + 1);
        const int r = file.DecodeEntry(out.data() + 1, n);
        Check(r == 0 || r == 11);

        // The same entry as a texture, in a cache of its own so that it is really loaded.
        if (int64_t(e.width) * e.height * 4 > kMaxDecoded || !Device()) continue;
        CTextureCache cache;
        CSharedHandle<CTexture> texture;
        const int loaded = cache.Load(Device(), texture, path, n);
        Check(loaded == 0 || loaded == -4 || loaded == -11);
        if (loaded == 0) {
            Check(texture.Get() && texture.Get()->texture && cache.Entries().size() == 1);
            Check(texture.Get()->texture->Width() <= uint32_t(e.width));
        } else {
            Check(!texture.Get() && cache.Entries().empty());
        }
    }
    Check(file.GetDataOffset() + compressed <= size);

    // Saved as loaded, the copy opens to the same records.
    Check(file.Save(copy) == 0);
    CCz20File again;
    Check(again.Open(copy) == 0 && again.GetEntryCount() == file.GetEntryCount());
    for (int n = 0; n < file.GetEntryCount(); ++n)
        Check(std::memcmp(again.GetEntry(n), file.GetEntry(n), sizeof(Cz20Entry)) == 0);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> count255 = {'c', 'z', '2', '0', 255, 'c', 'z', '2'};
    count255.resize(20, 0);
    return {
        tk::Cz20Writer()
            .Add(32, 16, 4, tk::Cz20SamplePicture(32, 16, 4, 1))
            .Add(9, 5, 3, tk::Cz20SamplePicture(9, 5, 3, 2))
            .Add(40, 2, 1, tk::Cz20SamplePicture(40, 2, 1, 3))
            .Build(),
        count255,
        tk::Cz20Writer().AddRaw(Record(1, 1, 4, -1), {0xFF, 1, 2, 3, 4}).Build(),
        tk::Cz20Writer().AddRaw(Record(1, 1, 4, 50), {0xFF, 1, 2, 3, 4}).Build(),
        tk::Cz20Writer().AddRaw(Record(-5, 1, 4, 5), {0xFF, 1, 2, 3, 4}).Build(),
        tk::Cz20Writer().AddRaw(Record(1, 1, 0, 5), {0xFF, 1, 2, 3, 4}).Build(),
        tk::Cz20Writer().AddRaw(Record(2, 1, 9, 9), {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}).Build(),
        tk::Cz20Writer().AddRaw(Record(2, 2, 1, 5), {0x03, 'A', 'B', 0xEE, 0xFF}).Build(),
        {0x03, 7, 7, 0xEE, 0xFF, 0x00, 0xFF},
    };
}
