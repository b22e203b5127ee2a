// The MPEG movie played in a window: pictures go to a sink (the host's child view), sound to a streaming
// buffer of the sound device, and the end is reported as one completion event and a message to the window.
//
// One player thread does everything after Run. With sound, the buffer holds kMpegAudioBlocks blocks of
// kMpegAudioBlockMs; each position notification means one more block has played: the thread refills it,
// and the pictures follow that count (the samples played). Without sound, or for a movie without audio, the
// pictures follow the program's clock. The movie is complete once its last picture has been shown for its
// duration and every queued sample has played.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/host.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"

namespace plat::media {

constexpr int kMpegAudioBlocks = 16;
constexpr uint32_t kMpegAudioBlockMs = 10;
// The one event the player queues.
constexpr int32_t kMpegEventComplete = 1;

class MpegPlayer {
  public:
    using PictureSink = std::function<void(const uint8_t* bgr, int width, int height, int stride)>;

    explicit MpegPlayer(std::unique_ptr<MpegDecoder> decoder);
    ~MpegPlayer(); // stops
    MpegPlayer(const MpegPlayer&) = delete;
    MpegPlayer& operator=(const MpegPlayer&) = delete;

    const MpegDecoder& Decoder() const { return *decoder_; }
    void SetPictureSink(PictureSink sink) { sink_ = std::move(sink); }
    // Where the completion is posted (kind, with wparam = the event code).
    void SetNotifyWindow(host::Wnd wnd, host::Msg kind) {
        notifyWnd_ = wnd;
        notifyKind_ = kind;
    }

    // Starts playing: the sound through a new buffer of the device at 0 dB (nullptr, or a movie without
    // audio: silent, on the program's clock), the first picture shown at once. False when it was already
    // started or the player thread cannot be started.
    bool Run(sound::Device* device);
    // Stops the sound and joins the player thread (nothing when not running).
    void Stop();
    // The sound's volume in hundredths of a decibel; 0 when there is no sound buffer.
    int SetVolume(int32_t volume);
    // Takes one queued event without waiting.
    bool GetEvent(int32_t* code);
    bool ThreadRunning() const { return thread_.Running(); }
    bool HasSound() const { return buffer_ != nullptr; }
    // Pictures shown so far, and the display time of the newest (tests).
    uint64_t PicturesShown() const { return shown_; }
    double ShownPtsMs() const { return shownPts_; }

  private:
    void AudioLoop();
    void ClockLoop();
    void FillBlock(int block);
    void ShowDue(double clockMs);
    bool Finished(double clockMs) const;
    void Complete();

    std::unique_ptr<MpegDecoder> decoder_;
    PictureSink sink_;
    host::Wnd notifyWnd_ = host::kNoWnd;
    host::Msg notifyKind_ = host::Msg::Null;

    sound::BufferPtr buffer_;
    std::vector<std::shared_ptr<Event>> blockEvents_;
    Event stop_;
    Thread thread_;
    bool started_ = false;

    // Player thread (and Run before it starts).
    MpegPicture pending_; // decoded, not yet due
    bool havePending_ = false;
    bool videoEnded_ = false;
    double videoEndMs_ = 0;
    std::vector<int16_t> pcm_;
    size_t pcmRead_ = 0;
    bool audioEnded_ = false;
    uint64_t audioFrames_ = 0;  // real samples (frames) written to the buffer
    uint64_t playedFrames_ = 0; // frames played, by notifications
    std::atomic<uint64_t> shown_{0};
    std::atomic<double> shownPts_{-1};

    std::mutex eventMutex_;
    std::deque<int32_t> events_;
};

} // namespace plat::media
