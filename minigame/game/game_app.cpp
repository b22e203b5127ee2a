/*
 * Runs the game loop: each frame polls input, moves the tasks, draws them and waits for a 60 fps
 * timer, or changes scene when the poll returns a scene number. Run calls Startup, which publishes
 * the sound players in CGameState and loads settings, sounds, font and ranking before opening the
 * title, then repeats Frame, then lets Shutdown empty and save. ChangeScene either replaces the
 * tasks with a new scene's or lays a pause menu over the current ones; while that overlay lives,
 * Frame moves it alone.
 */
#include "minigame/game/game_app.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "minigame/actors/player.h"
#include "minigame/actors/stage_task.h"
#include "minigame/framework/file.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/message_window.h"
#include "minigame/game/pause_menu.h"
#include "minigame/game/replay.h"
#include "minigame/game/result_task.h"
#include "minigame/game/score_display.h"
#include "minigame/game/char_select.h"
#include "minigame/game/stage.h"
#include "minigame/game/play/task_manager.h"
#include "minigame/game/title.h"
#include "platform/gamehost/gamehost.h"
#include "platform/input/input.h"
#include "platform/system/clock.h"
#include "platform/system/env.h"

namespace d3d = plat::d3d;

// Startup registers the entries in this order and PlayMusic takes the position: ChangeScene asks
// for 2 at the title, 3 at the select screen and 0 in a game. Reordering changes which track each
// scene gets.
const MusicEntry BgmTrackTable[5] = {
    {"bgm/01_a.ogg", "bgm/01_b.ogg"},
    {"bgm/02_a.ogg", "bgm/02_b.ogg"},
    {"bgm/03.ogg", ""},
    {"bgm/04_a.ogg", "bgm/04_b.ogg"},
    {"", "bgm/05.ogg"},
};

// Indexed by character, and the letters are not in order from 5 on: character 5 is SHJ, 7 is SHF.
// Sorting the list would give characters each other's voices.
const char* const VoicePrefixes[10] = {"voice/SHA", "voice/SHB", "voice/SHC", "voice/SHD", "voice/SHE",
                                       "voice/SHJ", "voice/SHH", "voice/SHF", "voice/SHG", "voice/SHK"};

const char* const DemoFiles[10] = {
    "data/00D_Dwessa.dat", "data/01D_Cavrel.dat", "data/02D_Hesmor.dat", "data/03D_Jorva.dat",
    "data/04D_Lomva.dat",  "data/05D_Nevu.dat",   "data/06D_Irvu.dat",   "data/07D_Amvi.dat",
    "data/08D_Zelbo.dat",  "data/09D_Eklune.dat",
};

const char* const GameVoiceHead[5] = {"voice/SHS02.ogg", "voice/SHS03.ogg", "voice/SHI00.ogg",
                                      "voice/SHI01.ogg", "voice/SHI02.ogg"};

std::vector<std::string> VoiceTablePaths(bool forSelect, int character) {
    std::vector<std::string> out;
    char name[32];
    if (forSelect) {
        for (const char* prefix : VoicePrefixes)
            for (int n = 1; n <= 2; ++n) {
                std::snprintf(name, sizeof name, "%s%02d.ogg", prefix, n);
                out.push_back(name);
            }
        return out;
    }
    for (const char* head : GameVoiceHead) out.push_back(head);
    if (character < 0 || character > 9) character = 0;
    // Characters 4 and 5 have one line more, 3 to 27 instead of 3 to 26, which makes their game
    // list 30 entries long against 29.
    const int last = (character == 4 || character == 5) ? 27 : 26;
    for (int n = 3; n <= last; ++n) {
        std::snprintf(name, sizeof name, "%s%02d.ogg", VoicePrefixes[character], n);
        out.push_back(name);
    }
    return out;
}

// DrawFrame calls this with "FirstPresent" on every drawn frame; the done flag lets only the first
// one through and silences later marks. A negative start writes nothing and leaves done unset.
void StartupMark(const char* name) {
    const long long start = plat::StartupMarkStart();
    static std::atomic<bool> done{false};
    if (start < 0 || done.load()) return;
    plat::WriteStartupMark(start, name);
    if (std::strcmp(name, "FirstPresent") == 0) done = true;
}

void GameMark(const char* what, int value) {
    // The environment is read once, at the first call, so changing the variable later has no
    // effect.
    static const bool on = !plat::GetEnvironment("ORR_GAME_MARKS").value_or("").empty();
    if (!on) return;
    if (value < 0)
        std::fprintf(stderr, "mark %s\n", what);
    else
        std::fprintf(stderr, "mark %s %d\n", what, value);
    std::fflush(stderr);
}

namespace {
std::mutex g_watcherLock;
std::function<void()> g_watcher;

// The watcher runs with the lock held. SetFrameWatcher therefore waits for a running call to end
// before it swaps the function, and the watcher itself must not call SetFrameWatcher, since the
// mutex is not recursive.
void CallFrameWatcher() {
    std::lock_guard<std::mutex> hold(g_watcherLock);
    if (g_watcher) g_watcher();
}
} // namespace

void SetFrameWatcher(std::function<void()> watcher) {
    std::lock_guard<std::mutex> hold(g_watcherLock);
    g_watcher = std::move(watcher);
}

// Reads the ranking for the current mode and level, so both must be set, and the ranking loaded,
// before StartPlay calls it.
void InitHighScore() {
    CGameState& s = *CGameState::Instance();
    s.highScore = s.ranking.GetScore(GetGameMode(), GetGameLevel(), 1);
}
void ResetScore() {
    CGameState::Instance()->score = 0;
}
void ResetBreakBonus() {
    CGameState::Instance()->breakBonus = 100;
}
void ResetReplayPosition() {
    CGameState::Instance()->replayPosition = 0;
}

CGameApp::CGameApp(const CSharedHandle<CGameContext>& context)
    : context(context), sePlayer_(new CSePlayer), bgmPlayer_(new CBgmPlayer), voicePlayer_(new CVoicePlayer) {
}

CGameApp::~CGameApp() noexcept {
    overlay.Release();
    CGameState* s = CGameState::Instance();
    // Each pointer is cleared only while it still names this object's player, so players published
    // later by another CGameApp stay in place.
    if (s->sePlayer == sePlayer_.get()) s->sePlayer = nullptr;
    if (s->bgmPlayer == bgmPlayer_.get()) s->bgmPlayer = nullptr;
    if (s->voicePlayer == voicePlayer_.get()) s->voicePlayer = nullptr;
}

void CGameApp::Run() {
    Startup();
    while (KeepRunning()) Frame();
    Shutdown();
}

void CGameApp::Startup() {
    CGameState& s = *CGameState::Instance();
    s.sePlayer = sePlayer_.get();
    s.bgmPlayer = bgmPlayer_.get();
    s.voicePlayer = voicePlayer_.get();
    s.makeResultScreen = &CResultTask::Make;

    CDeviceLock& lock = GetDeviceLock();
    lock.BeginUse();
    if (CD3DDevice* dev = context.Get()->GetDevice(); dev && dev->device)
        dev->device->Clear(0, nullptr, d3d::kClearTarget, 0xFFFF0000u, 1.0f, 0);
    lock.EndUse();

    StartupMark("Startup");
    LoadEngineUnlocks("../sys.sav");
    LoadSettings("system.sav");
    StartupMark("LoadSettings");
    for (const std::string& path : SoundPathTable) sePlayer_->Load(path, context.Get()->GetSoundDevice());
    StartupMark("SoundEffects");
    // Added in table order, because PlayMusic addresses entries by number.
    for (const MusicEntry& m : BgmTrackTable) bgmPlayer_->AddEntry(m.intro, m.loop);
    s.font.Load("data/font.dat");
    StartupMark("Font");
    // Must come before the first game starts, as the high score is taken from the ranking.
    s.ranking.Load("ranking.dat");
    ChangeScene(kSceneTitle);
    StartupMark("Title");
    overlayRunning_ = false;
    timer.SetFps(60);
    CallFrameWatcher();
}

void CGameApp::Frame() {
    CGameState& s = *CGameState::Instance();
    CTaskManager& tasks = *CTaskManager::Instance();
    if (!overlayRunning_) {
        // Example: 5 frames skipped in the last second show 55; 70 skipped would give -10 and show
        // 0.
        s.fpsFigure = std::clamp(60 - static_cast<int>(timer.GetSkippedLastSecond()), 0, 120);
        if (afterOverlay_) {
            // The first press after a pause is judged against the last frame that moved, as in playback.
            std::copy(&savedKeys_[0][0], &savedKeys_[0][0] + 8, &s.keys[0][0]);
            // Goes back together with the keys, as both were saved after the same MoveAll, and
            // before PollInput reads the new state.
            s.keyHalf = savedKeyHalf_;
            afterOverlay_ = false;
        }
        // Zero means no scene change. Otherwise the value is the scene kind, and this frame moves
        // no task: the new scene's tasks are first moved in the next frame.
        const int r = s.PollInput(context.Get()->mainWindow, false);
        if (r != 0) {
            overlayRunning_ = ChangeScene(r);
        } else {
            tasks.ClearLayers();
            tasks.MoveAll(context.Get());
            std::copy(&s.keys[0][0], &s.keys[0][0] + 8, &savedKeys_[0][0]);
            savedKeyHalf_ = s.keyHalf;
        }
    } else {
        // The result is dropped, so Frame changes no scene until the overlay has ended.
        s.PollInput(context.Get()->mainWindow, true);
        overlayRunning_ = StepOverlay();
        afterOverlay_ = true;
    }
    // A skipped frame has still moved the tasks, so the game keeps its speed when drawing falls
    // behind. Each path waits on the timer exactly once, since DrawFrame does its own wait before
    // presenting.
    if (timer.IsSkipping())
        timer.Wait();
    else
        DrawFrame();
    // Comes after drawing, so a task that finished in this frame's move is still in the manager
    // for DrawAll.
    tasks.RemoveFinished();
    PowerSaveStep();
    CallFrameWatcher();
}

// Holds the device lock for drawing and again for presenting, but not during the wait between
// them, so an exclusive user can get in there. Without a device only the sound updates and the
// wait remain.
void CGameApp::DrawFrame() {
    CGameState& s = *CGameState::Instance();
    CDeviceLock& lock = GetDeviceLock();
    CD3DDevice* dev = context.Get()->GetDevice();
    d3d::Device* d = dev ? dev->device : nullptr;
    lock.BeginUse();
    if (d) {
        // Set anew every frame because a task may leave its own viewport behind, as the select
        // screen's preview window does. It precedes Clear, which in Direct3D is limited to the
        // viewport.
        d3d::Viewport vp;
        vp.x = 0;
        vp.y = 0;
        vp.width = 800;
        vp.height = 600;
        vp.minZ = 0.0f;
        vp.maxZ = 1.0f;
        d->SetViewport(&vp);
        if (s.clearEachFrame) d->Clear(0, nullptr, d3d::kClearTarget, s.clearColour, 1.0f, 0);
        if (d->BeginScene() == d3d::kOk) {
            d->SetRenderState(d3d::kRsAlphaTestEnable, 0);
            d->SetRenderState(d3d::kRsZEnable, 0);
            d->SetRenderState(d3d::kRsStencilEnable, 0);
            CTaskManager::Instance()->DrawAll(dev);
            d->EndScene();
        }
    }
    lock.EndUse();
    sePlayer_->Update(context.Get()->GetSoundDevice());
    voicePlayer_->Update(context.Get()->GetSoundDevice());
    timer.Wait();
    lock.BeginUse();
    const int presented = d ? d->Present(nullptr, nullptr, nullptr, nullptr) : d3d::kOk;
    // The restore is posted to the window instead of being done here, where the device lock is
    // still held.
    if (presented != d3d::kOk) PostToMainWindow(kRestoreDeviceMessage);
    lock.EndUse();
    StartupMark("FirstPresent");
}

// A negative idleCounter allows power saving. Otherwise the flag is first read under shared use,
// and exclusive access is taken only when it must change, so ordinary frames do not shut out other
// device users. The shared use ends before the exclusive one begins.
void CGameApp::PowerSaveStep() {
    CDeviceLock& lock = GetDeviceLock();
    if (CGameState::Instance()->idleCounter < 0) {
        lock.BeginExclusive();
        context.Get()->powerSaveAllowed = true;
        lock.EndExclusive();
        return;
    }
    lock.BeginUse();
    const bool allowed = context.Get()->powerSaveAllowed;
    lock.EndUse();
    if (allowed) {
        lock.BeginExclusive();
        context.Get()->powerSaveAllowed = false;
        lock.EndExclusive();
    }
}

// Clear empties the players but the objects live on until the destructor, so the volume getters
// still work when SaveSettings is given this app.
void CGameApp::Shutdown() {
    voicePlayer_->Clear();
    sePlayer_->Clear();
    bgmPlayer_->Clear();
    overlay.Release();
    CTaskManager::Instance()->ClearLayers();
    CTaskManager::Instance()->ClearGroups();
    SaveSettings("system.sav");
    CGameState::Instance()->ranking.Save("ranking.dat");
}

// Returns whether the overlay is still running, which becomes overlayRunning_. On finishing only
// this handle is dropped; the task manager's own goes with RemoveFinished in the same frame.
bool CGameApp::StepOverlay() {
    CTask* task = overlay.Get();
    if (!task) return false;
    task->Move(context.Get());
    if (task->IsFinished()) {
        overlay.Release();
        return false;
    }
    return true;
}

void CGameApp::PlayMusic(int entry) {
    musicEntry_ = entry;
    bgmPlayer_->Play(entry, context.Get()->GetSoundDevice());
}

void CGameApp::LoadVoiceTable(bool forSelect) {
    // Emptied first so that the new list starts at position 0 again. In a game the list depends on
    // the character, which must be settled before the call.
    voicePlayer_->Clear();
    for (const std::string& path : VoiceTablePaths(forSelect, CGameState::Instance()->character))
        voicePlayer_->Load(path);
}

namespace {

// A game and its recording start from the same state whatever happened before: the generator's first seed,
// no key held in the frame before and no repeat under way.
void ResetPlayInputs(CGameState& s) {
    // A replay matches its recording only if both draw the same random numbers, so changing this
    // seed makes existing recordings and demos run differently.
    s.random.Seed(5489);
    for (auto& key : s.keys) key[0] = key[1] = false;
    s.repeatXLast = s.repeatXHeld = s.repeatYLast = s.repeatYHeld = 0;
}

// Tasks and layers go first because they hold texture handles; a texture still held by one would
// not count as unused.
void ClearScene() {
    CTaskManager::Instance()->ClearLayers();
    CTaskManager::Instance()->ClearGroups();
    ReleaseUnusedTextures();
}

// The new task passes straight into a shared handle, so callers must not delete it or keep the raw
// pointer.
template <class T> void Add(T* task, int group) {
    AddTask(CSharedHandle<CTask>(task), group);
}

} // namespace

// The set-ups a game and a demonstration share, and their six tasks.
void CGameApp::StartPlay() {
    CGameState& s = *CGameState::Instance();
    InitHighScore();
    ResetScore();
    ResetBreakBonus();
    s.stageProgress = kStageFirstWaves;
    s.hudVisible = true;
    SetDialogueCue(-1, -1);
    CSharedHandle<CTask> player;
    CreatePlayerCharacter(player, s.character, false);
    AddTask(player, 0);
    Add(new CMessageWindow, 2);
    Add(new CStageBgTask(600), 1);
    Add(new CCloudLayerTask, 1);
    Add(new CStageTask, 1);
    Add(new CScoreDisplay, 1);
}

// Returns true only for the pause, option and ranking kinds, which keep the running scene beneath
// them. The other known kinds clear the old tasks before adding new ones.
bool CGameApp::ChangeScene(int kind) {
    CGameState& s = *CGameState::Instance();
    bool overlayStarted = false;
    // Indexed by kind, so the order must follow the scene numbers 1 to 7; the range check below
    // keeps other values out.
    static constexpr const char* kSceneMarks[] = {
        "",           "scene pause", "scene title",  "scene select",
        "scene game", "scene demo",  "scene option", "scene ranking"};
    if (kind >= kScenePause && kind <= kSceneRankingView) GameMark(kSceneMarks[kind]);
    switch (kind) {
    case kScenePause:
    case kSceneOption:
    case kSceneRankingView: {
        overlay.Release();
        const int mode = kind == kScenePause    ? CPauseMenu::kModePause
                         : kind == kSceneOption ? CPauseMenu::kModeOption
                                                : CPauseMenu::kModeRanking;
        overlay = CSharedHandle<CTask>(new CPauseMenu(mode));
        // The overlay is held twice: the manager draws it with the other tasks, while Frame moves
        // it through the overlay member.
        AddTask(overlay, 0);
        overlayStarted = true;
        break;
    }
    case kSceneTitle:
        voicePlayer_->StopAll();
        s.recording = false;
        s.playback = false;
        ClearScene();
        s.clearEachFrame = true;
        voicePlayer_->Clear();
        s.clearColour = 0xFF5589D0u;
        Add(new CTitleTask, 1);
        PlayMusic(2);
        break;
    case kSceneSelect:
        s.recording = false;
        s.playback = false;
        ClearScene();
        // Without a clear the last picture stays in the target, so this scene's tasks have to
        // cover the whole screen.
        s.clearEachFrame = false;
        voicePlayer_->Clear();
        s.character = 0;
        LoadVoiceTable(true);
        Add(new CCharSelectTask, 0);
        PlayMusic(3);
        break;
    case kSceneGame:
        ResetPlayInputs(s);
        ClearScene();
        s.clearEachFrame = true;
        voicePlayer_->Clear();
        s.clearColour = 0xFF5589D0u;
        s.bossVariant = 0;
        LoadVoiceTable(false);
        SetTimeLimit(GetGameMode() == 0 ? 3 : 6);
        StartPlay();
        PlayMusic(0);
        s.recording = true;
        s.playback = false;
        // No input is polled between here and the next frame, so the recording begins with that
        // frame at position 0.
        ResetReplayPosition();
        StartRecording();
        break;
    case kSceneDemo: {
        ResetPlayInputs(s);
        ClearScene();
        s.clearEachFrame = true;
        s.clearColour = 0xFF5589D0u;
        voicePlayer_->Clear();
        s.bossVariant = 0;
        // Brings any value into 0 to 9, negatives included: -3 % 10 is -3, plus 10 gives 7. The
        // search that follows steps past locked characters, wrapping from 9 to 0, and needs at
        // least one unlocked character to end.
        int c = ((nextDemoCharacter % 10) + 10) % 10;
        while (!IsCharacterUnlocked(c)) c = (c + 1) % 10;
        nextDemoCharacter = c;
        namespace in = plat::input;
        CFile probe;
        // With all three lock keys on and a readable replay.dat, that replay is shown instead of a
        // demo file, and nextDemoCharacter stays put so the character's demo is not passed over.
        // The file is probed only when the keys are on.
        if (in::IsKeyToggled(in::vk::CapsLock) && in::IsKeyToggled(in::vk::NumLock) &&
            in::IsKeyToggled(in::vk::ScrollLock) && probe.Load("replay.dat") == 0) {
            LoadReplay("replay.dat");
        } else {
            LoadReplay(DemoFiles[c]);
            nextDemoCharacter = (c + 1) % 10;
        }
        s.recording = false;
        s.playback = true;
        ResetReplayPosition();
        // Has to follow LoadReplay, which is handed the state from which the character and mode
        // are read here and below.
        LoadVoiceTable(false);
        SetTimeLimit(GetGameMode() == 0 ? 3 : 6);
        StartPlay();
        break;
    }
    default:
        break;
    }
    // Marks the request as answered; left set, it could start the same scene again. A request made
    // while the scene was being built is dropped too.
    s.sceneRequest = 0;
    return overlayStarted;
}

// The leading :: in this and the next four wrappers selects the free function; the bare name would
// find the member, whose parameters do not match.
void CGameApp::StartRecording() {
    ::StartRecording(*CGameState::Instance());
}
void CGameApp::LoadReplay(const std::string& path) {
    ::LoadReplay(*CGameState::Instance(), path);
}
void CGameApp::LoadSettings(const std::string& path) {
    ::LoadSettings(*this, *CGameState::Instance(), path);
}
void CGameApp::SaveSettings(const std::string& path) {
    ::SaveSettings(*this, *CGameState::Instance(), path);
}
void CGameApp::LoadEngineUnlocks(const std::string& path) {
    ::LoadEngineUnlocks(*CGameState::Instance(), path);
}

CDeviceLock& CGameApp::GetDeviceLock() {
    return *context.Get()->deviceLock.LockedElementAt(0);
}

// False also when there is no device, so it does not by itself mean full screen.
bool CGameApp::IsDeviceWindowed() {
    CD3DDevice* dev = context.Get()->GetDevice();
    return dev && dev->presentParams.windowed;
}

void CGameApp::PostToMainWindow(uint32_t message) {
    if (context.Get()->mainWindow) plat::gamehost::PostMessage(context.Get()->mainWindow, message, 0, 0);
}

int32_t CGameApp::GetMusicVolume() {
    return bgmPlayer_->volume;
}
void CGameApp::SetMusicVolume(int32_t volume) {
    bgmPlayer_->SetVolume(volume);
}
int32_t CGameApp::GetSeVolume() {
    return sePlayer_->volume;
}
// Writes only the field, as for the voices, whereas the music volume goes through its player's
// SetVolume.
void CGameApp::SetSeVolume(int32_t volume) {
    sePlayer_->volume = volume;
}
int32_t CGameApp::GetVoiceVolume() {
    return voicePlayer_->volume;
}
void CGameApp::SetVoiceVolume(int32_t volume) {
    voicePlayer_->volume = volume;
}
