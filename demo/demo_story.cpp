// The demo's story in two event scripts. The morning of 3/1: music, the park fades in, the hero's friend
// fades in on the lawn, greets the hero by name and asks a question; her voice is heard as two answers are
// offered, each with its own reply; the script then tells the calendar to move on and ends. The interval
// that follows: the school corridor comes in behind a soft edge with two rings of water spreading over it and
// a butterfly beside it, the friend in her second pose, the bell ringing, a short movie in the AVI layer, a
// last line, and the game ends.
//
// Texts are code-page 936 bytes: letters, digits and spaces, which the demo fonts draw readably, and the
// name code "*nl". A backslash followed by "n" breaks the line; a line holds 40 half-width letters. The
// assembler takes UTF-8, so each text is handed over converted.
#include <cstdio>
#include <exception>
#include <string>

#include "demo/demo.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

const char* const kDemoBranchLine[kDemoChoiceCount] = {"Then let us walk side by side",
                                                       "All right  see you in class"};
const char* const kDemoLastLine = "The first lesson is over\\nsee you after school";

namespace {

using tk::SdtVal;

constexpr char kGreeting[] = "Good morning *nl\\nthe first day of spring is here";
constexpr char kQuestion[] = "Shall we walk to school together";
constexpr char kChoices[kDemoChoiceCount][24] = {"Walk with her", "Go on ahead"};

// The calendar flag a script sets when its event is over.
constexpr int kAdvanceFlag = 4;
// Message end mode: wait for the reader with the page-end icon.
constexpr int kPageEnd = 2;
constexpr int kBlendTransition = 1, kSoftWipeTransition = 2;
constexpr int kFadeIn = 0;

std::string Text(const char* bytes) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, bytes);
}

// A background through a transition: "B" transition, place, variant, frames.
void Background(tk::SdtBuilder& b, int transition, int number, int frames) {
    b.Cmd("B", {transition, number / 10, number % 10, frames});
}

// The friend fading in: "C" character, pose, locate, kind, layer, brightness, opacity, frames.
void Character(tk::SdtBuilder& b, int pose, int locate) {
    b.Cmd("C", {kDemoCharacter, pose, locate, kFadeIn, 0, 128, 256, 40});
}

} // namespace

tk::SdtBuilder DEMO_MorningScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("M", {kDemoMusic, 0, 1, 255});
    Background(b, kBlendTransition, kDemoMorningBack, 60);
    Character(b, kDemoMorningPose, kDemoMorningLocate);
    b.Cmd("WaitFrame", {20});
    b.Cmd("SetMessage2", {Text(kGreeting), kPageEnd, 1});
    b.Cmd("SetMessage2", {Text(kQuestion), kPageEnd, 2});
    // "SV" character, volume (the character's own), loop, number, channel.
    b.Cmd("SV", {kDemoCharacter, -1, 0, kDemoVoiceNumber, 0});
    for (const char* choice : kChoices) b.Cmd("SetSelectMes", {Text(choice)});
    b.Cmd("SetSelect", {SdtVal::Reg(3)});
    tk::SdtLabel second = b.NewLabel(), done = b.NewLabel();
    b.Op("IfV", {3, 5, 0, second}); // r3 != 0
    b.Cmd("SetMessage2", {Text(kDemoBranchLine[0]), kPageEnd, 3});
    b.Op("Goto", {done});
    b.Bind(second);
    b.Cmd("SetMessage2", {Text(kDemoBranchLine[1]), kPageEnd, 4});
    b.Bind(done);
    b.Cmd("SetFlag", {kAdvanceFlag, 1});
    b.Op("End");
    return b;
}

tk::SdtBuilder DEMO_IntervalScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    Background(b, kSoftWipeTransition, kDemoIntervalBack, 60);
    // Two rings of water spread over the corridor's upper right, clear of the friend and the floor.
    b.Cmd("SetRipple", {650, 120, 90});
    b.Cmd("SetRipple", {560, 60, 70});
    Character(b, kDemoIntervalPose, kDemoIntervalLocate);
    b.Cmd("WaitFrame", {20});
    // The bell rings the lesson in: "SetBmpAnime" slot, file, layer, colour key, loops; placed in script
    // coordinates (640 x 448 for the screen), waited for and taken away.
    b.Cmd("SetBmpAnime", {kDemoStreamSlot, Text(kDemoStreamMovie), kDemoStreamLayer, -1, 1});
    b.Cmd("SetBmpMove", {kDemoStreamSlot, kDemoStreamRect.x * 640 / 800, kDemoStreamRect.y * 448 / 600});
    b.Cmd("WaitBmpAnime", {kDemoStreamSlot});
    b.Cmd("ResetBmpAnime", {kDemoStreamSlot});
    // A chime in the AVI layer: "SetAvi" channel, slot, width, height, file; waited for and taken away.
    b.Cmd("SetAvi", {kDemoAviChannel, kDemoAviSlot, kDemoAviRect.w, kDemoAviRect.h, Text(kDemoAviMovie)});
    b.Cmd("WaitAvi");
    b.Cmd("ResetAvi");
    b.Cmd("SetMessage2", {Text(kDemoLastLine), kPageEnd, 1});
    // The park at noon, an event picture of the gallery's first row: showing it marks it as seen. "V"
    // transition, picture, variant, frames.
    b.Cmd("V", {kBlendTransition, kDemoEventPicture / 10, kDemoEventPicture % 10, 30});
    b.Cmd("WaitFrame", {40});
    b.Cmd("SetReplayNo", {kDemoReplayByte});
    b.Cmd("SetGameFlag", {kDemoClearFlag, 1});
    b.Cmd("SetGameFlag", {kDemoUnlockFlag, 1});
    b.Cmd("GameEnd", {0});
    return b;
}

tk::SdtBuilder DEMO_ReplayScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("M", {kDemoMusic, 0, 1, 255});
    Background(b, kBlendTransition, kDemoMorningBack, 30);
    b.Cmd("SetMessage2", {Text(kQuestion), kPageEnd, 1});
    b.Cmd("GameEnd", {0});
    return b;
}

bool DEMO_WriteScripts(const std::string& root) {
    try {
        const std::string dir = root + "/sdt/";
        if (!plat::DirectoryExists(root + "/sdt") && !plat::CreateDirectory(root + "/sdt")) {
            std::fprintf(stderr, "make_demo: cannot create %s/sdt\n", root.c_str());
            return false;
        }
        for (const auto& [name, script] : {std::pair{kDemoMorningScript, DEMO_MorningScript()},
                                           std::pair{kDemoIntervalScript, DEMO_IntervalScript()},
                                           std::pair{kDemoReplayScript, DEMO_ReplayScript()}}) {
            if (!script.WriteFile(dir + name)) {
                std::fprintf(stderr, "make_demo: cannot write %s%s\n", dir.c_str(), name);
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}
