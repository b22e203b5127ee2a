// The message text: name codes, the backlog ring and its voices, the snapshot block and the half-tone
// layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/services/state.h"
#include "testkit/platform/tempdir.h"
#include "platform/system/gcc_restrict.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Full-width letters, code page 936.
const std::string kPalsto = "\xA3\xD0\xA3\xE1\xA3\xEC\xA3\xF3\xA3\xF4\xA3\xEF";
// Eight bytes, four full-width letters. It is the nickname in force after a reset, and the value
// that the default nickname entry keeps whatever is set.
const std::string kEzmo = "\xA3\xC5\xA3\xFA\xA3\xED\xA3\xEF";
// The two fixed names that "*h2" can write. Script flag 213 picks between them: 0 gives this one,
// 1 gives the next.
const std::string kElvrot = "\xA3\xC5\xA3\xEC\xA3\xF6\xA3\xF2\xA3\xEF\xA3\xF4";
const std::string kCavrel = "\xA3\xC3\xA3\xE1\xA3\xF6\xA3\xF2\xA3\xE5\xA3\xEC";
const std::string kAb = "\xA3\xC1\xA3\xC2"; // a two-character name

// Runs the formatter on a buffer of the size the message text uses. Besides handing back the
// result, each call checks that the returned count is the byte length without the terminator, so
// the tests below needn't repeat that.
std::string Format(const std::string& text) {
    char out[kMesTextBytes];
    const int32_t n = MES_FormatNames(out, text.c_str());
    EXPECT_EQ(n, int32_t(std::strlen(out)));
    return out;
}

// Names, script flags, the backlog and the display slots are global. They are reset before and
// after each test, so a test starts from the default names and leaves nothing behind for the next.
class MessageText : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
    void TearDown() override { tk::ResetScene(); }
};

// Covers matching and the optional digit. "*nlk" has to be tried before "*nl", otherwise the
// shorter code would match and leave a stray "k" in the text.
TEST_F(MessageText, NameCodesAreReplacedLongestFirst) {
    struct Case {
        const char* what;
        std::string text;
        std::string out;
    };
    // A digit after a code picks one character of the name, counted in whole characters and not
    // bytes: "*nn1*nn4" takes the first and fourth letters of the four-letter nickname. The digits
    // 0 and 7 pick nothing, so the full name is written and the digit stays as text.
    const Case cases[] = {
        {"second character", "a*nl2b",
         "a\xA3\xE1"
         "b"},
        {"digit 7 is text", "*nl7", kPalsto + "7"},
        {"digit 0 is text", "*nf0",
         "\xA3\xCA\xA3\xE1\xA3\xF2\xA3\xF6\xA3\xE5\xA3\xEC"
         "0"},
        {"reading before the name", "*nlk*nl", kPalsto + kPalsto},
        {"nickname", "*nn!", kEzmo + "!"},
        {"codes back to back", "*nn1*nn4", "\xA3\xC5\xA3\xEF"},
        {"no code", "*n*x", "*n*x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.text), c.out) << c.what;

    // With only two characters in the name, 6 is still taken as a position but lies past the end,
    // so both code and digit disappear. Position 2 is the last that yields something.
    MES_SetHeroName(kNameFamily, kAb.c_str());
    EXPECT_EQ(Format("<*nl6>"), "<>") << "a short name writes nothing and eats the digit";
    EXPECT_EQ(Format("*nl2"), "\xA3\xC2");
}

// "*nnk" and "*nn" differ only while the flag is 1: the first then writes the default nickname and
// the second the one that was set. With the flag at 0 both write the set one.
TEST_F(MessageText, DefaultNicknameFollowsTheFlag) {
    MES_SetHeroName(kNameNick, kAb.c_str());
    DefaultNameFlag = 1;
    EXPECT_EQ(Format("*nnk/*nn"), kEzmo + "/" + kAb);
    DefaultNameFlag = 0;
    EXPECT_EQ(Format("*nnk/*nn"), kAb + "/" + kAb);
}

TEST_F(MessageText, FixedNameFollowsScriptFlag213) {
    ScriptFlags[213] = 1;
    EXPECT_EQ(Format("*h2*h2"), kCavrel + kCavrel);
    ScriptFlags[213] = 0;
    EXPECT_EQ(Format("*h2*h2"), kElvrot + kElvrot);
    EXPECT_EQ(Format("*h23"), kElvrot + "3") << "the fixed name takes no digit";
}

// The input is 999 bytes but would expand to 333 * 12 = 3996, far over the buffer, so the cut
// happens in the middle of an expanded name and not between codes.
TEST_F(MessageText, FormattedTextIsCutAtACharacterBoundary) {
    std::string codes;
    while (codes.size() + 3 <= 1000) codes += "*nl"; // 333 codes of 12 bytes each
    const std::string out = Format(codes);
    // 85 whole names take 85 * 12 = 1020 bytes and one more two-byte letter makes 1022. The next
    // letter would need 1024 and leave no room for the terminator.
    EXPECT_EQ(out.size(), 1022u) << "1023 would split a character";
    EXPECT_EQ(out.substr(out.size() - 2), "\xA3\xD0") << "the first character of the 86th name";
    // One single-byte letter in front shifts the pairs by one, 1 + 1022 = 1023, so the space
    // before the terminator is used up fully.
    EXPECT_EQ(Format("a" + codes).size(), 1023u);
}

TEST_F(MessageText, NamesAreCutTo12BytesOnACharacterBoundary) {
    // "x" plus six two-byte letters is 13 bytes. A plain cut at 12 would keep half of the sixth
    // letter, so the name ends at 11 bytes with five letters after the "x".
    MES_SetHeroName(kNameGiven, ("x" + kPalsto).c_str());
    // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    EXPECT_EQ(std::string(HeroNames[kNameGiven]), "x" + kPalsto.substr(0, 10));
    ORR_GCC_RESTRICT_ON
    const char unterminated[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                                   'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'};
    // The zeroed 17th byte terminates the 16 copied letters. They are single-byte, so the cut
    // falls at exactly 12.
    char name[17] = {};
    std::memcpy(name, unterminated, 16);
    MES_SetHeroName(kNameNick, name);
    EXPECT_EQ(std::string(HeroNames[kNameNick]), "abcdefghijkl");
    // The default nickname can't be changed through the setter: the call leaves the entry as it
    // was.
    MES_SetHeroName(kNameDefaultNick, "zz");
    EXPECT_EQ(std::string(HeroNames[kNameDefaultNick]), kEzmo);
}

TEST_F(MessageText, HeroNamesRoundTripThroughTheRegistry) {
    tk::TempGameDir dir;
    SYS_SetRegKey("SoftWare\\Maker\\Names");
    MES_SetHeroName(kNameFamily, kAb.c_str());
    MES_SetHeroName(kNameNick, "nick");
    DefaultNameFlag = 0;
    MES_SaveHeroName();
    // Written straight to the registry, past the setter and its 12-byte cut, so that the cut on
    // loading is tested by itself. This value is read back as the reading of the given name.
    EXPECT_EQ(SYS_RegWriteString("NameFK", "abcdefghijklmnopq"), 0) << "a stored name longer than 12 bytes";

    // Everything in memory is put out of step with what was saved, so the values checked after the
    // load can only have come from the registry. Flag 5 is set because the load has to bring it to
    // 0 together with the default name flag.
    MES_ResetHeroNames();
    DefaultNameFlag = 1;
    ScriptFlags[5] = 1;
    MES_LoadHeroName();
    EXPECT_EQ(std::string(HeroNames[kNameFamily]), kAb);
    EXPECT_EQ(std::string(HeroNames[kNameNick]), "nick");
    EXPECT_EQ(std::string(HeroNames[kNameGivenReading]), "abcdefghijkl");
    EXPECT_EQ(std::string(HeroNames[kNameDefaultNick]), kEzmo);
    EXPECT_EQ(DefaultNameFlag, 0);
    EXPECT_EQ(ScriptFlags[5], 0);
    ScriptFlags[5] = 0;
    SYS_SetRegKey("");
}

// The ring has 256 entries. Messages 0 to 255 fill it, and message 256 wraps round to entry 0,
// which leaves "m1" in entry 1 as the oldest and the write index at 1. The value returned by the
// add goes on counting to 257, while the stored count stops at 256.
TEST_F(MessageText, The257thMessageOverwritesTheOldest) {
    for (int32_t i = 0; i < 257; ++i) {
        // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
        ORR_GCC_RESTRICT_OFF
        const std::string text = "m" + std::to_string(i);
        ORR_GCC_RESTRICT_ON
        EXPECT_EQ(MES_AddBacklog(text.c_str()), i + 1);
    }
    EXPECT_EQ(MessageLog.count, 256);
    EXPECT_EQ(MessageLog.writeIndex, 1);
    EXPECT_STREQ(MessageLog.text[0], "m256");
    EXPECT_STREQ(MessageLog.text[1], "m1");
    EXPECT_STREQ(MES_NewestBacklog(), "m256");
}

// A new message is formatted once, and the expanded text goes both to text slot 4 and to the
// backlog. The total is counted on the expanded text, so a name counts with its real length, plus
// 8 steps.
TEST_F(MessageText, MessageSetsSlotFourAndTheBacklog) {
    MES_SetMessage("ab*nn", 2);
    EXPECT_EQ(Message.active, 1);
    EXPECT_EQ(Message.kind, 2);
    EXPECT_EQ(Message.state, 1);
    EXPECT_EQ(Message.keyWait, 0);
    EXPECT_STREQ(Message.text, "");
    const std::string text = "ab" + kEzmo;
    EXPECT_EQ(DSP_GetTextBuffer(4), text);
    EXPECT_EQ(Message.total, TXT_CountChars(const_cast<char*>(text.data()), 0) + 8);
    EXPECT_STREQ(MES_NewestBacklog(), text.c_str());
    EXPECT_EQ(MessageLog.count, 1);
    EXPECT_EQ(HalfToneState, 3);

    // A "%" in the text is data, never a format.
    MES_SetMessage("100%s%d", 1);
    EXPECT_STREQ(DSP_GetTextBuffer(4), "100%s%d");

    // A pause of a billion steps holds the 16-bit total at its top.
    MES_SetMessage("<W999999999>a", 1);
    EXPECT_EQ(Message.total, INT16_MAX);
}

// A posted voice waits until the next text is set and is then attached to that text's backlog
// entry. The post is used up by this: the posted script number is back at 0 afterwards, so a later
// message doesn't receive the same voice again.
TEST_F(MessageText, VoicesAttachAtTheStartAndAtTheEndOfAPart) {
    MES_SetMessage("first", 1);
    EXPECT_EQ(MessageLog.voice[0].count, 0) << "nothing posted";

    MES_SetBacklogVoice(12, 3, 4, 1);
    MES_SetMessage("abc", 3);
    const BackLogVoice& v = MessageLog.voice[1];
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.script[0], 12);
    EXPECT_EQ(v.line[0], 3);
    EXPECT_EQ(v.character[0], 4);
    EXPECT_EQ(v.variant[0], 1);
    // Offset 0 and the position 48, 50, the origin of the message text: the voice belongs to the
    // start of the entry.
    EXPECT_EQ(v.offset[0], 0);
    EXPECT_EQ(v.x[0], 48);
    EXPECT_EQ(v.y[0], 50);
    EXPECT_EQ(MessageLog.postedScript, 0);

    MES_SetBacklogVoice(13, 5, 6, 0);
    MES_AddMessage("def", 1);
    // The same entry has grown in place, so the reference taken above is still the right one. The
    // offset 3 is the length of "abc", which puts the voice in front of the "\k" that joins the
    // parts.
    ASSERT_EQ(v.count, 2);
    EXPECT_EQ(v.script[1], 13);
    EXPECT_EQ(v.offset[1], 3);
    char before[] = "abc";
    int32_t x = 0, y = 0;
    // Drawing the first part without a target moves the pen only. Where it stops is where the
    // second voice must be placed, so the expected position comes from the renderer and not from a
    // fixed number.
    TXT_DrawText(nullptr, 0, 48, 50, 20, 10, 0, 18, &x, &y, nullptr, 34, before, 0, -1, -1, 128, 128, 128, -1,
                 2, 1);
    EXPECT_GT(x, 48);
    EXPECT_EQ(v.x[1], x);
    EXPECT_EQ(v.y[1], y);
    EXPECT_STREQ(MES_NewestBacklog(), "abc\\kdef");
    EXPECT_STREQ(DSP_GetTextBuffer(4), "abc\\kdef");
    // The message keeps the part that was there before, and one key wait counts as passed, so
    // typing goes on with the new part and doesn't start over.
    EXPECT_STREQ(Message.text, "abc");
    EXPECT_EQ(Message.keyWait, 1);
    EXPECT_EQ(Message.kind, 1);
    EXPECT_EQ(MessageLog.count, 2) << "a part extends the newest entry";
}

// Each of the 40 parts brings a voice, but one entry holds 32. The first voice has script number
// 1, so the last one kept, at index 31, has number 32; the later posts don't replace it.
TEST_F(MessageText, ThirtyThirdPassageIsNotAttached) {
    MES_SetMessage("a", 1);
    for (int32_t i = 0; i < 40; ++i) {
        MES_SetBacklogVoice(1 + i, 1, 1, 0);
        MES_AddMessage("b", 1);
    }
    EXPECT_EQ(MessageLog.voice[0].count, 32);
    EXPECT_EQ(MessageLog.voice[0].script[31], 32);
}

// 600 bytes and the two of "\k" make 602, which leaves 421 up to the limit of 1023. Only 210
// two-byte characters fit there, 420 bytes, so the odd byte must stay unused.
TEST_F(MessageText, PartsAreJoinedUpTo1023Bytes) {
    const std::string half(600, 'x');
    MES_SetMessage(half.c_str(), 1);
    const std::string wide(600, '\xA3');
    MES_AddMessage(wide.c_str(), 1);
    const size_t kept = std::strlen(MES_NewestBacklog());
    EXPECT_LE(kept, 1023u);
    EXPECT_EQ((kept - 602) % 2, 0u) << "no half character at the end";
    EXPECT_STREQ(DSP_GetTextBuffer(4), MES_NewestBacklog());
}

// With no message active the add acts as a set: no "\k" is put in front, no key wait counts as
// passed, and a new backlog entry is made.
TEST_F(MessageText, AddingWithoutAMessageStartsOne) {
    MES_AddMessage("new", 2);
    EXPECT_STREQ(DSP_GetTextBuffer(4), "new");
    EXPECT_EQ(Message.keyWait, 0);
    EXPECT_EQ(MessageLog.count, 1);
}

uint8_t At(const SaveState& s, int32_t offset) {
    return s.Bytes()[offset];
}
// The snapshot stores 16-bit values with the low byte first, so the second byte is shifted up.
int16_t At16(const SaveState& s, int32_t offset) {
    return int16_t(uint16_t(At(s, offset) | At(s, offset + 1) << 8));
}

TEST_F(MessageText, SnapshotRoundTrip) {
    // The snapshot is taken while "ef" is an added part. The text stored is what was there before
    // that part, which is why "abcd" is expected below and not "abcdef".
    MES_SetMessage("ab\\kcd", 3);
    MES_AddMessage("ef", 1);
    Message.resumeState = 4;
    Message.visible = 0;
    const int16_t shown = Message.shown, total = Message.total;

    SaveState s;
    // The filler shows which bytes the save leaves alone: a byte that still reads 0xEE was not
    // written. The gaps between the fields must keep it.
    std::memset(s.Bytes(), 0xEE, SAVE_STATE_BYTES);
    MES_SaveState(s);
    EXPECT_EQ(sizeof(s.Bytes()[0]) * SAVE_STATE_BYTES, 9028u);
    EXPECT_EQ(At(s, 307), 0xEE);
    EXPECT_EQ(At(s, 308), 1);
    EXPECT_EQ(At(s, 309), 0xEE) << "309-315 are not written";
    EXPECT_EQ(At(s, 316), 1);
    EXPECT_EQ(At(s, 317), 1) << "visible is stored as 1";
    EXPECT_EQ(At(s, 318), 4);
    EXPECT_EQ(At(s, 319), 0xEE);
    EXPECT_EQ(At16(s, 320), shown);
    EXPECT_EQ(At16(s, 322), 1);
    EXPECT_EQ(At16(s, 324), total);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.Bytes() + 326), "abcd") << "key waits are left out";
    EXPECT_EQ(At(s, 1349), 0);
    EXPECT_EQ(At(s, 1350), 0xEE);
    for (int32_t i = 1352; i < 3492; ++i) ASSERT_EQ(At(s, i), 0xEE) << i;

    // A load doesn't resume the typing. The state comes from the stored resume state, the total is
    // counted again on the text without key waits, and the shown count is set equal to it, so the
    // text stands complete. The old backlog is replaced, leaving the restored text as its one
    // entry.
    MES_LoadState(s);
    EXPECT_EQ(Message.active, 1);
    EXPECT_EQ(Message.kind, 1);
    EXPECT_EQ(Message.state, 4);
    EXPECT_EQ(Message.resumeState, 4);
    EXPECT_EQ(Message.keyWait, 0);
    char plain[] = "abcd";
    EXPECT_EQ(Message.total, TXT_CountChars(plain, 0) + 8);
    EXPECT_EQ(Message.shown, Message.total);
    EXPECT_EQ(MessageLog.count, 1);
    EXPECT_STREQ(MES_NewestBacklog(), "abcd");
    EXPECT_STREQ(DSP_GetTextBuffer(4), "abcd");
    EXPECT_EQ(DSP_GetTextLength(4), -1);
    EXPECT_EQ(DSP_GetTextDisp(4), 1);
}

// A fresh message has no earlier part to store, so the choice state makes the save take the newest
// backlog entry instead, again with its key waits removed.
TEST_F(MessageText, SnapshotWhileChoosingStoresTheNewestEntry) {
    MES_SetMessage("q\\k1", 1);
    MES_SetSelectingTest([]() -> int32_t { return 1; });
    SaveState s;
    MES_SaveState(s);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.Bytes() + 326), "q1");
}

TEST_F(MessageText, RestoredTextWithoutTerminatorIsCut) {
    SaveState s;
    s.Bytes()[SAVE_MES_ACTIVE] = 1;
    // All 1024 text bytes are filled and none is zero, so the load has to set the end itself. 1023
    // bytes would fit, but the characters take two each, so 1022 remain.
    std::memset(s.Bytes() + SAVE_MES_TEXT, '\xB0', kMesTextBytes);
    MES_LoadState(s);
    EXPECT_EQ(std::strlen(MES_NewestBacklog()), 1022u);
    EXPECT_EQ(std::strlen(DSP_GetTextBuffer(4)), 1022u);

    SaveState empty;
    MES_LoadState(empty);
    EXPECT_EQ(MessageLog.count, 0) << "an empty text adds no entry";
}

class HalfTone : public MessageText {
  protected:
    // Graphic 1 shows a small bitmap whose bytes differ from each other, so that a copy with
    // shifted or mixed pixels would be noticed.
    void SetUp() override {
        MessageText::SetUp();
        DSP_CreateBmp(0, IMG_FORMAT_F, 4, 2);
        BmpSlot* s = DSP_SlotRecord(0);
        for (size_t i = 0; i < IMG_SizeF(&s->f); ++i) s->f.pixels[i] = uint8_t(i * 37 + 5);
        DSP_SetBmpGraphic(1, 0, 2, 1, -1);
        SysConfig.frame = 30;
    }
};

// The fade has 16 steps, and the message wait sets how many are taken per frame: 4, 2 or 1. While
// it runs graphic 1 is darkened directly and graphic 2, which carries the prepared copy, stays
// hidden.
TEST_F(HalfTone, BrightnessPerFrame) {
    struct Case {
        int32_t wait, step;
    };
    const Case cases[] = {{4, 1}, {2, 2}, {1, 4}};
    for (const Case& c : cases) {
        SysConfig.wait = c.wait;
        SysConfig.half_tone = 64;
        // Needed on every round: starting while the layer is already shown completes at once, and
        // no fade would be seen.
        MES_ClearHalfTone();
        MES_StartHalfTone();
        ASSERT_EQ(HalfToneState, 3);
        EXPECT_EQ(DSP_GetGraphicDisp(2), 0);
        // Stops short of 16. With step 4 it checks 4, 8 and 12, where step 8 gives (8 * 64 + 8 *
        // 128) / 16 = 96, the same as 128 - 4 * 8.
        for (int32_t s = c.step; s < 16; s += c.step) {
            MES_UpdateHalfTone();
            int32_t r, g, b;
            DSP_GetGraphicBright(1, &r, &g, &b);
            // (s * 128 * 64 / 128 + (16 - s) * 128) / 16
            EXPECT_EQ(r, 128 - 4 * s) << "step " << c.step << " at " << s;
            EXPECT_EQ(b, r);
            EXPECT_EQ(HalfToneState, 3);
        }
        // The update that reaches step 16 swaps the pictures: the darkened copy appears and the
        // original is hidden. Clearing undoes this, frees bitmap 9 and shows the original again.
        MES_UpdateHalfTone();
        EXPECT_EQ(HalfToneState, 1) << c.step;
        EXPECT_EQ(HalfToneStep, 16);
        EXPECT_EQ(DSP_GetGraphicDisp(2), 1);
        EXPECT_EQ(DSP_GetGraphicDisp(1), 0);
    }
    // A new message while shown completes at once.
    MES_StartHalfTone();
    EXPECT_EQ(HalfToneState, 1);
    MES_ClearHalfTone();
    EXPECT_EQ(HalfToneState, 0);
    EXPECT_EQ(DSP_IsBmp(9), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(1), 1);
}

// Level 128 is a factor of one, so the copy must match byte for byte. Any difference would come
// from the copying or from rounding.
TEST_F(HalfTone, FullLevelGivesAnIdenticalCopy) {
    SysConfig.half_tone = 128;
    MES_ShowHalfTone();
    const BmpSlot* src = DSP_SlotRecord(0);
    const BmpSlot* copy = DSP_SlotRecord(9);
    ASSERT_EQ(copy->format, IMG_FORMAT_F);
    ASSERT_EQ(IMG_SizeF(&copy->f), IMG_SizeF(&src->f));
    EXPECT_EQ(std::memcmp(copy->f.pixels, src->f.pixels, IMG_SizeF(&src->f)), 0);
    EXPECT_EQ(HalfToneState, 1);
}

TEST_F(MessageText, SkippingNeedsTheRequestAndReadOrUnreadText) {
    Play.skip_held = 0;
    Play.skip_mode = 0;
    // Bit 0 allows unread text to be skipped, so at first only the request decides: either the
    // mode or the held key is enough, and without both nothing is skipped.
    SysConfig.msg_cut_optin = 1;
    EXPECT_EQ(MES_IsSkipping(), 0);
    Play.skip_mode = 1;
    EXPECT_EQ(MES_IsSkipping(), 1);
    Play.skip_mode = 0;
    Play.skip_held = 1;
    EXPECT_EQ(MES_IsSkipping(), 1);
    Play.replay_mode = 1;
    SysConfig.msg_cut_optin = 2; // bit 0 clear: only read text, and a replay has read it all
    EXPECT_EQ(MES_IsSkipping(), 1);
}

} // namespace
