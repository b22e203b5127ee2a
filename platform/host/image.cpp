// Pixel buffers owned by the host, which image records borrow as window-side images.
#include "platform/host/host.h"
#include "platform/host/host_window.h"

#include <map>
#include <memory>

namespace plat::host {
namespace {

// Keeps a process-wide table of pixel buffers keyed by handle. CreateImage adds an entry, the
// lookups go through Find and lend raw pointers into it, and DestroyImage frees the buffers, so a
// lent pointer must not outlive its handle. The table has no lock, so calls that change it must
// not overlap others.
struct Image {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::unique_ptr<std::uint8_t[]> colours;
};

struct Images {
    std::map<ImageHandle, Image> live;
    ImageHandle next = 1;
};

Images& I() {
    static Images images;
    return images;
}

// The result points into a map node, so it survives adding or erasing other images.
Image* Find(ImageHandle h) {
    auto it = I().live.find(h);
    return it == I().live.end() ? nullptr : &it->second;
}

} // namespace

ImageHandle CreateImage(int width, int height, int bits) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    Image img;
    img.width = width;
    img.height = height;
    img.bits = bits;
    // Rows are packed without padding: 3 x 2 at 24 bits takes 18 bytes. The size limits cap this
    // at 1 GiB.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (bits / 8);
    img.pixels.reset(new (std::nothrow) std::uint8_t[n]());
    if (!img.pixels) return 0;
    if (bits == 8) {
        // A grey ramp of four-byte entries: entry 200 starts at byte 800 and holds 200, 200, 200,
        // 0.
        img.colours.reset(new std::uint8_t[1024]());
        for (int i = 0; i < 256; ++i)
            img.colours[4 * i] = img.colours[4 * i + 1] = img.colours[4 * i + 2] =
                static_cast<std::uint8_t>(i);
    }
    // Counting starts at 1, which leaves 0 to mean failure.
    const ImageHandle h = I().next++;
    I().live.emplace(h, std::move(img));
    return h;
}

bool DestroyImage(ImageHandle image) {
    if (!I().live.count(image)) return false;
    detail::ForgetShownImage(image); // windows that show it turn black rather than read freed pixels
    I().live.erase(image);
    return true;
}

std::uint8_t* ImagePixels(ImageHandle image) {
    Image* img = Find(image);
    return img ? img->pixels.get() : nullptr;
}

// Also null for a live image that isn't 8-bit.
std::uint8_t* ImageColourTable(ImageHandle image) {
    Image* img = Find(image);
    return img ? img->colours.get() : nullptr;
}

int ImageBits(ImageHandle image) {
    Image* img = Find(image);
    return img ? img->bits : 0;
}

std::size_t LiveImageCount() {
    return I().live.size();
}

// Matches only a buffer's first byte, not a pointer further in.
ImageHandle FindImageByPixels(const std::uint8_t* pixels) {
    if (!pixels) return 0;
    for (const auto& [h, img] : I().live)
        if (img.pixels.get() == pixels) return h;
    return 0;
}

bool detail::ImageInfo(ImageHandle image, int* width, int* height, int* bits) {
    Image* img = Find(image);
    if (!img) return false;
    *width = img->width;
    *height = img->height;
    *bits = img->bits;
    return true;
}

} // namespace plat::host
