// The demo's message script. Its texts are code-page 936 bytes: letters and digits, which the demo fonts
// draw readably (punctuation would show as pattern glyphs), and the hero's name codes. The assembler takes
// UTF-8, so each is handed over converted.
#include <string>

#include "demo/demo.h"
#include "platform/codepage/codepage.h"

namespace {

std::string Text(const char* bytes) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, bytes);
}

// Name codes: family and given name, then the nickname.
constexpr char kGreeting[] = "Good morning *nl *nf  this is the demo of the message window";
// A colour tag and a ruby tag.
constexpr char kTags[] = "Words can be <C2coloured> and a word can carry <Rruby|small text> above it";
constexpr char kQuestion[] = "Where shall we go today *nn";
// Added to the question as a second part.
constexpr char kQuestionPart[] = "  pick one of the three";
constexpr char kChoices[3][16] = {"The park", "The sea", "Stay home"};
constexpr char kAnswers[3][32] = {"Then off to the park", "The sea it is", "A quiet day at home"};

} // namespace

testkit::SdtBuilder DEMO_MessageScript() {
    testkit::SdtBuilder b;
    b.StartBlock(0);
    testkit::SdtLabel notFirst = b.NewLabel(), notSecond = b.NewLabel(), done = b.NewLabel();
    b.Cmd("SetWindow", {});
    b.Cmd("SetMessage2", {Text(kGreeting), 0, 1});
    b.Cmd("SetMessage2", {Text(kTags), 0, 2});
    b.Cmd("SetMessage2", {Text(kQuestion), 0, 3});
    b.Cmd("AddMessage2", {Text(kQuestionPart), 0});
    for (const char* choice : kChoices) b.Cmd("SetSelectMes", {Text(choice)});
    b.Cmd("SetSelect", {testkit::SdtVal::Reg(3)});
    b.Op("IfV", {3, 5, 0, notFirst}); // r3 != 0
    b.Cmd("SetMessage2", {Text(kAnswers[0]), 0, 4});
    b.Op("Goto", {done});
    b.Bind(notFirst);
    b.Op("IfV", {3, 5, 1, notSecond}); // r3 != 1
    b.Cmd("SetMessage2", {Text(kAnswers[1]), 0, 5});
    b.Op("Goto", {done});
    b.Bind(notSecond);
    b.Cmd("SetMessage2", {Text(kAnswers[2]), 0, 6});
    b.Bind(done);
    b.Cmd("LoadScript", {"EV_0301NOON"});
    b.Op("End");
    return b;
}
