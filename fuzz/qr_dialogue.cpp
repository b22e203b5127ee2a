// The mini-game's dialogue file on any bytes, then the lookup and layout of every entry.
#include "fuzz/fuzz.h"

#include "minigame/game/play/accessors.h"
#include "minigame/game/message_window.h"
#include "demo/quillrun/quillrun_demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool ok = ParseDialogue(data, size, DialogueTable());
    // The table must have its full number of entries even when parsing fails, because the loops
    // below look up every row regardless.
    if (DialogueTable().size() != size_t(kDialogueEntries)) __builtin_trap();
    CMessageWindow window;
    std::vector<uint8_t> text;
    for (int c = 0; c < 10; ++c) {
        CGameState::Instance()->character = c;
        for (int row = 0; row < kDialogueRows; ++row) {
            SetDialogueCue(row, 0);
            const int face = window.LookupLine(text);
            // After a refused file every lookup must give empty text, so nothing half parsed may
            // show.
            if (!ok && !text.empty()) __builtin_trap();
            const int n = window.LayoutText(text);
            if (n < 1 || n > 31 || window.placements.size() > 30) __builtin_trap();
            (void)face;
        }
    }
    // Drops the instance whose character the loop has changed, so it does not carry over to the
    // next input.
    CGameState::DestroyInstance();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<tk::QrLine> lines = tk::QrDialogueLines();
    const std::vector<uint8_t> good = tk::QrDialogueFile(lines);
    std::vector<uint8_t> past = good;
    // One byte short, so the file ends before its last byte of data.
    past.resize(past.size() - 1);
    lines.pop_back();
    const std::vector<uint8_t> short179 = tk::QrDialogueFile(lines);
    // Each line has three 10 bytes in a row and ends on a lone 0x82, the byte that starts a pair
    // at its beginning.
    std::vector<tk::QrLine> odd(180, tk::QrLine{0, {0x82, 0x60, 10, 10, 10, 0x82}});
    return {good, past, short179, tk::QrDialogueFile(odd), {}, {1, 200, 3}};
}
