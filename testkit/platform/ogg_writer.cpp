/*
 * Encodes float samples to Ogg Vorbis in memory and decodes such files back to 16-bit samples. On
 * the way out, libvorbis turns blocks of sound into packets, libogg gathers them into pages, and
 * the pages are appended to a vector. On the way in, vorbisfile reads the vector through callbacks
 * that treat it as a seekable file.
 */
#include "testkit/platform/ogg_writer.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk {
namespace {

void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    // The page points into libogg's own memory, so it is copied before the stream is used again.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

struct MemFile {
    // Borrowed, so the vector must outlive the reader; pos stays between 0 and its size.
    const std::vector<uint8_t>* data;
    size_t pos;
};

size_t MemRead(void* ptr, size_t size, size_t n, void* src) {
    auto* m = static_cast<MemFile*>(src);
    size_t want = size * n;
    size_t left = m->data->size() - m->pos;
    size_t take = std::min(want, left);
    std::memcpy(ptr, m->data->data() + m->pos, take);
    m->pos += take;
    // Counts whole items as fread does, and gives 0 at the end of the data.
    return size ? take / size : 0;
}
int MemSeek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<MemFile*>(src);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->data->size());
    int64_t p = base + off;
    // The end itself is a valid target, as vorbisfile seeks there to learn the length. A refused
    // seek leaves pos as it was.
    if (p < 0 || p > int64_t(m->data->size())) return -1;
    m->pos = size_t(p);
    return 0;
}
long MemTell(void* src) {
    return long(static_cast<MemFile*>(src)->pos);
}

} // namespace

std::vector<uint8_t> OggEncode(const std::vector<float>& interleaved, int channels, int rate, int serial) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
        // Settings the encoder does not support give an empty vector rather than an exception.
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    // Flushing forces the header packets out at once, so that sound starts on a fresh page as
    // Vorbis requires.
    ogg_page og;
    while (ogg_stream_flush(&os, &og)) Append(out, og);

    const size_t frames = interleaved.size() / size_t(channels);
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next round finds 0 and reports the end of
        // the sound.
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = interleaved[(done + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        // A block comes out only when enough samples have gathered, so a round may yield none.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    Append(out, og);
                    // Only the page that carries the end mark stops the outer loop.
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Torn down from the users to the used: the block needs vd, and vd needs vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> OggTone(double seconds, int rate, int channels, double hz, float amplitude, int serial) {
    // Channel c sounds at hz * (1 + 0.25 * c), so 440 Hz stereo has 440 and 550 and swapped
    // channels show up.
    const size_t frames = size_t(seconds * rate);
    std::vector<float> pcm(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * size_t(channels) + size_t(c)] =
                amplitude * float(std::sin(2.0 * M_PI * hz * (1.0 + 0.25 * c) * double(i) / rate));
    return OggEncode(pcm, channels, rate, serial);
}

std::vector<int16_t> OggDecodeReference(const std::vector<uint8_t>& file, int* channels, int* rate) {
    std::vector<int16_t> out;
    MemFile mem{&file, 0};
    // The missing close callback leaves the memory to the caller.
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    OggVorbis_File vf;
    // On failure the result is empty, and channels and rate are not written.
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) return out;
    vorbis_info* vi = ov_info(&vf, -1);
    if (channels) *channels = vi ? vi->channels : 0;
    if (rate) *rate = vi ? int(vi->rate) : 0;
    for (;;) {
        float** pcm;
        int section;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        // Zero is the end and a negative value an error; both stop here and keep what was decoded
        // so far.
        if (n <= 0) break;
        // Asked for each time, since a chained file may change its channel count between sections.
        int ch = ov_info(&vf, section)->channels;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < ch; ++c) {
                float v = pcm[c][i] * 32767.0f;
                // Clamps, then cuts towards zero: 0.5 gives 16383, and 1.2 gives 32767 instead of
                // wrapping around.
                int32_t s = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int32_t(v);
                out.push_back(int16_t(s));
            }
    }
    ov_clear(&vf);
    return out;
}

} // namespace tk
