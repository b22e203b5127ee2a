/*
 * Reads the font file into a code index and a block of coverage bytes, then copies single glyphs
 * into texture alpha. Load drives it: it clears the old font, has Open check the header and the
 * container's entry table, and decodes entry 0 into pixels. DrawGlyph then needs only the index
 * and the pixels, since the file's bytes are gone by that time.
 */
#include "minigame/game/play/font.h"

#include <algorithm>
#include <cstring>

#include "minigame/framework/bytes.h"

namespace d3d = plat::d3d;

namespace {

// Packs the two code ranges into one index without a gap: 0x8140 gives 0x0140, 0xE000 gives
// 0x2000, and the highest, 0xF0FF, gives 0x30FF, which is inside the 16384 entries of glyphOfCode.
int IndexOf(int code) {
    if (code >= 0x8000 && code < 0xA000) return code - 0x8000;
    if (code >= 0xE000 && code <= 0xF0FF) return code - 0xC000;
    return -1;
}

// Every 17 compressed bytes give at most 144 decoded ones (a flag byte and eight references of 18 bytes).
constexpr int64_t kMostOutPer17In = 144;

uint32_t U32(const uint8_t* p) {
    return ReadLe32(p);
}

} // namespace

CFont::~CFont() = default;

void CFont::Clear() {
    CCz20File::Clear();
    std::vector<uint16_t>().swap(codes);
    // Zero stands for glyph 0, so a code the font does not list draws that glyph.
    glyphOfCode.assign(16384, 0);
    std::vector<uint8_t>().swap(pixels);
    glyphWidth = glyphHeight = glyphCount = 0;
}

int CFont::GlyphOf(int code) const {
    const int i = IndexOf(code);
    return i < 0 ? 0 : glyphOfCode[size_t(i)];
}

int CFont::Open(const std::string& path) {
    CCz20File::Clear();
    if (CFile::Load(path) != 0) {
        errorState = kErrorUnreadable;
        return -1;
    }
    const auto bad = [this] {
        CCz20File::Clear();
        errorState = kErrorBadHeader;
        return -1;
    };
    const uint8_t* b = buffer_.data();
    const size_t size = buffer_.size();
    if (size < 4) return bad();
    const size_t n = size_t(b[0]) | size_t(b[1]) << 8;
    if (4 + 2 * n > size) return bad();
    glyphCount = int32_t(n);
    glyphWidth = b[2];
    glyphHeight = b[3];
    codes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        codes[i] = uint16_t(b[4 + 2 * i] | b[5 + 2 * i] << 8);
        const int at = IndexOf(codes[i]);
        // If a code is listed twice, the later glyph wins.
        if (at >= 0) glyphOfCode[size_t(at)] = uint16_t(i);
    }
    const size_t at = 4 + 2 * n;
    if (size - at < 8 || std::memcmp(b + at, "cz20", 4) != 0) return bad();
    const uint32_t count = U32(b + at + 4);
    // Dividing the space left, instead of multiplying count, keeps a huge count from overflowing
    // the check.
    if (count > (size - at - 8) / kCz20EntrySize) return bad();
    std::vector<Cz20Entry> entries;
    if (!ReadCz20Entries(buffer_, at + 8, count, entries)) return bad();
    size_t offset = at + 8 + kCz20EntrySize * count;
    dataOffset_ = offset;
    starts_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // offset never passes size, because each entry is checked before it is added, so the
        // subtraction cannot wrap.
        if (entries[i].compressedSize < 0 || size_t(entries[i].compressedSize) > size - offset) return bad();
        starts_[i] = offset;
        offset += size_t(entries[i].compressedSize);
    }
    entries_ = std::move(entries);
    count_ = int(count);
    errorState = 0;
    return 0;
}

int CFont::Load(const std::string& path) {
    // Open writes index entries only for the codes it reads, so the codes of an earlier font must
    // be cleared first.
    Clear();
    int result = -1;
    if (Open(path) == 0) {
        const Cz20Entry* e = GetEntry(0);
        const int64_t bytes = e ? Cz20DecodedSize(*e) : -1;
        const int64_t most = e ? (int64_t(e->compressedSize) / 17 + 1) * kMostOutPer17In : 0;
        // Checked before the memory is taken: 1700 compressed bytes allow at most 101 * 144 =
        // 14544 decoded ones.
        if (bytes > 0 && bytes <= most) {
            pixels.assign(size_t(bytes), 0);
            if (DecodeEntry(pixels.data(), 0) == 0)
                result = 0;
            else
                std::vector<uint8_t>().swap(pixels);
        }
    }
    // The file's bytes go; the header and the pixels stay.
    CCz20File::Clear();
    return result;
}

int CFont::DrawGlyph(int code, d3d::Texture* texture) {
    if (pixels.empty() || !texture) return -1;
    const size_t g = size_t(GlyphOf(code));
    d3d::LockedRect lr;
    if (texture->LockRect(0, &lr, nullptr, 0) != d3d::kOk) return -1;
    const int format = texture->FormatOf();
    if (format != d3d::kFmtA8R8G8B8 && format != d3d::kFmtA1R5G5B5 && format != d3d::kFmtA4R4G4B4) {
        texture->UnlockRect(0);
        return -1;
    }
    const size_t w = size_t(glyphWidth), h = size_t(glyphHeight);
    const size_t cols = std::min<size_t>(w, texture->Width()), rows = std::min<size_t>(h, texture->Height());
    auto* base = static_cast<uint8_t*>(lr.bits);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < cols; ++x) {
            // Glyph 2 of a 16 by 16 font starts at 512, so its pixel x 3, y 1 is byte 531. Bytes
            // past the end count as transparent.
            const size_t i = g * w * h + y * w + x;
            const uint8_t v = i < pixels.size() ? pixels[i] : 0;
            uint8_t* row = base + ptrdiff_t(y) * lr.pitch;
            if (format == d3d::kFmtA8R8G8B8) {
                row[x * 4 + 3] = v;
            } else {
                // The colour bits stay and only alpha changes. Coverage 0xC8 sets the single bit
                // of A1R5G5B5, and gives 0xC in A4R4G4B4.
                uint16_t p;
                std::memcpy(&p, row + x * 2, 2);
                if (format == d3d::kFmtA1R5G5B5)
                    p = uint16_t((p & 0x7FFF) | ((v & 0x80) << 8));
                else
                    p = uint16_t((p & 0x0FFF) | ((v >> 4) << 12));
                std::memcpy(row + x * 2, &p, 2);
            }
        }
    texture->UnlockRect(0);
    return 0;
}
