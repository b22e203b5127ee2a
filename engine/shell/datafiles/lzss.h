// LZSS coding of packed archive members: the decoder every loader uses and the tree-search encoder that
// builds packed data.
//
// A stream is a sequence of groups: one flag byte, then up to eight items, flag bits taken from the least
// significant upward. A set bit is one literal byte; a clear bit is a two-byte reference b1, b2 into a
// 4096-byte ring: position b1 | ((b2 & 0xF0) << 4), length (b2 & 0x0F) + 3. Before a member the ring's
// first 4078 bytes are spaces and writing starts at 4078.
//
// Packed data as the encoder writes it: uint32 total length (header included), uint32 unpacked size, then
// the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shell/datafiles/fil.h"

constexpr int kLzssRingSize = 4096;
constexpr int kLzssMaxMatch = 18;
constexpr int kLzssThreshold = 2;
constexpr int kLzssStart = kLzssRingSize - kLzssMaxMatch; // 4078
constexpr int kLzssHeaderSize = 8;
// Longest output one stream byte can stand for: a group of 17 bytes yields at most 8 * 18 = 144 bytes.
constexpr int kLzssGroupBytes = 17;
constexpr int kLzssGroupOutput = 8 * kLzssMaxMatch;

// Decodes an LZSS stream of inLen bytes into out, storing at most limit bytes. Returns the number of bytes
// the stream produced; when it would produce more than limit, the first byte beyond is counted, decoding
// stops and a warning box says so. The end of the input is reported as a debug line ("１" at a group
// boundary, "２" before an item, "３" between a reference's two bytes). Uses the module's one ring, whose
// last 18 bytes keep what the previous call left there: window thread only.
int FIL_LzssDecode(uint8_t* out, const uint8_t* in, int inLen, int limit);

// The decoding rule alone, for decoders with a ring of their own: out receives at most limit bytes, and
// sources older than the call are read from ring (4096 bytes, never written). No diagnostics.
struct LzssDecodeResult {
    size_t produced = 0;   // bytes stored in out
    bool overflow = false; // the stream went on past limit (overflowByte is the first byte beyond)
    uint8_t overflowByte = 0;
    int end = 0; // how the input ended: 1 at a group boundary, 2 before an item, 3 inside one
};
LzssDecodeResult FIL_LzssDecodeCore(uint8_t* out, const uint8_t* in, size_t inLen, size_t limit,
                                    const uint8_t* ring);

// Most bytes FIL_LzssEncode can write for n input bytes: the header, every byte as a literal and one flag
// byte per eight of them.
constexpr size_t FIL_LzssBound(size_t n) {
    return kLzssHeaderSize + n + (n + 7) / 8;
}

// Packs n bytes into out (FIL_LzssBound(n) bytes of room): header (total length, n) then the stream.
// Returns the packed length; an empty input writes nothing and gives 0.
int FIL_LzssEncode(uint8_t* out, const uint8_t* in, int n);

// Writes the header (total length, headerValue), then the 1024-byte block unchanged, then the stream of the
// total - 1024 bytes at in. out needs 1024 + FIL_LzssBound(total - 1024) bytes. A total of 1024 or less
// writes nothing and gives 0.
constexpr int kLzssBlockSize = 1024;
int FIL_LzssEncodeBlock(uint8_t* out, const uint8_t* in, const uint8_t* block, int total,
                        uint32_t headerValue);

// Loads the source file whole, packs it and writes the result to the target (whole or not at all).
// Returns the packed length, 0 when the source is empty or missing or the target cannot be written.
int FIL_LzssCompressFile(const char* source, const char* target);

// Decodes packed data held in memory (header and stream, total length n) into a new buffer sized by the
// unpacked size and returns the bytes produced (at most that size). The input buffer is released. A header
// that is short or announces more than the stream could produce (or more than kLzssMaxUnpacked) gives 0.
constexpr uint32_t kLzssMaxUnpacked = 256u * 1024u * 1024u;
int FIL_LzssUnpackMemory(FilBuffer& in, FilBuffer& out);
// Reads a file in the packed form and decodes it into a new buffer, as FIL_LzssUnpackMemory.
int FIL_LzssUnpackFile(const char* name, FilBuffer& out);

// Whether a packed stream of streamLen bytes can produce unpacked bytes: false when it announces more than
// 144 bytes per 17 stream bytes (rounded up) or more than kLzssMaxUnpacked.
bool FIL_LzssPlausible(uint64_t streamLen, uint64_t unpacked);

// The archives' members keep the size they announce, zero beyond what a short stream produced, up to
// kLzssForgivenUnpacked bytes; a member announcing more than that and more than its stream could produce
// (FIL_LzssPlausible) is refused, so that a few bytes never ask for a buffer of a quarter of a gigabyte.
constexpr uint32_t kLzssForgivenUnpacked = 1u << 20;
// Whether an archive member of streamLen stream bytes announcing unpacked bytes is unpacked: at most
// kLzssMaxUnpacked, and either at most kLzssForgivenUnpacked or plausible.
bool FIL_LzssMemberAffordable(uint64_t streamLen, uint64_t unpacked);
