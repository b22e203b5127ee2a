/*
 * Builds a small script around five Shift-JIS lines, with a jump that skips the selection records.
 */
#include "testkit/sdt_samples.h"

#include "testkit/sdt_builder.h"

namespace testkit {

// SjisSampleScript picks these lines by index, so their order and number matter.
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
    // The 0 is provisional: the destination does not exist yet, and SetTarget below overwrites it
    // with the position of the AddMessage2 record.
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

} // namespace testkit
