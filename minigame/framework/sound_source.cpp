/*
 * Brings two kinds of sound file into memory and hands out PCM. A WAVE file is parsed once and cut
 * down to its sample bytes, while an Ogg file stays compressed in its stream and is decoded as
 * buffers are filled. The decoder reaches those bytes through four callbacks, which turn an
 * OggStreamRef back into a stream and move its MemoryCursor. COggFile::Read drives the decoders,
 * and inLoop_ carries over from one fill to the next which of the two streams is being read.
 * Format and sample total are those of the stream opened last.
 */
#include "minigame/framework/sound_source.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "minigame/framework/bytes.h"
#include "platform/media/riff.h"

namespace media = plat::media;

namespace {

uint16_t Le16(const uint8_t* p) {
    return ReadLe16(p);
}
uint32_t Le32(const uint8_t* p) {
    return ReadLe32(p);
}

} // namespace

// ---- CWaveFile ----

int CWaveFile::Open(const std::string& name) {
    Clear();
    format_ = WAVEFORMATEX{};
    if (Load(name) != 0) return -1;
    // After Load the buffer holds the raw file, headers included. Each failure below has to drop
    // it, or those bytes would pass for samples.
    auto fail = [this] {
        Clear();
        format_ = WAVEFORMATEX{};
        return -1;
    };
    media::RiffMemoryReader reader(buffer_.data(), buffer_.size());
    media::RiffChunk riff, fmt, data;
    if (!reader.DescendRiff(media::RiffId("WAVE"), nullptr, &riff)) return fail();
    // The fields taken below reach up to byte 13, so a chunk of under 16 bytes is refused before
    // it is indexed. A longer one is read whole and its tail ignored.
    if (!reader.Descend(media::RiffId("fmt "), &riff, &fmt) || fmt.size < 16) return fail();
    std::vector<uint8_t> f(fmt.size);
    if (reader.Read(f.data(), f.size()) != f.size()) return fail();
    const uint16_t tag = Le16(&f[0]);
    const uint16_t channels = Le16(&f[2]);
    const uint32_t rate = Le32(&f[4]);
    // Rate and channels become divisors for the sample width further down, hence the zero tests:
    // 176400 bytes per second / 44100 / 2 channels * 8 gives 16 bits.
    const uint32_t avg = Le32(&f[8]);
    const uint16_t align = Le16(&f[12]);
    if (tag != 1 || channels == 0 || rate == 0 || avg == 0) return fail();
    WAVEFORMATEX w;
    w.wFormatTag = 1;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.nAvgBytesPerSec = avg;
    w.nBlockAlign = align;
    // The bits come from the bytes per second, not from the chunk's own field.
    w.wBitsPerSample = static_cast<uint16_t>(avg / rate / channels * 8);
    w.cbSize = 0;
    reader.Ascend(fmt);
    // "data" is searched forward from the end of "fmt ".
    if (!reader.Descend(media::RiffId("data"), &riff, &data)) return fail();
    std::vector<uint8_t> pcm(data.size);
    if (reader.Read(pcm.data(), pcm.size()) != pcm.size()) return fail();
    // The reader was given the address of the old buffer_ contents, so it must not be used after
    // this swap.
    buffer_ = std::move(pcm);
    name_ = name;
    format_ = w;
    return 0;
}

int CWaveFile::Read(void*, uint32_t, bool, bool) {
    return -1;
}

uint32_t CWaveFile::GetSampleCount() {
    // Catches a format that is still zeroed, which would divide by zero below. For 16-bit stereo,
    // 176400 bytes / 2 / 2 makes 44100 samples per channel.
    if (format_.wBitsPerSample < 8 || format_.nChannels == 0) return 0;
    return static_cast<uint32_t>(GetSize() / (format_.wBitsPerSample / 8) / format_.nChannels);
}

uint32_t CWaveFile::GetByteCount() {
    return static_cast<uint32_t>(std::min<size_t>(GetSize(), 0xFFFFFFFFu));
}

// ---- MemoryCursor ----

size_t MemoryCursor::Read(void* dest, size_t size, size_t count) {
    if (!open || !bytes || !dest || size == 0) return 0;
    const uint64_t total = bytes->size();
    if (position >= total) return 0;
    // Rounds down to whole elements: with 10 bytes left, size 4 and count 5, two elements (8
    // bytes) are copied and the last 2 bytes stay unread. Dividing what remains also avoids a
    // count * size that could overflow.
    const uint64_t fit = std::min<uint64_t>(count, (total - position) / size);
    const uint64_t n = fit * size;
    std::memcpy(dest, bytes->data() + position, static_cast<size_t>(n));
    position += static_cast<uint32_t>(n);
    return static_cast<size_t>(fit);
}

int MemoryCursor::Seek(int64_t offset, int origin) {
    if (!open || !bytes) return -1;
    const int64_t total = static_cast<int64_t>(bytes->size());
    int64_t target;
    switch (origin) {
    case 0:
        if (offset < 0) return -1;
        target = offset;
        break;
    case 1:
        // Testing the offset against the size first keeps the sum below from overflowing. The end
        // itself is a valid target.
        if (offset > total || offset < -total) return -1;
        target = static_cast<int64_t>(position) + offset;
        if (target < 0 || target > total) return -1;
        break;
    case 2:
        if (offset > 0 || offset < -total) return -1;
        target = total + offset;
        break;
    default:
        return -1;
    }
    if (target > static_cast<int64_t>(UINT32_MAX)) return -1;
    position = static_cast<uint32_t>(target);
    return 0;
}

int MemoryCursor::Close() {
    if (!open || !bytes) return 9;
    open = false;
    position = 0;
    bytes = nullptr;
    return 0;
}

long MemoryCursor::Tell() {
    if (!open || !bytes) return 9;
    return static_cast<long>(position);
}

// ---- callbacks ----

namespace {

COggFile::Stream* StreamOf(void* source) {
    auto* ref = static_cast<OggStreamRef*>(source);
    // GetStream masks its index with 1, so a wrong index has to be caught here: 2 would otherwise
    // come out as stream 0.
    if (!ref || !ref->owner || (ref->index != 0 && ref->index != 1)) return nullptr;
    return &ref->owner->GetStream(ref->index);
}

const plat::sound::VorbisCallbacks kCallbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback,
                                                 OggTellCallback};

} // namespace

size_t OggReadCallback(void* dest, size_t size, size_t count, void* source) {
    COggFile::Stream* s = StreamOf(source);
    return s ? s->cursor.Read(dest, size, count) : 0;
}

int OggSeekCallback(void* source, int64_t offset, int origin) {
    COggFile::Stream* s = StreamOf(source);
    return s ? s->cursor.Seek(offset, origin) : 0;
}

int OggCloseCallback(void* source) {
    COggFile::Stream* s = StreamOf(source);
    if (!s) return 0;
    s->decoder.ZeroFill();
    return s->cursor.Close();
}

long OggTellCallback(void* source) {
    COggFile::Stream* s = StreamOf(source);
    return s ? s->cursor.Tell() : 0;
}

// ---- COggFile ----

COggFile::~COggFile() {
    Close();
}

int COggFile::Open(const std::string& name) {
    Close();
    return OpenStream(name, 0);
}

int COggFile::OpenPair(const std::string& intro, const std::string& loop) {
    Close();
    if (!intro.empty()) {
        if (OpenStream(intro, 0) != 0) return -1;
    } else {
        // Without an intro, stream 0 stays closed and the first streaming fill has to begin with
        // stream 1.
        inLoop_ = true;
    }
    if (!loop.empty() && OpenStream(loop, 1) != 0) return -1;
    return 0;
}

int COggFile::OpenStream(const std::string& name, int index) {
    if (index != 0 && index != 1) return -1;
    Stream& s = streams_[index];
    if (s.cursor.open) {
        s.decoder.Clear();
        s.cursor = MemoryCursor{};
    }
    if (Load(name, &s.bytes) != 0) return -1;
    // Cursor and ref must be in place before the decoder opens, because opening already reads
    // through the callbacks. Both hold addresses inside this object, so it has to stay where it is
    // while a stream is open.
    s.cursor = MemoryCursor{true, 0, &s.bytes};
    s.ref = OggStreamRef{this, index};
    if (s.decoder.Open(&s.ref, kCallbacks) != 0) {
        Close();
        return -1;
    }
    plat::sound::VorbisInfo info;
    if (!s.decoder.Info(-1, &info) || info.channels <= 0 || info.channels > 0xFFFF || info.rate <= 0) {
        Close();
        return -1;
    }
    if (name_.empty()) name_ = name;
    // The decoder is asked for 16-bit samples, so 44100 Hz stereo gives a block of 4 bytes and
    // 176400 bytes per second. In a pair the loop, opened second, overwrites the intro's values,
    // so both files need the same rate and channels.
    format_.wFormatTag = 1;
    format_.nChannels = static_cast<uint16_t>(info.channels);
    format_.nSamplesPerSec = static_cast<uint32_t>(info.rate);
    format_.nBlockAlign = static_cast<uint16_t>(2 * info.channels);
    format_.wBitsPerSample = 16;
    format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
    format_.cbSize = 0;
    sampleTotal_ = s.decoder.PcmTotal(-1);
    return 0;
}

void COggFile::Close() {
    for (Stream& s : streams_) {
        // Clearing a vorbisfile decoder calls the close callback, so this comes while ref and
        // cursor still stand.
        if (s.cursor.open) s.decoder.Clear();
        s.decoder.ZeroFill();
        s.cursor = MemoryCursor{};
        s.ref = OggStreamRef{};
    }
    format_ = WAVEFORMATEX{};
    sampleTotal_ = 0;
    inLoop_ = false;
}

long COggFile::ReadStream(int i, uint8_t* dest, uint32_t bytes) {
    const int len = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX));
    // Little-endian, 2-byte, signed samples. One call may deliver far less than asked for, which
    // is why the callers loop.
    return streams_[i].decoder.Read(reinterpret_cast<char*>(dest), len, 0, 2, 1, nullptr);
}

int COggFile::Read(void* destination, uint32_t bytes, bool loop, bool streaming) {
    auto* d = static_cast<uint8_t*>(destination);
    if (!d) return -1;
    uint32_t filled = 0;
    if (!streaming) {
        while (filled < bytes) {
            const long n = ReadStream(0, d + filled, bytes - filled);
            if (n <= 0) break; // the end, or a damaged stream
            filled += static_cast<uint32_t>(std::min<long>(n, bytes - filled));
        }
        std::memset(d + filled, 0, bytes - filled);
        streams_[0].decoder.PcmSeek(0);
        return 1;
    }
    int current = inLoop_ ? 1 : 0;
    bool rewound = false; // the current pass began with a rewind and has yielded nothing yet
    for (;;) {
        long n;
        do {
            n = ReadStream(current, d + filled, bytes - filled);
            if (n > 0) {
                filled += static_cast<uint32_t>(std::min<long>(n, bytes - filled));
                rewound = false;
            }
        } while (n > 0 && filled < bytes);
        // A fill that uses up the stream exactly still reports 0; the end shows at the next call,
        // which gets no samples.
        if (filled >= bytes) return 0;
        // The current stream has ended (or failed, which ends it the same way).
        bool more = loop && !rewound;
        if (more) {
            // With 600 bytes left in the intro and 1000 wanted, 600 come from stream 0 and 400
            // from the start of stream 1. A single file has no stream 1 and rewinds itself.
            if (current == 0 && streams_[1].cursor.open) {
                current = 1;
                inLoop_ = true;
            }
            more = streams_[current].decoder.PcmSeek(0) == 0;
            // A pass that yields nothing after this rewind ends the fill; without the flag an
            // empty loop would spin forever.
            rewound = true;
        }
        if (!more) {
            std::memset(d + filled, 0, bytes - filled);
            Close();
            return 1;
        }
    }
}

uint8_t* COggFile::GetData() {
    return streams_[0].bytes.empty() ? nullptr : streams_[0].bytes.data();
}

uint32_t COggFile::GetSampleCount() {
    return static_cast<uint32_t>(static_cast<uint64_t>(sampleTotal_));
}

uint32_t COggFile::GetByteCount() {
    // The total counts samples per channel: 44100 of them in 16-bit stereo make 176400 bytes. The
    // 64-bit product lets the result be capped instead of wrapping.
    const uint64_t n = static_cast<uint64_t>(format_.wBitsPerSample / 8) * format_.nChannels *
                       static_cast<uint32_t>(static_cast<uint64_t>(sampleTotal_));
    return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}
