/*
 * Sample scripts composed with SdtBuilder, returned either as finished file bytes or as a builder
 * the caller can still extend or write. The Shift-JIS sample uses the lower calls, which keep text
 * bytes unchanged; the others use the checked calls by name, which take UTF-8 and store code page
 * 936.
 */
#include "testkit/engine/sdt_samples.h"

#include "testkit/engine/sdt_builder.h"

namespace tk {

std::vector<std::string> SjisSampleLines() {
    return {
        "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\x81\x42", // こんにちは、世界。
        "\x82\xCD\x82\xA2",                                                         // はい
        "\x82\xA2\x82\xA2\x82\xA6",                                                 // いいえ
        "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42", // 今日はいい天気ですね。
        "\x82\xDC\x82\xBD\x96\xBE\x93\xFA\x81\x42", // また明日。
    };
}

std::vector<uint8_t> SjisSampleScript() {
    const std::vector<std::string> l = SjisSampleLines();
    SdtBuilder b;
    b.SetBlock(0, b.Here());
    b.SetMessage2(l[0], 1);
    // The target is not known yet, so 0 holds its place until SetTarget below. This Goto sits at
    // offset 25 and gets target 77, past both selection entries, which is also where block 1
    // starts.
    int32_t jump = b.Goto(0);
    b.SetSelectMes(l[1]);
    b.SetSelectMes(l[2]);
    b.SetBlock(1, b.Here());
    int32_t target = b.AddMessage2(l[3]);
    b.SetTarget(jump, 0, target);
    b.SetMessage(l[4], 2);
    b.End();
    return b.Build();
}

namespace {

// r1 counts up once every `frames` frames, `rounds` times (r2 is the loop counter).
void Count(SdtBuilder& b, int rounds, int frames) {
    // The counter is set before the label, so the jump back does not reset it. Ten rounds of 6
    // frames wait 60 frames in total.
    b.Op("MovV", {2, rounds});
    SdtLabel top = b.NewLabel();
    b.Bind(top);
    b.Op("Inc", {1});
    b.Op("Wait", {frames});
    b.Op("Loop", {2, top});
}

} // namespace

SdtBuilder DemoStartScript() {
    SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetFlag", {5, 1});
    b.Op("MovV", {1, 0});
    b.Cmd("SetWindow", {});
    b.Cmd("SetMessage2", {"早上好。这是演示脚本的第一行。", 0, 1});
    Count(b, 10, 6);
    b.Cmd("SetMessage2", {"今天天气很好，我们出去走走吧。", 0, 2});
    Count(b, 10, 6);
    b.Cmd("SetMessage2", {"接下来读入下一个脚本。", 0, 3});
    b.Cmd("LoadScript", {"EV_0301NOON"});
    b.Op("End");
    return b;
}

SdtBuilder DemoNextScript() {
    SdtBuilder b;
    b.StartBlock(0);
    SdtLabel home = b.NewLabel(), done = b.NewLabel(), forever = b.NewLabel();
    b.Cmd("SetFlag", {6, 1});
    b.Cmd("SetMessage2", {"这是第二个脚本。你想去哪里？", 0, 1});
    b.Cmd("SetSelectMes", {"去公园"});
    b.Cmd("SetSelectMes", {"回家"});
    b.Cmd("SetSelect", {SdtVal::Reg(3)});
    b.Op("IfV", {3, 5, 0, home}); // r3 != 0: the second entry
    b.Cmd("SetMessage2", {"你选择了去公园。", 0, 2});
    // Without this jump the first choice would run on into the message of the second.
    b.Op("Goto", {done});
    b.Bind(home);
    b.Cmd("SetMessage2", {"你选择了回家。", 0, 3});
    b.Bind(done);
    b.Cmd("SetMessage2", {"演示到此结束。寄存器会继续计数。", 0, 4});
    // Bound before its use, so the Goto below gets its offset at once.
    b.Bind(forever);
    b.Op("Inc", {1});
    b.Op("Wait", {30});
    b.Op("Goto", {forever});
    return b;
}

SdtBuilder WaitingScript() {
    SdtBuilder b;
    b.StartBlock(0);
    SdtLabel again = b.NewLabel();
    b.Bind(again);
    b.Op("Wait", {30});
    b.Op("Goto", {again});
    b.End();
    return b;
}

} // namespace tk
