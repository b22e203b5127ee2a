/*
 * Turns an AVI file into a list of streams, each with its header, its raw format bytes and the
 * positions of its chunks. Opening by path hands the opened file to the second Open, which walks
 * the top-level chunks once, parses the headers and remembers where movi and idx1 lie. The chunk
 * lists are built after that walk, because they need both the streams and the bounds of movi.
 * Chunk data stays in the file until ReadChunk fetches it through the file object the AviFile
 * owns.
 */
#include "platform/media/avi_file.h"

#include <cstring>
#include <new>

#include "platform/media/riff.h"

namespace plat::media {
namespace {

// These limits bound the memory a file can claim: streams per file, bytes per stored format
// (65536) and chunks per stream (16777216).
constexpr size_t kMaxStreams = 64;
constexpr size_t kMaxFormat = 1u << 16;
constexpr size_t kMaxChunks = 1u << 24;

// Assembles the value byte by byte, so it works at unaligned positions and on a host of either
// byte order. Widening before the shift keeps the top byte out of the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Stream number of a movi chunk id "NNxx", or -1.
int StreamOf(uint32_t id) {
    // The id's first character is in the low byte, as Le32 reads it: "01wb" gives a = '0' and b =
    // '1', so stream 1.
    const char a = char(id & 0xFF), b = char((id >> 8) & 0xFF);
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace

// Needs the 40 fixed bytes and ignores what follows them. On false the output is left as it was.
bool ReadBitmapHeader(const std::vector<uint8_t>& f, AviBitmapHeader* h) {
    if (f.size() < 40 || !h) return false;
    const uint8_t* p = f.data();
    h->size = Le32(p);
    h->width = int32_t(Le32(p + 4));
    // Kept signed because a bitmap stored top-down has a negative height.
    h->height = int32_t(Le32(p + 8));
    h->planes = Le16(p + 12);
    h->bitCount = Le16(p + 14);
    h->compression = Le32(p + 16);
    h->sizeImage = Le32(p + 20);
    h->xPelsPerMeter = int32_t(Le32(p + 24));
    h->yPelsPerMeter = int32_t(Le32(p + 28));
    h->clrUsed = Le32(p + 32);
    h->clrImportant = Le32(p + 36);
    return true;
}

AviOpenResult AviFile::Open(const std::string& path, std::unique_ptr<AviFile>* out) {
    ReadOnlyFile f;
    if (!f.Open(path, PathMode::kConfined)) return kAviFileOpen;
    return Open(std::move(f), out);
}

// Writes *out on success alone; any failure leaves the caller's pointer unchanged and frees the
// half-built object.
AviOpenResult AviFile::Open(ReadOnlyFile file, std::unique_ptr<AviFile>* out) {
    try {
        auto avi = std::unique_ptr<AviFile>(new AviFile());
        avi->file_ = std::move(file);
        // The reference and the lambdas below must refer to the member, so the file is moved into
        // the object first.
        const ReadOnlyFile& f = avi->file_;
        const uint64_t fileSize = f.Size();
        uint8_t head[12];
        if (fileSize < 12) return kAviNotAvi;
        if (f.ReadAt(0, head, 12) != 12) return kAviFileRead;
        if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) return kAviNotAvi;
        // The stored size leaves out the first 8 bytes: 1000 means the data ends at 1008, and a
        // 1007-byte file is refused. The 64-bit sum cannot wrap. Bytes after this end are allowed
        // but not parsed.
        const uint64_t riffEnd = 8 + uint64_t(Le32(head + 4));
        if (riffEnd > fileSize) return kAviBadFormat;
        // The walker's reader returns an unsigned count, so a failed read is passed on as 0 bytes.
        RiffWalker::Reader reader = [&f](uint64_t at, uint8_t* buf, size_t n) -> size_t {
            const int64_t r = f.ReadAt(at, buf, n);
            return r < 0 ? 0 : size_t(r);
        };
        auto read = [&f](uint64_t at, void* buf, size_t n) { return f.ReadAt(at, buf, n) == int64_t(n); };

        bool haveMain = false;
        RiffChunk movi, idx1;
        bool haveMovi = false, haveIdx = false;
        RiffWalker top(reader, 12, riffEnd);
        RiffChunk c;
        while (top.Next(&c)) {
            if (!c.fits) return kAviBadFormat;
            if (c.IsList() && c.listType == RiffId("hdrl")) {
                RiffWalker hdrl(reader, c.ChildrenBegin(), c.End());
                RiffChunk h;
                while (hdrl.Next(&h)) {
                    if (!h.fits) return kAviBadFormat;
                    if (h.id == RiffId("avih")) {
                        // The last field used, the height, occupies bytes 36..39, so 40 bytes are
                        // enough.
                        if (h.size < 40) return kAviBadFormat;
                        uint8_t m[40];
                        if (!read(h.body, m, sizeof m)) return kAviFileRead;
                        avi->usPerFrame_ = Le32(m);
                        avi->width_ = int32_t(Le32(m + 32));
                        avi->height_ = int32_t(Le32(m + 36));
                        haveMain = true;
                    } else if (h.IsList() && h.listType == RiffId("strl")) {
                        if (avi->streams_.size() >= kMaxStreams) return kAviBadFormat;
                        AviStream s;
                        bool haveStrh = false, haveStrf = false;
                        RiffWalker strl(reader, h.ChildrenBegin(), h.End());
                        RiffChunk e;
                        while (strl.Next(&e)) {
                            if (!e.fits) return kAviBadFormat;
                            if (e.id == RiffId("strh")) {
                                if (e.size < 48) return kAviBadFormat;
                                // The last 8 bytes, the frame rectangle, are optional. The buffer
                                // starts as zeros, so a 52-byte header fills frame[0] and frame[1]
                                // and leaves the other two 0.
                                uint8_t b[56] = {};
                                const size_t n = e.size < 56 ? e.size : 56;
                                if (!read(e.body, b, n)) return kAviFileRead;
                                AviStreamHeader& sh = s.header;
                                sh.type = Le32(b);
                                sh.handler = Le32(b + 4);
                                sh.flags = Le32(b + 8);
                                sh.priority = Le16(b + 12);
                                sh.language = Le16(b + 14);
                                sh.initialFrames = Le32(b + 16);
                                sh.scale = Le32(b + 20);
                                sh.rate = Le32(b + 24);
                                sh.start = Le32(b + 28);
                                sh.length = Le32(b + 32);
                                sh.suggestedBufferSize = Le32(b + 36);
                                sh.quality = Le32(b + 40);
                                sh.sampleSize = Le32(b + 44);
                                for (int i = 0; i < 4; ++i) sh.frame[i] = int16_t(Le16(b + 48 + 2 * i));
                                haveStrh = true;
                            } else if (e.id == RiffId("strf")) {
                                // Checked before the resize so that the file cannot dictate a huge
                                // allocation. An empty format is accepted and counts as present.
                                if (e.size > kMaxFormat) return kAviBadFormat;
                                s.format.resize(e.size);
                                if (e.size && !read(e.body, s.format.data(), e.size)) return kAviFileRead;
                                haveStrf = true;
                            }
                        }
                        // A stream's position in the list is the number its chunk ids carry, so an
                        // incomplete one fails the file; skipping it would shift the numbers of
                        // those after it.
                        if (!haveStrh || !haveStrf) return kAviBadFormat;
                        avi->streams_.push_back(std::move(s));
                    }
                }
            } else if (c.IsList() && c.listType == RiffId("movi")) {
                // Just noted here; a later movi list would replace this one.
                movi = c;
                haveMovi = true;
            } else if (c.id == RiffId("idx1")) {
                idx1 = c;
                haveIdx = true;
            }
        }
        if (!haveMain || !haveMovi) return kAviBadFormat;

        // Returns whether the file is still acceptable, not whether a chunk was stored: a chunk
        // that belongs to no known stream is passed over with true, while data running past movi
        // or too many chunks give false.
        auto add = [&](uint32_t id, uint64_t offset, uint32_t size, bool key) -> bool {
            const int s = StreamOf(id);
            if (s < 0 || size_t(s) >= avi->streams_.size()) return true; // another chunk ("rec ", "JUNK")
            if (offset + size > movi.End()) return false;
            auto& chunks = avi->streams_[size_t(s)].chunks;
            if (chunks.size() >= kMaxChunks) return false;
            chunks.push_back(AviChunkRef{offset, size, key});
            return true;
        };
        bool indexed = false;
        // An index too short for one 16-byte entry counts as absent, and movi is walked instead. A
        // partial last entry is dropped: 40 bytes give n = 2.
        if (haveIdx && idx1.size >= 16) {
            // Offsets count from the "movi" type, or (some writers) from the file's start.
            const uint64_t n = idx1.size / 16;
            std::vector<uint8_t> entries(size_t(n) * 16);
            if (!read(idx1.body, entries.data(), entries.size())) return kAviFileRead;
            uint64_t base = movi.body;
            if (n > 0) {
                const uint32_t first = Le32(&entries[8]);
                // The first entry decides for the whole index. With movi.body at 2000, a first
                // offset of 4 is relative and means 2004; a first offset of 2004 is already a file
                // position, so the base becomes 0.
                if (first >= movi.body) base = 0;
            }
            for (uint64_t i = 0; i < n; ++i) {
                const uint8_t* e = &entries[size_t(i) * 16];
                const uint64_t at = base + Le32(e + 8);
                // The 8-byte chunk header must lie inside movi before it is read.
                if (at < movi.ChildrenBegin() || at + 8 > movi.End()) return kAviBadFormat;
                uint8_t h[8];
                if (!read(at, h, 8)) return kAviFileRead;
                // The id found in the file must match the entry's, which catches a wrong base or
                // an index that does not belong to this data.
                if (Le32(h) != Le32(e)) return kAviBadFormat;
                // The data begins after the 8-byte header. Its size comes from the entry, and bit
                // 0x10 of the entry's flags marks a key chunk.
                if (!add(Le32(e), at + 8, Le32(e + 12), (Le32(e + 4) & 0x10) != 0)) return kAviBadFormat;
            }
            indexed = true;
        }
        if (!indexed) {
            // Without an index there are no flags, so the chunks found here are all marked as key.
            // Chunks grouped in "rec " lists are added in file order like those directly in movi.
            RiffWalker walk(reader, movi.ChildrenBegin(), movi.End());
            RiffChunk m;
            while (walk.Next(&m)) {
                if (!m.fits) return kAviBadFormat;
                if (m.IsList() && m.listType == RiffId("rec ")) {
                    RiffWalker rec(reader, m.ChildrenBegin(), m.End());
                    RiffChunk r;
                    while (rec.Next(&r)) {
                        if (!r.fits || !add(r.id, r.body, r.size, true)) return kAviBadFormat;
                    }
                } else if (!add(m.id, m.body, m.size, true)) {
                    return kAviBadFormat;
                }
            }
        }
        *out = std::move(avi);
        return kAviOk;
    } catch (const std::bad_alloc&) {
        return kAviMemory;
    }
}

// An empty chunk succeeds with an empty vector and no read. A bad stream or chunk number leaves
// *data alone, but after a short read it is already resized and its contents must not be used.
bool AviFile::ReadChunk(size_t stream, uint32_t n, std::vector<uint8_t>* data) const {
    if (stream >= streams_.size() || n >= streams_[stream].chunks.size() || !data) return false;
    const AviChunkRef& c = streams_[stream].chunks[n];
    data->resize(c.size);
    return c.size == 0 || file_.ReadAt(c.offset, data->data(), c.size) == int64_t(c.size);
}

} // namespace plat::media
