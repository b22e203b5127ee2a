// LZSS decoder and tree-search encoder over the module's one ring.
#include "engine/shell/datafiles/lzss.h"

#include <cstring>

#include "engine/shell/services/dbg.h"

namespace {

constexpr int kNil = kLzssRingSize; // empty tree link
constexpr size_t kCopySlack = 24;   // most bytes a reference's piecewise copy writes

// The ring shared by the decoder and the encoder; the encoder mirrors the first 17 bytes past the end so
// that string comparisons never wrap.
uint8_t g_ring[kLzssRingSize + kLzssMaxMatch - 1];

// Search trees of the encoder: per ring position a left and a right child and a parent; the 256 roots
// (one per first byte) are right children of the nodes kRingSize + 1 + byte.
int g_lson[kLzssRingSize + 1];
int g_rson[kLzssRingSize + 257];
int g_dad[kLzssRingSize + 1];
int g_matchPos;
int g_matchLen;

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint64_t LoadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint32_t GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

namespace {

// Per flag byte: the number of references, the run of literals before each, then the run after the last.
struct GroupShapes {
    uint8_t shape[256][10];
    constexpr GroupShapes() : shape() {
        for (unsigned c = 0; c < 256; ++c) {
            unsigned refs = 0, run = 0;
            for (unsigned i = 0; i < 8; ++i) {
                if ((c >> i) & 1) {
                    ++run;
                } else {
                    shape[c][1 + refs++] = uint8_t(run);
                    run = 0;
                }
            }
            shape[c][0] = uint8_t(refs);
            shape[c][1 + refs] = uint8_t(run);
        }
    }
};
constexpr GroupShapes kGroupShapes;

// Per distance d below 8 (index 8 for any farther one): the mask of the d-byte period, the multiplier that
// repeats it through 8 bytes, and for the pieces at bytes 8 and 16 the right and left shifts (in bits)
// that turn the period to the phase they start at (8 mod d, 16 mod d). A farther source keeps its 8 bytes
// as they are.
constexpr uint64_t kNearMask[9] = {0,
                                   0xFFull,
                                   0xFFFFull,
                                   0xFFFFFFull,
                                   0xFFFFFFFFull,
                                   0xFFFFFFFFFFull,
                                   0xFFFFFFFFFFFFull,
                                   0xFFFFFFFFFFFFFFull,
                                   ~uint64_t(0)};
constexpr uint64_t kNearRepeat[9] = {0,
                                     0x0101010101010101ull,
                                     0x0001000100010001ull,
                                     0x0001000001000001ull,
                                     0x0000000100000001ull,
                                     0x0000010000000001ull,
                                     0x0001000000000001ull,
                                     0x0100000000000001ull,
                                     1};
constexpr uint8_t kNearTurn[9][4] = {{0, 0, 0, 0},     {0, 8, 0, 8},    {0, 16, 0, 16},
                                     {16, 8, 8, 16},   {0, 32, 0, 32},  {24, 16, 8, 32},
                                     {16, 32, 32, 16}, {8, 48, 16, 40}, {0, 0, 0, 0}};

} // namespace

// The output doubles as the history: a reference whose source byte was produced by this call reads it from
// the output; only sources older than the call come from the ring, which is never written here. So the
// per-byte work is a plain copy and a caller without a ring of its own can pass a constant one.
LzssDecodeResult FIL_LzssDecodeCore(uint8_t* out, const uint8_t* in, size_t inLen, size_t limit,
                                    const uint8_t* ring) {
    LzssDecodeResult res;
    if (in == nullptr) inLen = 0;
    if (out == nullptr) limit = 0;
    const uint8_t* ip = in;
    const uint8_t* const iend = in + inLen;
    size_t produced = 0; // bytes stored in out
    unsigned flags = 0;

    // One reference: dist is how far back (1..4096) the source lies from the write position.
    auto reference = [&](unsigned b1, unsigned b2) -> bool {
        const unsigned pos = b1 | ((b2 & 0xF0) << 4);
        const size_t len = (b2 & 0x0F) + 3;
        const size_t room = limit - produced;
        const unsigned r = unsigned(kLzssStart + produced) & (kLzssRingSize - 1);
        const size_t dist = ((r - pos - 1) & (kLzssRingSize - 1)) + 1;
        uint8_t* dst = out + produced;
        if (dist <= produced && room >= kCopySlack) {
            // Copies in 8-byte pieces may write up to 24 bytes; what lies past len is rewritten by what
            // follows. A source closer than 8 bytes repeats with period dist, so after the first 8 bytes
            // (one at a time) the pieces come from a multiple of dist at least 8 back.
            if (dist >= size_t(kLzssMaxMatch)) {
                std::memcpy(dst, dst - dist, kLzssMaxMatch);
            } else if (dist >= 8) {
                for (size_t k = 0; k < len; k += 8) std::memcpy(dst + k, dst + k - dist, 8);
            } else {
                static constexpr uint8_t kStep[8] = {8, 8, 8, 9, 8, 10, 12, 14};
                const uint8_t* src = dst - dist;
                for (size_t k = 0; k < 8; ++k) dst[k] = src[k];
                const size_t step = kStep[dist];
                for (size_t k = 8; k < len; k += 8) std::memcpy(dst + k, dst + k - step, 8);
            }
            produced += len;
            return true;
        }
        if (dist <= produced && len <= room) {
            const uint8_t* src = dst - dist;
            for (size_t k = 0; k < len; ++k) dst[k] = src[k];
            produced += len;
            return true;
        }
        for (size_t k = 0; k < len; ++k) {
            const uint8_t c = dist <= produced ? out[produced - dist] : ring[(pos + k) & (kLzssRingSize - 1)];
            if (produced >= limit) {
                res.overflow = true;
                res.overflowByte = c;
                return false;
            }
            out[produced++] = c;
        }
        return true;
    };

    for (;;) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (ip == iend) {
                res.end = 1;
                break;
            }
            // A whole group fits in the input (with 8 bytes to spare) and in the output: no per-item
            // checks. A run of literals is copied as one 8-byte piece, what lies past it being rewritten
            // by what follows.
            if (iend - ip >= kLzssGroupBytes + 8 &&
                limit - produced >= size_t(kLzssGroupOutput + kCopySlack)) {
                const unsigned c = *ip++;
                if (c == 0xFF) {
                    std::memcpy(out + produced, ip, 8);
                    ip += 8;
                    produced += 8;
                    continue;
                }
                // The group as its references, each behind a run of literals (maybe none), then the last
                // run: a loop of one round per reference, with the runs copied as 8-byte pieces.
                const uint8_t* const seg = kGroupShapes.shape[c];
                const unsigned refs = seg[0];
                for (unsigned j = 1; j <= refs; ++j) {
                    const unsigned run = seg[j];
                    std::memcpy(out + produced, ip, 8);
                    produced += run;
                    ip += run;
                    const unsigned b1 = ip[0], b2 = ip[1];
                    ip += 2;
                    const unsigned pos = b1 | ((b2 & 0xF0) << 4);
                    const unsigned r = unsigned(kLzssStart + produced) & (kLzssRingSize - 1);
                    const size_t dist = ((r - pos - 1) & (kLzssRingSize - 1)) + 1;
                    uint8_t* dst = out + produced;
                    if (dist > produced) [[unlikely]] {
                        reference(b1, b2); // a source older than the call, in the ring
                    } else {
                        // The first 8 bytes with no branch on the distance: a source closer than 8
                        // bytes is its period repeated in a register (a farther one passes unchanged).
                        // Only a reference longer than 8 bytes asks which kind it is: the pieces after
                        // the first read bytes already final or, for a near source, are the period
                        // turned to their phase.
                        const size_t near = dist < 8 ? dist : 8;
                        const uint64_t mask = kNearMask[near];
                        const uint64_t repeat = kNearRepeat[near];
                        const uint64_t v = LoadU64(dst - dist) & mask;
                        const uint64_t p0 = v * repeat;
                        std::memcpy(dst, &p0, 8);
                        const size_t len = (b2 & 0x0F) + 3;
                        if (len > 8) {
                            if (dist >= 8) {
                                std::memcpy(dst + 8, dst + 8 - dist, 8);
                                std::memcpy(dst + 16, dst + 16 - dist, 8);
                            } else {
                                const uint8_t* const turn = kNearTurn[near];
                                const uint64_t p1 = (((v >> turn[0]) | (v << turn[1])) & mask) * repeat;
                                const uint64_t p2 = (((v >> turn[2]) | (v << turn[3])) & mask) * repeat;
                                std::memcpy(dst + 8, &p1, 8);
                                std::memcpy(dst + 16, &p2, 8);
                            }
                        }
                        produced += len;
                    }
                }
                const unsigned last = seg[refs + 1];
                std::memcpy(out + produced, ip, 8);
                produced += last;
                ip += last;
                flags = 0;
                continue;
            }
            // The last groups: one item at a time.
            if (iend - ip >= kLzssGroupBytes && limit - produced >= size_t(kLzssGroupOutput + kCopySlack)) {
                unsigned c = *ip++;
                for (int i = 0; i < 8; ++i, c >>= 1) {
                    if (c & 1) {
                        out[produced++] = *ip++;
                    } else {
                        const unsigned b1 = ip[0], b2 = ip[1];
                        ip += 2;
                        reference(b1, b2);
                    }
                }
                flags = 0;
                continue;
            }
            flags = *ip++ | 0xFF00u;
        }
        if (ip == iend) {
            res.end = 2;
            break;
        }
        if (flags & 1) {
            const uint8_t c = *ip++;
            if (produced >= limit) {
                res.overflow = true;
                res.overflowByte = c;
                break;
            }
            out[produced++] = c;
        } else {
            const unsigned b1 = *ip++;
            if (ip == iend) {
                res.end = 3;
                break;
            }
            const unsigned b2 = *ip++;
            if (!reference(b1, b2)) break;
        }
    }
    res.produced = produced;
    return res;
}

int FIL_LzssDecode(uint8_t* out, const uint8_t* in, int inLen, int limit) {
    std::memset(g_ring, ' ', kLzssStart);
    const LzssDecodeResult res =
        FIL_LzssDecodeCore(out, in, inLen > 0 ? size_t(inLen) : 0, limit > 0 ? size_t(limit) : 0, g_ring);
    // Every ring position now takes the last byte this call wrote there.
    const size_t produced = res.produced;
    const size_t from = produced > size_t(kLzssRingSize) ? produced - kLzssRingSize : 0;
    for (size_t j = from; j < produced; ++j) g_ring[(kLzssStart + j) & (kLzssRingSize - 1)] = out[j];
    if (res.overflow) {
        g_ring[(kLzssStart + produced) & (kLzssRingSize - 1)] = res.overflowByte;
        DBG_Warning(0, "エラーだす");
        return int(produced + 1);
    }
    static const char* const kEndLines[] = {"", "１\n", "２\n", "３\n"};
    DBG_Print("%s", kEndLines[res.end]);
    return int(produced);
}

namespace {

void InitTree() {
    for (int i = kLzssRingSize + 1; i <= kLzssRingSize + 256; ++i) g_rson[i] = kNil;
    for (int i = 0; i < kLzssRingSize; ++i) g_dad[i] = kNil;
}

// Inserts the string at r into its tree and leaves the longest match in g_matchPos/g_matchLen (on equal
// lengths the first candidate met wins). A full-length match takes the old node's place.
void InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &g_ring[r];
    int p = kLzssRingSize + 1 + key[0];
    g_rson[r] = g_lson[r] = kNil;
    g_matchLen = 0;
    for (;;) {
        if (cmp >= 0) {
            if (g_rson[p] != kNil) {
                p = g_rson[p];
            } else {
                g_rson[p] = r;
                g_dad[r] = p;
                return;
            }
        } else {
            if (g_lson[p] != kNil) {
                p = g_lson[p];
            } else {
                g_lson[p] = r;
                g_dad[r] = p;
                return;
            }
        }
        int i = 1;
        for (; i < kLzssMaxMatch; ++i) {
            cmp = int(key[i]) - int(g_ring[p + i]);
            if (cmp != 0) break;
        }
        if (i > g_matchLen) {
            g_matchPos = p;
            g_matchLen = i;
            if (i >= kLzssMaxMatch) break;
        }
    }
    g_dad[r] = g_dad[p];
    g_lson[r] = g_lson[p];
    g_rson[r] = g_rson[p];
    g_dad[g_lson[p]] = r;
    g_dad[g_rson[p]] = r;
    if (g_rson[g_dad[p]] == p) {
        g_rson[g_dad[p]] = r;
    } else {
        g_lson[g_dad[p]] = r;
    }
    g_dad[p] = kNil;
}

void DeleteNode(int p) {
    if (g_dad[p] == kNil) return;
    int q;
    if (g_rson[p] == kNil) {
        q = g_lson[p];
    } else if (g_lson[p] == kNil) {
        q = g_rson[p];
    } else {
        q = g_lson[p];
        if (g_rson[q] != kNil) {
            do q = g_rson[q];
            while (g_rson[q] != kNil);
            g_rson[g_dad[q]] = g_lson[q];
            g_dad[g_lson[q]] = g_dad[q];
            g_lson[q] = g_lson[p];
            g_dad[g_lson[p]] = q;
        }
        g_rson[q] = g_rson[p];
        g_dad[g_rson[p]] = q;
    }
    g_dad[q] = g_dad[p];
    if (g_rson[g_dad[p]] == p) {
        g_rson[g_dad[p]] = q;
    } else {
        g_lson[g_dad[p]] = q;
    }
    g_dad[p] = kNil;
}

// Writes the stream for n bytes at out; returns its length.
size_t EncodeStream(uint8_t* out, const uint8_t* in, size_t n) {
    constexpr int N = kLzssRingSize, F = kLzssMaxMatch;
    InitTree();
    std::memset(g_ring, ' ', kLzssStart);
    // The look-ahead area is cleared so that the choice among equal matches never depends on an earlier call.
    std::memset(g_ring + kLzssStart, 0, sizeof g_ring - kLzssStart);
    int s = 0, r = kLzssStart;
    size_t inPos = 0;
    int len = 0;
    for (; len < F && inPos < n; ++len) g_ring[r + len] = in[inPos++];
    if (len == 0) return 0;
    for (int i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);

    uint8_t code[17];
    int codePos = 1;
    unsigned mask = 1;
    code[0] = 0;
    size_t outPos = 0;
    do {
        if (g_matchLen > len) g_matchLen = len;
        if (g_matchLen <= kLzssThreshold) {
            g_matchLen = 1;
            code[0] |= uint8_t(mask);
            code[codePos++] = g_ring[r];
        } else {
            code[codePos++] = uint8_t(g_matchPos);
            code[codePos++] = uint8_t(((g_matchPos >> 4) & 0xF0) | (g_matchLen - (kLzssThreshold + 1)));
        }
        mask <<= 1;
        if ((mask & 0xFF) == 0) {
            std::memcpy(out + outPos, code, size_t(codePos));
            outPos += size_t(codePos);
            code[0] = 0;
            codePos = 1;
            mask = 1;
        }
        const int last = g_matchLen;
        int i = 0;
        for (; i < last && inPos < n; ++i) {
            const uint8_t c = in[inPos++];
            DeleteNode(s);
            g_ring[s] = c;
            if (s < F - 1) g_ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < last) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (codePos > 1) {
        std::memcpy(out + outPos, code, size_t(codePos));
        outPos += size_t(codePos);
    }
    return outPos;
}

} // namespace

int FIL_LzssEncode(uint8_t* out, const uint8_t* in, int n) {
    if (out == nullptr || in == nullptr || n <= 0) return 0;
    const size_t total = kLzssHeaderSize + EncodeStream(out + kLzssHeaderSize, in, size_t(n));
    PutU32(out, uint32_t(total));
    PutU32(out + 4, uint32_t(n));
    return int(total);
}

int FIL_LzssEncodeBlock(uint8_t* out, const uint8_t* in, const uint8_t* block, int total,
                        uint32_t headerValue) {
    if (out == nullptr || block == nullptr || total <= kLzssBlockSize || in == nullptr) return 0;
    uint8_t* stream = out + kLzssHeaderSize + kLzssBlockSize;
    std::memcpy(out + kLzssHeaderSize, block, kLzssBlockSize);
    const size_t length =
        kLzssHeaderSize + kLzssBlockSize + EncodeStream(stream, in, size_t(total - kLzssBlockSize));
    PutU32(out, uint32_t(length));
    PutU32(out + 4, headerValue);
    return int(length);
}

int FIL_LzssCompressFile(const char* source, const char* target) {
    FilBuffer src;
    const int n = FIL_LoadFile(source, src);
    if (n <= 0) return 0;
    FilBuffer packed(FIL_LzssBound(size_t(n)));
    if (packed.empty()) return 0;
    const int length = FIL_LzssEncode(packed.data(), src.data(), n);
    if (length <= 0) return 0;
    return FIL_WriteFile(target, packed.data(), length) == length ? length : 0;
}

bool FIL_LzssPlausible(uint64_t streamLen, uint64_t unpacked) {
    if (unpacked > kLzssMaxUnpacked) return false;
    const uint64_t most = (streamLen * kLzssGroupOutput + kLzssGroupBytes - 1) / kLzssGroupBytes;
    return unpacked <= most;
}

bool FIL_LzssMemberAffordable(uint64_t streamLen, uint64_t unpacked) {
    if (unpacked > kLzssMaxUnpacked) return false;
    return unpacked <= kLzssForgivenUnpacked || FIL_LzssPlausible(streamLen, unpacked);
}

int FIL_LzssUnpackMemory(FilBuffer& in, FilBuffer& out) {
    out.Free();
    int result = 0;
    if (in.size() >= size_t(kLzssHeaderSize)) {
        const uint32_t unpacked = GetU32(in.data() + 4);
        const size_t streamLen = in.size() - kLzssHeaderSize;
        if (unpacked > 0 && FIL_LzssPlausible(streamLen, unpacked) && out.Alloc(unpacked)) {
            const int produced =
                FIL_LzssDecode(out.data(), in.data() + kLzssHeaderSize, int(streamLen), int(unpacked));
            result = produced < int(unpacked) ? produced : int(unpacked);
        }
    }
    in.Free();
    return result;
}

int FIL_LzssUnpackFile(const char* name, FilBuffer& out) {
    FilBuffer in;
    out.Free();
    if (FIL_LoadFile(name, in) <= 0) return 0;
    return FIL_LzssUnpackMemory(in, out);
}
