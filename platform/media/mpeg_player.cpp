#include "platform/media/mpeg_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/system/clock.h"

namespace plat::media {
namespace {

constexpr uint32_t kRate = sound::kMixRate;
constexpr uint32_t kBlockFrames = kRate * kMpegAudioBlockMs / 1000;
constexpr uint32_t kBlockBytes = kBlockFrames * 4; // 16-bit stereo

} // namespace

MpegPlayer::MpegPlayer(std::unique_ptr<MpegDecoder> decoder) : decoder_(std::move(decoder)) {
    if (!decoder_) decoder_ = std::make_unique<MpegDecoder>();
}

MpegPlayer::~MpegPlayer() {
    Stop();
    buffer_.reset();
}

bool MpegPlayer::Run(sound::Device* device) {
    if (started_) return false;
    started_ = true;
    if (device && decoder_->HasAudio()) {
        sound::BufferDesc desc;
        desc.flags = sound::kBufferCtrlVolume | sound::kBufferCtrlPositionNotify |
                     sound::kBufferGetCurrentPosition2 | sound::kBufferGlobalFocus |
                     sound::kBufferLocSoftware;
        desc.format = sound::PcmFormat(2, kRate, 16);
        desc.bytes = kBlockBytes * kMpegAudioBlocks;
        buffer_ = device->CreateBuffer(desc);
    }
    if (buffer_) {
        std::vector<sound::Notification> notes;
        for (int b = 0; b < kMpegAudioBlocks; ++b) {
            blockEvents_.push_back(std::make_shared<Event>());
            notes.push_back({uint32_t(b) * kBlockBytes, blockEvents_.back()});
        }
        if (!buffer_->SetNotifications(notes)) buffer_.reset();
    }
    if (!buffer_) {
        // A sound-only movie without a device still lasts as long as the file says.
        if (!decoder_->HasVideo()) videoEndMs_ = decoder_->DurationMs();
        decoder_->DropAudio();
        audioEnded_ = true;
    }
    havePending_ = decoder_->HasVideo() && decoder_->NextPicture(&pending_);
    videoEnded_ = !havePending_;
    if (buffer_) {
        for (int b = 0; b < kMpegAudioBlocks; ++b) FillBlock(b);
        buffer_->SetVolume(sound::kVolumeMax);
    }
    ShowDue(0);
    bool ok;
    if (buffer_) {
        buffer_->Play(sound::kPlayLooping);
        // Play starts the cursor on block 0's notification, which fires at once; block 0 has not begun to
        // play in the sense the loop counts (the one before it has not played), so that signal is dropped.
        blockEvents_[0]->Reset();
        ok = thread_.Start([this] { AudioLoop(); });
    } else {
        const uint32_t start = NowMs();
        ok = thread_.Start([this, start] {
            // Time on the program's clock from the start, as an unsigned difference.
            for (;;) {
                const uint32_t now = NowMs();
                const double clock = double(uint32_t(now - start));
                ShowDue(clock);
                if (Finished(clock)) {
                    Complete();
                    return;
                }
                const double next = havePending_ ? pending_.ptsMs : videoEndMs_;
                const uint32_t wait = next > clock ? uint32_t(std::ceil(next - clock)) : 1;
                // Counted from the reading the wait was decided on: time that passed while the pictures
                // were shown does not put the next one off.
                if (stop_.WaitFrom(now, std::max<uint32_t>(wait, 1))) return;
            }
        });
    }
    if (!ok && buffer_) buffer_->Stop();
    return ok;
}

void MpegPlayer::AudioLoop() {
    std::vector<Event*> events{&stop_};
    for (auto& e : blockEvents_) events.push_back(e.get());
    for (;;) {
        const int i = WaitAny(events.data(), int(events.size()), kWaitInfinite);
        if (i <= 0) return;
        // Block i - 1 begins to play, so the one before it has played: it takes the next stretch of sound.
        playedFrames_ += kBlockFrames;
        FillBlock((i - 2 + kMpegAudioBlocks) % kMpegAudioBlocks);
        const double clock = double(playedFrames_) * 1000.0 / kRate;
        ShowDue(clock);
        if (Finished(clock)) {
            buffer_->Stop();
            Complete();
            return;
        }
    }
}

void MpegPlayer::FillBlock(int block) {
    sound::LockRegion r;
    if (!buffer_->Lock(uint32_t(block) * kBlockBytes, kBlockBytes, &r)) return;
    auto* out = reinterpret_cast<int16_t*>(r.ptr1);
    size_t want = r.bytes1 / 2; // samples (two a frame)
    size_t done = 0;
    while (done < want) {
        if (pcmRead_ < pcm_.size()) {
            const size_t n = std::min(want - done, pcm_.size() - pcmRead_);
            std::memcpy(out + done, pcm_.data() + pcmRead_, n * 2);
            pcmRead_ += n;
            done += n;
            audioFrames_ += n / 2;
            continue;
        }
        if (audioEnded_) break;
        pcm_.clear();
        pcmRead_ = 0;
        if (!decoder_->NextAudio(&pcm_)) audioEnded_ = pcm_.empty();
    }
    std::memset(out + done, 0, (want - done) * 2);
    buffer_->Unlock(r);
}

void MpegPlayer::ShowDue(double clockMs) {
    bool changed = false;
    MpegPicture current;
    while (havePending_ && pending_.ptsMs <= clockMs) {
        std::swap(current, pending_);
        changed = true;
        videoEndMs_ = current.ptsMs + current.durationMs;
        havePending_ = decoder_->NextPicture(&pending_);
    }
    if (!havePending_) videoEnded_ = true;
    if (!changed) return;
    if (sink_) sink_(current.bgr.data(), decoder_->Width(), decoder_->Height(), decoder_->Width() * 3);
    shownPts_ = current.ptsMs;
    ++shown_;
}

bool MpegPlayer::Finished(double clockMs) const {
    return videoEnded_ && clockMs >= videoEndMs_ && audioEnded_ && pcmRead_ >= pcm_.size() &&
           playedFrames_ >= audioFrames_;
}

void MpegPlayer::Complete() {
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.push_back(kMpegEventComplete);
    }
    if (notifyWnd_ != host::kNoWnd) host::Post(notifyWnd_, notifyKind_, host::WParam(kMpegEventComplete), 0);
}

void MpegPlayer::Stop() {
    if (!thread_.Started()) return;
    stop_.Set();
    thread_.Join();
    if (buffer_) buffer_->Stop();
}

int MpegPlayer::SetVolume(int32_t volume) {
    return buffer_ ? buffer_->SetVolume(volume) : 0;
}

bool MpegPlayer::GetEvent(int32_t* code) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    if (events_.empty()) return false;
    if (code) *code = events_.front();
    events_.pop_front();
    return true;
}

} // namespace plat::media
