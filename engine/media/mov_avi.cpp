/*
 * Keeps a fixed set of movie slots, each with its file, its decompressor and one frame buffer, and
 * works out from the clock which frame is due. MOV_OpenAvi claims a slot, takes the timing from
 * the first video stream, lets MOV_OpenAviDecompressor settle the output format and decodes frame
 * 0. MOV_StartAvi sets the time origin; from then on MOV_UpdateAviFrame has to be called
 * regularly, and MOV_GetAviFrame lends out a pointer into the slot's buffer. Pausing and resuming
 * work by shifting the origin. MOV_CloseAvi frees the slot, after which borrowed pixel pointers
 * are dead.
 */
#include "engine/media/mov_avi.h"

#include <cmath>
#include <cstring>

#include "engine/shell/services/dbg.h"
#include "platform/media/riff.h"
#include "platform/system/clock.h"

namespace media = plat::media;

AviSlot AviSlots[MOV_AVI_SLOTS];

namespace {

int32_t g_libraryUsers = 0;
int32_t Not565() {
    return 0;
}
// Never null, so FetchFrame can call it before anything is connected.
int32_t (*g_is565)() = &Not565;

const char kTooMany[] = "AVIストリームが多過ぎます[4つまで]";
const char kOtherFailure[] = "何らかの原因により AVIFileOpen関数が失敗しました[%08x] ";
const char kNoCodec[] =
    "AVIが描画できません。\nCodecがインストールされていないと思われます。\nCD内の[iv5setup.exe]を実行"
    "して、インストール作業を行って下さい。";
const char kBadFormat[] =
    "ファイルが破損しているか、Codecがインストールされていないため、読み取りできませんでした。";

// Checks the range only and also returns free slots, which MOV_CloseAvi relies on. OpenSlot adds
// the in-use test.
AviSlot* Slot(int32_t slot, const char* fn) {
    if (slot < 0 || slot >= MOV_AVI_SLOTS) {
        DBG_Print("%s: slot %d out of range\n", fn, static_cast<int>(slot));
        return nullptr;
    }
    return &AviSlots[slot];
}
AviSlot* OpenSlot(int32_t slot, const char* fn) {
    AviSlot* s = Slot(slot, fn);
    return s && s->inUse ? s : nullptr;
}

int32_t AbsHeight(const media::AviBitmapHeader& h) {
    return h.height < 0 ? -h.height : h.height;
}
// Multiplies in 64 bits so the bit count cannot overflow before the division: 640 x 480 x 16 / 8 =
// 614400. Rows are taken as unpadded.
uint32_t ImageBytes(int32_t w, int32_t h, int32_t bits) {
    return uint32_t(uint64_t(uint32_t(w)) * uint32_t(h) * uint32_t(bits) / 8);
}

void WarnOpenFailure(media::AviOpenResult r) {
    switch (r) {
    case media::kAviFileOpen:
        DBG_AviWarning(0, "ファイルのオープン中にディスク エラーが発生しました。");
        break;
    case media::kAviFileRead:
        DBG_AviWarning(0, "ファイルの読み取り中にディスク エラーが発生しました。");
        break;
    case media::kAviNotAvi:
        DBG_AviWarning(
            0,
            "AVIFileOpen 関数で指定されたファイルタイプを持つハンドラが、レジストリに見つかりませんでした ");
        break;
    case media::kAviBadFormat:
        DBG_AviWarning(0, "%s", kBadFormat);
        break;
    case media::kAviMemory:
        DBG_AviWarning(0, "メモリ不足のため、ファイルを開けませんでした。");
        break;
    default:
        DBG_AviWarning(0, kOtherFailure, static_cast<unsigned>(r));
        break;
    }
}

void ClearSlot(AviSlot& s) {
    // The decompressor was opened on the file, so it goes first. The assignment then restores the
    // start values, including -1 for the streams.
    s.decompressor.reset();
    s.file.reset();
    s = AviSlot{};
}

// Fetches frame n into the slot's buffer in the current format.
bool FetchFrame(AviSlot& s, int32_t n) {
    if (!s.decompressor || n < 0) return false;
    // On failure pixels and imageSize stay as they were, so a slot that already had a frame still
    // reports one.
    if (!s.decompressor->Fetch(uint32_t(n), s.frameBuffer.data(), s.format.bitCount, g_is565() != 0))
        return false;
    s.pixels = s.frameBuffer.data();
    s.imageSize = int32_t(s.format.sizeImage);
    return true;
}

} // namespace

void MOV_ConnectAvi16BitLayout(int32_t (*is565)()) {
    g_is565 = is565 ? is565 : &Not565;
}

int32_t MOV_AviLibraryUsers() {
    return g_libraryUsers;
}

int32_t MOV_OpenAvi(const char* path, int32_t width, int32_t, int32_t bits) {
    int32_t slot = -1;
    for (int32_t i = 0; i < MOV_AVI_SLOTS && slot < 0; ++i)
        if (!AviSlots[i].inUse) slot = i;
    if (slot < 0) {
        DBG_AviWarning(0, "%s", kTooMany);
        return -1;
    }
    AviSlot& s = AviSlots[slot];
    // Counted before the open is tried, so each early return below has to take it back; after that
    // MOV_CloseAvi does.
    ++g_libraryUsers;
    std::unique_ptr<media::AviFile> file;
    const media::AviOpenResult r =
        path ? media::AviFile::Open(path, &file) : media::kAviFileOpen; // the name is confined to the folder
    if (r != media::kAviOk) {
        --g_libraryUsers;
        WarnOpenFailure(r);
        return -1;
    }
    // Information on an open file cannot fail here.
    int32_t video = -1;
    for (size_t i = 0; i < file->StreamCount(); ++i) {
        const media::AviStreamHeader& h = file->Stream(i).header;
        if (h.type == media::RiffId("vids") && video < 0) {
            // A zero rate would divide by zero below, and a zero scale would give frames of no
            // duration.
            if (h.scale == 0 || h.rate == 0) {
                --g_libraryUsers;
                DBG_AviWarning(0, "%s", kBadFormat);
                return -1;
            }
            video = int32_t(i);
        } else if (h.type == media::RiffId("auds") && video >= 0) {
            s.audio = 0;
            DBG_Print("AVI音声は未サポートです\n");
            break;
        }
    }
    s.file = std::move(file);
    s.videoStream = video;
    if (video >= 0) {
        s.videoInfo = s.file->Stream(size_t(video)).header;
        media::ReadBitmapHeader(s.file->Stream(size_t(video)).format, &s.format);
        // Scale over rate is seconds per frame: 1001 / 30000 gives about 33.37 ms.
        s.msPerFrame = float(double(s.videoInfo.scale) * 1000.0 / double(s.videoInfo.rate));
    }
    // Must be set before the next call, because OpenSlot turns away slots not in use.
    s.inUse = 1;
    // The slot has no decompressor yet, so the result 2 cannot occur. On -1 the slot is still
    // returned with ready at 0, and the caller has to close it.
    const int32_t d = MOV_OpenAviDecompressor(slot, width, MOV_AVI_HEIGHT, bits, nullptr);
    if (d == 0) {
        s.ready = 1;
    } else if (d == 1) {
        DBG_Print("指定フォーマットで描画できません。標準フォーマットで再生します。\n");
        s.ready = 1;
    } else {
        DBG_AviWarning(0, "%s", kNoCodec);
    }
    s.playing = 0;
    s.frame = 0;
    s.lastFetched = -1;
    // Both times are equal, so resuming a slot that was never started puts its origin at the
    // moment of the resume.
    s.startTime = s.pauseTime = plat::NowMs();
    // Gives MOV_GetAviFrame a picture to show before the movie is started.
    if (s.ready) FetchFrame(s, 0);
    return slot;
}

int32_t MOV_OpenAviDecompressor(int32_t slot, int32_t width, int32_t, int32_t bits,
                                media::AviBitmapHeader* header) {
    AviSlot* s = OpenSlot(slot, "MOV_OpenAviDecompressor");
    if (!s) return -1;
    const int32_t wantBits = bits ? bits : s->format.bitCount;
    const int32_t wantWidth = width ? width : s->format.width;
    // Unchanged only once a decompressor delivers the current format.
    if (s->decompressor && wantBits == s->format.bitCount && wantWidth == s->format.width &&
        AbsHeight(s->format) == MOV_AVI_HEIGHT) {
        if (header) *header = s->format;
        return 2;
    }
    if (!s->file || s->videoStream < 0) return -1;
    if (!s->decompressor) s->decompressor = media::AviFrameDecoder::Open(*s->file, size_t(s->videoStream));
    if (!s->decompressor) return -1;
    media::AviFrameDecoder& d = *s->decompressor;

    media::AviBitmapHeader chosen;
    chosen.width = wantWidth;
    // Negative height means top-down rows; AbsHeight undoes the sign wherever a size is needed.
    chosen.height = -MOV_AVI_HEIGHT;
    chosen.bitCount = uint16_t(wantBits);
    chosen.compression = 0;
    chosen.sizeImage = ImageBytes(wantWidth, MOV_AVI_HEIGHT, wantBits);
    int32_t result = 0;
    // If the wanted format is refused, the stream's own size and depth are tried once; if that
    // fails too, the slot's format stays unchanged.
    if (!d.Supports(wantWidth, MOV_AVI_HEIGHT, wantBits)) {
        // The stream's own format, top-down.
        media::AviBitmapHeader own;
        media::ReadBitmapHeader(s->file->Stream(size_t(s->videoStream)).format, &own);
        const int32_t h = AbsHeight(own);
        if (!d.Supports(own.width, h, own.bitCount)) return -1;
        own.size = 40;
        own.height = -h;
        own.compression = 0;
        own.sizeImage = ImageBytes(own.width, h, own.bitCount);
        chosen = own;
        result = 1;
    }
    // Allocated only while empty, since a second assign could move the memory that s->pixels and
    // callers point to.
    if (s->frameBuffer.empty()) s->frameBuffer.assign(size_t(d.Width()) * size_t(d.Height()) * 4, 0);
    s->format = chosen;
    // A frame already shown is converted again into the same memory.
    if (s->pixels) {
        // Uses the picture the decoder already holds, so a change of format needs no new fetch and
        // does not move the frame.
        d.Convert(s->frameBuffer.data(), chosen.bitCount, g_is565() != 0);
        s->imageSize = int32_t(chosen.sizeImage);
    }
    if (header) *header = chosen;
    return result;
}

int32_t MOV_StartAvi(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_StartAvi");
    if (!s) return 0;
    s->playing = 1;
    s->frame = 0;
    s->lastFetched = -1;
    s->audioBlocks = 0;
    s->blockLength = 0;
    // The zero point for MOV_UpdateAviFrame. Starting again while playing restarts the count from
    // frame 0.
    s->startTime = plat::NowMs();
    return 1;
}

int32_t MOV_CloseAvi(int32_t slot) {
    AviSlot* s = Slot(slot, "MOV_CloseAvi");
    if (!s) return 1;
    // Closing a free slot must not lower the count, so closing twice does no harm.
    if (s->inUse) --g_libraryUsers;
    ClearSlot(*s);
    return 1;
}

int32_t MOV_UpdateAviFrame(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_UpdateAviFrame");
    // Stopped, unready and invalid slots give 1, which keeps 0 for the end of the movie or a
    // failed fetch.
    if (!s || !s->ready || !s->playing) return 1;
    if (s->audio) {
        if (s->frame == s->lastFetched) return 1;
    } else {
        // Unsigned subtraction survives the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        const double elapsed = double(uint32_t(plat::NowMs() - s->startTime));
        const double ms = double(s->msPerFrame);
        const int64_t length = int64_t(s->videoInfo.length);
        int64_t f = s->frame;
        // Frame f stays current up to and including (f + 1) x ms. At 40 ms per frame, 100 ms gives
        // ceil(2.5) - 1 = 2, and exactly 80 ms still gives frame 1.
        if (ms > 0 && elapsed > double(f + 1) * ms) {
            // The loop's result in closed form: the first frame f with elapsed <= (f + 1) x ms.
            int64_t c = int64_t(std::ceil(elapsed / ms)) - 1;
            // The frame never moves backwards. The two loops after this correct rounding in the
            // division, and the second one stops at the movie's length.
            if (c < f) c = f;
            while (c > f && !(elapsed > double(c) * ms)) --c;
            while (elapsed > double(c + 1) * ms && c < length) ++c;
            f = c;
        }
        // The frame number ends one past the last frame and nothing is fetched, so the last
        // picture stays. With playing cleared, later calls return 1, so the end is reported once.
        if (f >= length) {
            s->frame = int32_t(length);
            s->playing = 0;
            return 0;
        }
        if (f == s->frame) return 1;
        s->frame = int32_t(f);
    }
    // s->frame has already moved, so a frame that fails is not tried again; the next call waits
    // for a later one.
    if (!FetchFrame(*s, s->frame)) return 0;
    s->lastFetched = s->frame;
    return 1;
}

int32_t MOV_GetAviFrame(int32_t slot, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* bits) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviFrame");
    if (!s || !s->ready) {
        // Only the pixel pointer is cleared; width, height and bits keep what the caller had in
        // them.
        if (pixels) *pixels = nullptr;
        return 0;
    }
    if (pixels) *pixels = s->pixels;
    if (width) *width = s->format.width;
    if (height) *height = AbsHeight(s->format);
    if (bits) *bits = s->format.bitCount;
    return s->pixels ? s->imageSize : 0;
}

int32_t MOV_IsAviPlaying(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_IsAviPlaying");
    return s ? s->playing : -1;
}

int32_t MOV_GetAviFrameCount(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviFrameCount");
    return s ? int32_t(s->videoInfo.length) : -1;
}

// The position given is the video frame number, which the clock drives.
int32_t MOV_GetAviSoundPos(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviSoundPos");
    return s ? s->frame : -1;
}

int32_t MOV_GetAviReadPos(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviReadPos");
    return s ? s->audioBlocks * s->blockLength : -1;
}

int32_t MOV_GetAviLength(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviLength");
    return s ? int32_t(s->audioInfo.length) : -1;
}

void MOV_PauseAvi(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_PauseAvi");
    if (!s) return;
    s->playing = 0;
    s->pauseTime = plat::NowMs();
}

void MOV_ResumeAvi(int32_t slot) {
    AviSlot* s = OpenSlot(slot, "MOV_ResumeAvi");
    if (!s) return;
    s->playing = 1;
    // Moves the origin by the length of the pause: started at 1000, paused at 3000 and resumed at
    // 5000 gives 3000, so 2000 ms still count as played. Each resume needs its own pause, or the
    // same span is added again.
    s->startTime += plat::NowMs() - s->pauseTime;
}

int32_t MOV_GetAviFormat(int32_t slot, media::AviBitmapHeader* header) {
    AviSlot* s = OpenSlot(slot, "MOV_GetAviFormat");
    if (!s || !header) return 0;
    *header = s->format;
    return 1;
}

int32_t MOV_ReadAviAudio(int32_t slot, int32_t, uint8_t*) {
    AviSlot* s = OpenSlot(slot, "MOV_ReadAviAudio");
    // No stream is ever read as audio: frames follow the clock.
    if (!s || !s->audio || !s->playing) return 0;
    return 0;
}

void MOV_ResetAviForTests() {
    for (int32_t i = 0; i < MOV_AVI_SLOTS; ++i) {
        // Closing first lets the library count drop for each slot still open.
        MOV_CloseAvi(i);
        AviSlots[i] = AviSlot{};
    }
}
