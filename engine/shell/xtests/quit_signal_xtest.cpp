// The built program on a real X server, where boxes, dialogs and menus are the window system's own: SIGTERM
// and SIGINT end it in order from every loop it can be in (the title's frames, a message waiting for a
// click, an open menu, a warning box, a dialog, a full-window movie): the exit code is an ordinary 0, the
// settings are written and the system save is whole. The windows are found with xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/shell/services/syssave.h"
#include "engine/shell/services/state.h"
#include "engine/shell/menus/commands.h"
#include "platform/system/env.h"
#include "platform/system/files.h"
#include "platform/system/instance.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/child_process.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/title_pictures.h"

namespace {

// How long a started copy may take to come up, show what is asked or end on a loaded machine; every wait
// ends as soon as its condition holds.
constexpr int kPatienceMs = 120000;

// The output of a shell command.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The visible windows of a process, and those with a title.
std::vector<std::string> VisibleWindows(pid_t pid) {
    return Lines(Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
}
bool WindowShown(const std::string& title) {
    return !Lines(Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null")).empty();
}

using tk::WaitFor;

// The engine started with its arguments, and a command sent to it whose answer comes late.
struct Engine {
    tk::ChildProcess child;
    std::thread sender;

    Engine(const std::vector<std::string>& args, const char* program) : child(program, Argv(args)) {}
    ~Engine() {
        // The late command's answer ends with the program.
        if (child.Pid() > 0 && !child.Exited()) kill(child.Pid(), SIGKILL);
        if (sender.joinable()) sender.join();
    }
    static std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"Orrisen"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

constexpr int kFlag = 300; // the game flag a script sets just before the state it stays in
constexpr int kFlagValue = 7;

// A start script that sets the flag, then stays in `what` for good.
tk::SdtBuilder FlagThen(const std::function<void(tk::SdtBuilder&)>& what) {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetGameFlag", {kFlag, kFlagValue});
    what(b);
    b.Op("End");
    return b;
}

// The flag as the system save holds it (the game writes it at most half a second after the change).
bool FlagSaved() {
    const auto bytes = plat::ReadWholeFile(kSysSaveName);
    const size_t at = size_t(kSysSaveFlagOffset) + 4 * kFlag;
    return bytes && bytes->size() == size_t(kSysSaveFileSize) && (*bytes)[at] == kFlagValue;
}

// What the main game needs to start without a warning: its two fonts, the message window's pictures and the
// first background; and the start script.
void WriteScriptGame(const tk::TempGameDir& dir, const tk::SdtBuilder& script) {
    ASSERT_TRUE(tk::WriteFontFiles(dir.Join("game/fon"), tk::FontFileSpec{16, 0, 1, true}));
    ASSERT_TRUE(tk::WriteFontFiles(dir.Join("game/fon"), tk::FontFileSpec{34, 0, 2, true}));
    ASSERT_TRUE(dir.WriteFile("game/grp/sys0000.tga", tk::UniformTga(30, 600, 32, 200)));
    ASSERT_TRUE(dir.WriteFile("game/grp/sys0001.tga", tk::UniformTga(88, 263, 32, 200)));
    ASSERT_TRUE(dir.WriteFile("game/grp/sys0010.tga", tk::UniformTga(1200, 40, 32, 200)));
    ASSERT_TRUE(dir.WriteFile("game/grp/sys0011.tga", tk::UniformTga(1200, 40, 32, 200)));
    tk::BmpSpec back;
    back.width = 800;
    back.height = 600;
    back.pixels.assign(size_t(back.width) * back.height * 3, 128);
    ASSERT_TRUE(dir.WriteFile("game/bak/b000000.bmp", tk::BuildBmp(back)));
    ASSERT_TRUE(dir.MakeDir("game/sdt"));
    ASSERT_TRUE(script.WriteFile(dir.Join("game/sdt/EV_SIGNAL.sdt")));
}

// The title's pictures and its font.
void WriteTitle(const tk::TempGameDir& dir) {
    for (const auto& [name, bytes] : tk::TitlePictures())
        ASSERT_TRUE(dir.WriteFile("game/grp/" + name, bytes));
    ASSERT_TRUE(tk::WriteFontFiles(dir.Join("game/fon"), tk::FontFileSpec{16, 0, -1, true}));
}

struct State {
    const char* name;
    int sig;
    std::vector<std::string> args;
    std::function<void(const tk::TempGameDir&)> prepare;
    // Brings the running program into the state; false when it did not get there.
    std::function<bool(Engine&)> reach;
};

class QuitSignal : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X server (run under xvfb-run)";
        if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
        plat::SetEnvironment("QT_QPA_PLATFORM", std::string("xcb"));
    }
};

// Starts the program, brings it into the state, sends the signal and checks the orderly end: exit code 0,
// the settings and the system save written, nothing half-written left.
void EndsInOrder(const State& s, const char* program) {
    SCOPED_TRACE(s.name);
    tk::TempGameDir dir;
    s.prepare(dir);
    Engine e(s.args, program);
    ASSERT_GT(e.child.Pid(), 0);
    ASSERT_TRUE(s.reach(e)) << "never got there";
    ASSERT_EQ(kill(e.child.Pid(), s.sig), 0);
    if (!e.child.WaitExit(kPatienceMs)) {
        ADD_FAILURE() << "still running " << kPatienceMs / 1000 << " s after the signal";
        return;
    }
    EXPECT_EQ(e.child.TermSignal(), 0);
    EXPECT_EQ(e.child.ExitCode(), 0);
    // Written by the last frame: the keys the settings' writer adds.
    EXPECT_NE(dir.ReadFile("game/CONFIG.ini").find("OverLay="), std::string::npos);
    EXPECT_EQ(plat::FileSize(kSysSaveName).value_or(0), uint64_t(kSysSaveFileSize));
    const auto entries = plat::ListDirectory(".");
    ASSERT_TRUE(entries);
    for (const auto& f : *entries) EXPECT_NE(f.name.back(), '~') << f.name; // nothing half-written
}

TEST_F(QuitSignal, EndsInOrderFromEveryLoop) {
    auto running = [](Engine&) {
        return WaitFor([] { return plat::FindRunningWindow(kProductTitle); }, kPatienceMs);
    };
    const State states[] = {
        {"title", SIGINT, {"/t"}, WriteTitle, running},
        // An empty folder: the title's first picture is missing, and its warning box waits.
        {"warning box",
         SIGTERM,
         {"/t"},
         [](const tk::TempGameDir&) {},
         [](Engine&) { return WaitFor([] { return WindowShown("警告"); }, kPatienceMs); }},
        // The name dialog, as a new game opens it (the menu's command for it, sent as a second copy would).
        {"dialog",
         SIGTERM,
         {"/t"},
         WriteTitle,
         [&](Engine& e) {
             if (!running(e)) return false;
             // Answered only once the dialog has closed, so the send waits on a thread of its own.
             e.sender = std::thread([] { plat::SendWindowCommand(kProductTitle, kCmdNames, kPatienceMs); });
             return WaitFor([] { return WindowShown("请输入主人公的名字"); }, kPatienceMs);
         }},
        // The bar's first popup opened by a click on it.
        {"menu",
         SIGTERM,
         {"/t"},
         WriteTitle,
         [&](Engine& e) {
             if (!running(e)) return false;
             const std::vector<std::string> before = VisibleWindows(e.child.Pid());
             if (before.empty()) return false;
             Shell("xdotool mousemove --window " + before.front() + " 20 8 click 1");
             return WaitFor([&] { return VisibleWindows(e.child.Pid()).size() > before.size(); },
                            kPatienceMs);
         }},
        {"message wait",
         SIGTERM,
         {"EV_SIGNAL.sdt"},
         [](const tk::TempGameDir& dir) {
             WriteScriptGame(dir, FlagThen([](tk::SdtBuilder& b) {
                                 b.Cmd("SetMessage2", {"WAITING.", 2, 1});
                             }));
         },
         [](Engine&) { return WaitFor(FlagSaved, kPatienceMs); }},
        // A logo movie of 40 seconds, which no key cuts short.
        {"full-window movie",
         SIGTERM,
         {"EV_SIGNAL.sdt"},
         [](const tk::TempGameDir& dir) {
             WriteScriptGame(dir, FlagThen([](tk::SdtBuilder& b) { b.Cmd("SetMovie", {3}); }));
             std::vector<std::vector<uint8_t>> pictures;
             for (int i = 0; i < 600; ++i) pictures.push_back(tk::ColourBars(64, 48, i / 15));
             ASSERT_TRUE(
                 dir.WriteFile("game/mov/Brindel_480x360_2M.avi",
                               tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, 64, 48, 15, 0, 16), 64, 48, 15)));
             ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", "[DEFAULT]\r\nmov_lv=0\r\n"));
         },
         [](Engine&) { return WaitFor(FlagSaved, kPatienceMs); }},
    };
    for (const State& s : states) EndsInOrder(s, ORRISEN_PROGRAM);
}

// The later edition is ended the same way.
TEST_F(QuitSignal, TheLaterEditionEndsInOrderToo) {
    EndsInOrder({"message wait",
                 SIGTERM,
                 {"EV_SIGNAL.sdt"},
                 [](const tk::TempGameDir& dir) {
                     WriteScriptGame(dir, FlagThen([](tk::SdtBuilder& b) {
                                         b.Cmd("SetMessage2", {"WAITING.", 2, 1});
                                     }));
                 },
                 [](Engine&) { return WaitFor(FlagSaved, kPatienceMs); }},
                ORRISENR_PROGRAM);
}

} // namespace
