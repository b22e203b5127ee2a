// The opening MPEG player: the movie's pictures in a child area of the game window, its sound through the
// engine's sound device.
#include <memory>

#include "engine/media/movie_players.h"
#include "engine/media/sound_manager.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"

namespace host = plat::host;
namespace media = plat::media;

namespace {

// The band the movie fills: 76 pixels of the client area above and below stay as they were.
constexpr int kBandMargin = 76;
constexpr uint32_t kReleaseQuietMs = 100;

} // namespace

bool MpegOpeningPlayer::Play(const char* file, host::Wnd window) {
    Release();
    if (!file) return false;
    const auto path = plat::ResolvePath(file, plat::PathMode::kConfined);
    if (!path) return false;
    auto decoder = std::make_unique<media::MpegDecoder>();
    if (!decoder->OpenFile(*path)) return false;
    auto graph = std::make_unique<media::MpegPlayer>(std::move(decoder));

    int right = 0, bottom = 0;
    host::GetFrameSize(window, &right, &bottom);
    const host::ChildView view =
        host::CreateChildView(window, 0, kBandMargin, right, bottom - 2 * kBandMargin);
    if (!view) return false;
    graph->SetPictureSink([view](const uint8_t* bgr, int w, int h, int stride) {
        host::SetChildViewPicture(view, bgr, w, h, stride);
    });
    graph->SetNotifyWindow(window, kMsgMovieEvent);
    SoundManager* sound = SND_Manager();
    if (!graph->Run(sound ? sound->Device() : nullptr)) {
        graph.reset();
        host::DestroyChildView(view);
        return false;
    }
    graph_ = std::move(graph);
    videoWindow_ = view;
    OpeningPlaying = 1;
    SetRelease([this] {
        graph_->SetVolume(plat::sound::kVolumeMin);
        plat::Sleep(kReleaseQuietMs);
        graph_->Stop();
        graph_.reset();
        host::DestroyChildView(videoWindow_);
        videoWindow_ = 0;
        OpeningPlaying = 0;
    });
    return true;
}

int32_t MpegOpeningPlayer::IsComplete() {
    if (!graph_) return 1;
    int32_t code = 0;
    if (!graph_->GetEvent(&code) || code != media::kMpegEventComplete) return 0;
    OpeningPlaying = 0;
    return 1;
}
