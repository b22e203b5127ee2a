// The program entry and the message loop: one instance per user, the command line, start-up, the loop that
// runs the frame loop or a movie, and shutdown.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/media/movie.h"
#include "engine/scenes/scn.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/cpu.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/system/clock.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "platform/system/instance.h"
#include "platform/system/signals.h"

namespace host = plat::host;

namespace {

constexpr const char* kInstanceName = "ORRISEN";
// How long a new instance waits for a running one that does not answer the quit command (stopped, hung,
// or holding the lock without a window), counted from the command.
constexpr uint32_t kTakeOverWaitMs = 10000;
// How long it waits for one that has answered and is ending in order: its last frames and its saves may
// take their time on a loaded machine.
constexpr uint32_t kEndingCopyWaitMs = 120000;

void PollInput() {
    SYS_PollKeyboard(WindowActive);
    SYS_PollMouse(reinterpret_cast<void*>(static_cast<uintptr_t>(MainWindow)), WindowActive);
}

} // namespace

void APP_MovieStep() {
    if (MovieWindowPlayer) {
        if (MovieWindowPlayer->Step()) MovieWindowPlayer->Present();
        PollInput();
        if (SCN_CanSkipMovie() || MovieWindowPlayer->AtEnd()) {
            MovieWindowPlayer->Close();
            delete MovieWindowPlayer;
            MovieWindowPlayer = nullptr;
        }
    } else {
        APP_EnableScreenMenu(0);
        MovieRunning = 0;
    }
    if (OpeningPlayer) {
        PollInput();
        if (SYS_MousePressed(MOUSE_LEFT) || SYS_MousePressed(MOUSE_RIGHT) || KeyState.pressed[KEY_RETURN] ||
            KeyState.pressed[KEY_SPACE] || KeyState.pressed[KEY_ESC] || OpeningPlayer->IsComplete()) {
            delete OpeningPlayer;
            OpeningPlayer = nullptr;
        }
    } else {
        OpeningPlaying = 0;
    }
}

int APP_DispatchOne(const host::Message& msg) {
    if (host::TranslateAccelerator(MainWindow, kAccelMain, msg)) return 1;
    host::Dispatch(msg);
    return 0;
}

int APP_MessagePass(int* exitCode) {
    // A quit signal ends the run as the menu's quit command does, settings saved.
    if (MainWindow != host::kNoWnd && plat::TakeQuitSignal())
        host::Post(MainWindow, host::Msg::Command, static_cast<host::WParam>(kCmdQuitNow));
    host::Message msg;
    if (host::Peek(&msg)) {
        if (!host::Get(&msg)) {
            *exitCode = static_cast<int>(msg.wparam);
            return 0;
        }
        // A translated accelerator ends the pass: no frame and no sleep.
        if (APP_DispatchOne(msg)) return 1;
    }
    if (!MovieRunning && !OpeningPlaying)
        APP_FrameLoop();
    else
        APP_MovieStep();
    plat::Sleep(1);
    return 1;
}

int APP_MessageLoop() {
    int code = 0;
    while (APP_MessagePass(&code)) {
    }
    return code;
}

void APP_SetUpProcessSignals() {
    plat::IgnoreFileSizeSignal();
    plat::CatchQuitSignals();
}

int APP_TakeInstanceLock(plat::InstanceLock& lock, bool haveCommandLine) {
    auto cannotOpen = [&] {
        const std::string path = lock.Path();
        DBG_MessageBox(0, DBG_MB_OK | DBG_MB_ICONERROR, kProductTitle, "无法打开程序锁%s：%s\n%s将结束。",
                       path.empty() ? "（没有可用的运行时文件夹）" : path.c_str(),
                       std::strerror(lock.OpenError()), kProductTitle);
        return 1;
    };
    if (lock.TryAcquire()) return -1;
    if (lock.OpenError() != 0) return cannotOpen();
    if (!haveCommandLine) {
        // The running copy is left as it is; this one says why it ends.
        const std::string who = lock.Holder();
        std::fprintf(stderr, "%s: another copy is running (%s); this one ends\n", kProductTitle,
                     who.empty() ? "it has not said which" : who.c_str());
        return 0;
    }
    // The lock decides. A copy that has answered is ending and is waited for until it lets go; one that
    // does not answer within the ten seconds (stopped or hung) keeps only what is left of them.
    const uint32_t start = plat::NowMs();
    const bool answered =
        plat::SendWindowCommand(kProductTitle, kCmdQuitNow, kTakeOverWaitMs) == plat::SendResult::kDone;
    const uint32_t spent = plat::NowMs() - start;
    const uint32_t wait = answered ? kEndingCopyWaitMs : kTakeOverWaitMs - std::min(spent, kTakeOverWaitMs);
    if (lock.Acquire(wait)) return -1;
    if (lock.OpenError() != 0) return cannotOpen();
    DBG_MessageBox(0, DBG_MB_OK | DBG_MB_ICONERROR, kProductTitle,
                   "另一个%s正在运行，没有在%u秒内结束。\n请先结束它，再重新启动。", kProductTitle,
                   (answered ? kEndingCopyWaitMs : kTakeOverWaitMs) / 1000);
    return 1;
}

int WinMain(int argc, char** argv) {
    const int64_t startNs = plat::WallClockNs();
    APP_Trace("WinMain");
    // The processor's clock is measured over the start-up itself, not in a wait of its own.
    SYS_StartCpuDetection();
    APP_ConnectModules();
    std::string why;
    if (!host::Init(&why)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", kProductTitle, why.c_str());
        return 1;
    }
    APP_Trace("APP_HostInit");
    APP_RegisterResources();
    APP_Trace("APP_RegisterResources");

    // One instance: a plain second start ends at once; a start with a command line tells the running one to
    // quit and takes its place once it has let go of the lock.
    const bool haveCommandLine = argc >= 2 && argv[1] != nullptr;
    plat::InstanceLock lock(kInstanceName);
    if (const int code = APP_TakeInstanceLock(lock, haveCommandLine); code >= 0) return code;
    // Files a killed run left in the middle of a write; the lock says no other copy writes here now.
    plat::RemoveLeftoverTempFiles(".", startNs);

    APP_SetClassName(kProductTitle);
    if (haveCommandLine) {
        StartParams params;
        params.script = APP_GetStartScriptName();
        params.game_mode = GameMode;
        APP_ReadCommandLine(argc, argv, params);
        GameMode = params.game_mode;
        APP_SetStartScriptName(params.script.c_str());
        if (params.title_skip) TitleSkipOpening = 1;
        DebugConfig.debug = params.debug;
    }
    // Debug lines (the processor report and the like) reach the terminal only with the debug switch on:
    // the command line's now, the stored one once the settings are read.
    plat::SetDebugEcho(DebugConfig.debug != 0);
    APP_Init();
    SYS_FinishCpuDetection();
    APP_Trace("SYS_FinishCpuDetection");
    plat::SetDebugEcho(DebugConfig.debug != 0);

    if (haveCommandLine) {
        if (auto t = plat::LastWriteTimeUtc(plat::OwnProgramFile()))
            host::SetCaption(MainWindow, APP_CaptionDate(*t));
    }
    const uint32_t period = plat::GetTimerCaps().periodMin;
    plat::BeginTimerPeriod(period);

    host::ShowWindow(MainWindow, true);
    host::UpdateWindow(MainWindow);
    host::SetFocus(MainWindow);
    host::SetInputMethodEnabled(MainWindow, false);
    APP_Trace("APP_ShowWindow");

    // Later instances reach this window through its command socket.
    plat::CommandListener listener;
    listener.Listen(kProductTitle);
    host::AttachRunningWindowCommands(MainWindow, &listener);

    const int code = APP_MessageLoop();

    host::AttachRunningWindowCommands(MainWindow, nullptr);
    listener.Stop();
    host::SetInputMethodEnabled(MainWindow, true);
    APP_Term();
    if (SysConfig.screen != 0) APP_ChangeDisplayMode(-1, -1, 0);
    plat::EndTimerPeriod(period);
    lock.Release();
    APP_Trace("WinMain_End");
    return code;
}
