// The main message text, the hero names, the backlog ring and the half-tone layer.
#include "engine/script/message/mes_text.h"

#include "engine/script/message/mes_box.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_update.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"

// Runs the main message from script text to screen: it replaces name codes, fills the text slot,
// logs the text and darkens the background behind it. MES_SetMessage starts a new text and
// MES_AddMessage joins a part to the current one; both post the result to the slot and to the
// newest backlog entry, which must stay in step. Voices are posted beforehand with
// MES_SetBacklogVoice and attached when the message arrives. MES_UpdateHalfTone carries the
// darkening forward, and the snapshot functions save the text and restore it fully typed.
MessageState Message;
// A ring: writeIndex is the entry written next, and count stops at kBackLogEntries while the
// oldest entries are overwritten.
BackLog MessageLog;
char HeroNames[kHeroNameCount][kHeroNameBytes];
int32_t HalfToneState;
// Progress of the darkening, from 0 to 16; at 16 the darkened copy takes over from the dimmed
// background.
int32_t HalfToneStep;
// While nonzero, "*nnk" writes the kNameDefaultNick entry; at 0 it writes kNameNick instead.
int32_t DefaultNameFlag = 1;

namespace {

constexpr int32_t kMessageSlot = 4;
constexpr int32_t kHalfToneImage = 9;
constexpr int32_t kBackImage = 0;
constexpr int32_t kTextX = 48, kTextY = 50;
constexpr size_t kMaxText = kMesTextBytes - 1;

// Full-width letters, code page 936.
constexpr char kPalsto[] = "\xA3\xD0\xA3\xE1\xA3\xEC\xA3\xF3\xA3\xF4\xA3\xEF";
constexpr char kJarvel[] = "\xA3\xCA\xA3\xE1\xA3\xF2\xA3\xF6\xA3\xE5\xA3\xEC";
constexpr char kEzmo[] = "\xA3\xC5\xA3\xFA\xA3\xED\xA3\xEF";
constexpr char kElvrot[] = "\xA3\xC5\xA3\xEC\xA3\xF6\xA3\xF2\xA3\xEF\xA3\xF4";
constexpr char kCavrel[] = "\xA3\xC3\xA3\xE1\xA3\xF6\xA3\xF2\xA3\xE5\xA3\xEC";

int32_t NoSelecting() {
    return 0;
}
// Never null: MES_SetSelectingTest swaps a null for NoSelecting, so the callers need no check.
int32_t (*g_isSelecting)() = &NoSelecting;

// Copies at most maxBytes of src (a character is never split) into out and terminates it.
size_t CopyCut(char* out, const char* src, size_t srcBytes, size_t maxBytes) {
    const size_t keep = DSP_CutCodePage(src, srcBytes, maxBytes);
    std::memmove(out, src, keep);
    out[keep] = 0;
    return keep;
}

size_t BoundedLength(const char* text, size_t size) {
    return strnlen(text, size);
}

int32_t Newest() {
    // Adding the ring size first keeps the remainder from going negative: with writeIndex 0 the
    // newest entry is the last one. On a zeroed log this yields an empty text.
    return (MessageLog.writeIndex + kBackLogEntries - 1) % kBackLogEntries;
}

// Typing steps of a text; the renderer may rewrite its input, so it counts a copy.
int32_t CountSteps(const char* text, int32_t keyWaitLimit) {
    char copy[kMesTextBytes];
    CopyCut(copy, text, BoundedLength(text, kMesTextBytes), kMaxText);
    return TXT_CountChars(copy, keyWaitLimit);
}

// The 16-bit total of a text: its steps plus 8, held at the field's top for hostile pause tags.
int16_t TotalOf(const char* text, int32_t keyWaitLimit) {
    // Summed in 64 bits so a huge count cannot overflow before the cap. 20 steps give 28; 32760
    // would give 32768 and is held at 32767.
    const int64_t total = int64_t(CountSteps(text, keyWaitLimit)) + 8;
    return int16_t(total > INT16_MAX ? INT16_MAX : total);
}

// The background's brightness levels (the scenes keep them unchanged for now).
void BackLevels(int32_t* r, int32_t* g, int32_t* b) {
    *r = *g = *b = 128;
}

bool HasCompanion() {
    return SceneBack.companion == BAK_COMPANION_SHOWN;
}

void PlaceHalfTone(int32_t visible) {
    DSP_SetBmpGraphic(2, kHalfToneImage, 3, visible, -1);
    // SceneScroll is read at the moment of the call, so the copy is cut at the position the scene
    // has then.
    DSP_SetGraphicRect(2, 0, 0, SceneScroll.x, SceneScroll.y, DSP_SCREEN_W, DSP_SCREEN_H);
}

void BuildHalfToneImage() {
    int32_t r, g, b;
    BackLevels(&r, &g, &b);
    const int32_t h = SysConfig.half_tone;
    if (!DSP_IsBmp(kBackImage)) return; // no background yet: nothing to darken
    // Each level is scaled by the setting: with half_tone 64 a level of 128 becomes 64. The fade
    // in MES_UpdateHalfTone ends on the same value.
    DSP_CopyBmpTone(kHalfToneImage, kBackImage, nullptr, 256, r * h / 128, g * h / 128, b * h / 128);
}

// Shown at full strength: the copy replaces the background (and the companion its twin).
void CompleteHalfTone() {
    HalfToneState = MES_HALFTONE_SHOWN;
    HalfToneStep = 16;
    PlaceHalfTone(1);
    DSP_SetGraphicDisp(1, 0);
    if (HasCompanion()) {
        DSP_SetGraphicDisp(51, 0);
        DSP_SetGraphicDisp(60, 1);
    }
}

void SetBackBright(int32_t r, int32_t g, int32_t b) {
    DSP_SetGraphicBright(1, r, g, b);
    if (HasCompanion()) DSP_SetGraphicBright(51, r, g, b);
}

// Writes the whole name, or its n-th double-byte character (digit 1-6).
void AppendName(std::string& out, const char* name, int32_t digit) {
    const size_t length = BoundedLength(name, kHeroNameBytes);
    if (digit == 0) {
        out.append(name, length);
        return;
    }
    // Characters are two bytes wide, so digit 3 reads bytes 4 and 5. A digit past the end adds
    // nothing: kEzmo has 8 bytes, and digit 5 would need bytes 8 and 9.
    const size_t at = size_t(digit - 1) * 2;
    if (at + 2 <= length) out.append(name + at, 2);
}

} // namespace

// ---- hero names ----

void MES_ResetHeroNames() {
    std::memset(HeroNames, 0, sizeof HeroNames);
    std::strcpy(HeroNames[kNameFamily], kPalsto);
    std::strcpy(HeroNames[kNameFamilyReading], kPalsto);
    std::strcpy(HeroNames[kNameGiven], kJarvel);
    std::strcpy(HeroNames[kNameGivenReading], kJarvel);
    std::strcpy(HeroNames[kNameNick], kEzmo);
    std::strcpy(HeroNames[kNameDefaultNick], kEzmo);
}

namespace {
struct NamesAtStart {
    // Fills the names during static initialisation, before main. Static initialisers in other
    // source files cannot count on it, as their order is not fixed.
    NamesAtStart() { MES_ResetHeroNames(); }
} g_namesAtStart;
} // namespace

namespace {
void StoreHeroName(int32_t which, const char* name) {
    char* out = HeroNames[which];
    // Cleared before the copy, so no bytes of a longer old name remain. name must therefore not
    // point into this same entry.
    std::memset(out, 0, kHeroNameBytes);
    CopyCut(out, name, BoundedLength(name, kHeroNameBytes), kHeroNameKeep);
}
} // namespace

// Refuses kNameDefaultNick and above, which leaves the default nick to MES_RestoreHeroName and
// MES_ResetHeroNames.
void MES_SetHeroName(int32_t which, const char* name) {
    if (which < 0 || which >= kNameDefaultNick || !name) return;
    StoreHeroName(which, name);
}

void MES_RestoreHeroName(int32_t which, const char* name) {
    if (which < 0 || which >= kHeroNameCount || !name) return;
    StoreHeroName(which, name);
}

// out must hold kMesTextBytes. The text is built in a string first, so out may be the same buffer
// as text. Returns the bytes kept.
int32_t MES_FormatNames(char* out, const char* text) {
    std::string result;
    const char* p = text ? text : "";
    struct Code {
        const char* code;
        int32_t name; // -1: "*h2"
    };
    // The first match wins, so a longer code must stand before its own prefix: with "*nn" ahead of
    // "*nnk", the latter would leave a stray "k" in the text.
    static const Code kCodes[] = {{"*h2", -1},
                                  {"*nnk", kNameDefaultNick},
                                  {"*nn", kNameNick},
                                  {"*nlk", kNameFamilyReading},
                                  {"*nfk", kNameGivenReading},
                                  {"*nl", kNameFamily},
                                  {"*nf", kNameGiven}};
    // Stops once the result is longer than the final cut can keep, which bounds the work on long
    // input.
    while (*p && result.size() <= kMaxText + 2) {
        const Code* hit = nullptr;
        for (const Code& c : kCodes) {
            if (std::strncmp(p, c.code, std::strlen(c.code)) == 0) {
                hit = &c;
                break;
            }
        }
        if (!hit) {
            // Copying single bytes is enough here: a trail byte in code page 936 is 0x40 or
            // higher, so it cannot be mistaken for the "*" (0x2A) that opens a code.
            result.push_back(*p++);
            continue;
        }
        p += std::strlen(hit->code);
        if (hit->name < 0) {
            result += ScriptFlags[213] ? kCavrel : kElvrot;
            // Skips the digit step, so in "*h21" the "1" stays in the text.
            continue;
        }
        int32_t name = hit->name;
        if (name == kNameDefaultNick && !DefaultNameFlag) name = kNameNick;
        int32_t digit = 0;
        // One digit from 1 to 6 belongs to the code and is consumed even if the name is shorter.
        // "*nf2" writes the second character; "*nf7" writes the whole name and then "7".
        if (*p >= '1' && *p <= '6') digit = *p++ - '0';
        AppendName(result, HeroNames[name], digit);
    }
    return int32_t(CopyCut(out, result.data(), result.size(), kMaxText));
}

void MES_LoadHeroName() {
    // Entry i names the stored value of HeroNames[i], so the order must match the kName constants
    // and the same table in MES_SaveHeroName.
    static const char* const kValues[] = {"NameL", "NameLK", "NameF", "NameFK", "NameNN"};
    for (int32_t i = 0; i < kNameDefaultNick; ++i) {
        char buffer[kHeroNameBytes * 4] = {};
        // A value that cannot be read leaves the present name alone, so the defaults stay on a
        // first start.
        if (SYS_RegReadString(kValues[i], buffer, sizeof buffer) == 0) MES_SetHeroName(i, buffer);
    }
    int32_t flag = 0;
    if (SYS_RegReadInt("DefaultName", &flag) == 0) {
        DefaultNameFlag = flag;
        // Scripts see the setting through this flag; MES_SaveHeroName writes back DefaultNameFlag,
        // not the script flag.
        ScriptFlags[5] = flag;
    }
}

void MES_SaveHeroName() {
    static const char* const kValues[] = {"NameL", "NameLK", "NameF", "NameFK", "NameNN"};
    for (int32_t i = 0; i < kNameDefaultNick; ++i) {
        // One byte more than an entry holds, so the string is terminated even if the name fills
        // its field.
        char name[kHeroNameBytes + 1] = {};
        std::memcpy(name, HeroNames[i], kHeroNameBytes);
        SYS_RegWriteString(kValues[i], name);
    }
    SYS_RegWriteInt("DefaultName", DefaultNameFlag);
}

// ---- state queries ----

void MES_ClearAll() {
    MES_ReleaseBoxText();
    std::memset(&Message, 0, sizeof Message);
    std::memset(&MessageLog, 0, sizeof MessageLog);
    // Resets the bookkeeping alone; the darkened image and its graphic are released by
    // MES_ClearHalfTone.
    HalfToneState = MES_HALFTONE_OFF;
    HalfToneStep = 0;
}

int32_t MES_IsActive() {
    return Message.active;
}

void MES_SetSelectingTest(int32_t (*test)()) {
    g_isSelecting = test ? test : &NoSelecting;
}

int32_t MES_IsWaiting() {
    return Message.state == MES_KEY_WAIT || Message.state == MES_PAGE_WAIT ||
           (Message.state == MES_DONE && g_isSelecting());
}

int32_t MES_IsSkipping() {
    if (!Play.skip_held && !Play.skip_mode) return 0;
    // Skipping needs a skip flag and, besides that, either bit 0 of msg_cut_optin or a message
    // already read.
    return (SysConfig.msg_cut_optin & 1) || SYS_IsMessageRead() ? 1 : 0;
}

// ---- backlog ----

int32_t MES_AddBacklog(const char* text) {
    const int32_t at = MessageLog.writeIndex;
    // The entry may be a reused one, and its old voices would otherwise play with the new text.
    std::memset(&MessageLog.voice[at], 0, sizeof MessageLog.voice[at]);
    const char* t = text ? text : "";
    CopyCut(MessageLog.text[at], t, std::strlen(t), kMaxText);
    MessageLog.used[at] = 1;
    MessageLog.writeIndex = (at + 1) % kBackLogEntries;
    const int32_t count = MessageLog.count + 1;
    MessageLog.count = count > kBackLogEntries ? kBackLogEntries : count;
    // Returns the count before the cap: kBackLogEntries + 1 tells the caller that an old entry was
    // overwritten.
    return count;
}

const char* MES_NewestBacklog() {
    return MessageLog.text[Newest()];
}

void MES_SetBacklogVoice(int32_t script, int32_t line, int32_t character, int32_t variant) {
    MessageLog.postedScript = script;
    MessageLog.postedLine = line;
    MessageLog.postedCharacter = character;
    MessageLog.postedVariant = variant;
}

void MES_CommitBacklogVoice(int32_t atStart) {
    // Script 0 means that no voice is posted, so the entry stays as it is.
    if (MessageLog.postedScript == 0) {
        MessageLog.postedLine = 0;
        MessageLog.postedCharacter = 0;
        return;
    }
    const int32_t entry = Newest();
    BackLogVoice& v = MessageLog.voice[entry];
    // An entry with no room left drops the voice, but the posted values are still cleared below so
    // they cannot attach to a later message.
    if (v.count >= 0 && v.count < kBackLogPassages) {
        const int32_t n = v.count;
        v.script[n] = MessageLog.postedScript;
        v.line[n] = int16_t(MessageLog.postedLine);
        v.character[n] = int16_t(MessageLog.postedCharacter);
        v.variant[n] = MessageLog.postedVariant;
        if (atStart) {
            v.offset[n] = 0;
            v.x[n] = kTextX;
            v.y[n] = kTextY;
        } else {
            char copy[kMesTextBytes];
            const size_t length = CopyCut(copy, MessageLog.text[entry],
                                          BoundedLength(MessageLog.text[entry], kMesTextBytes), kMaxText);
            int32_t x = kTextX, y = kTextY;
            // Runs the layout without a target to find where the existing text ends; that is where
            // the new passage begins. Box 20 by 10, line spacing 18 and size 34 repeat the values
            // in SetupSlot and must change with them.
            TXT_DrawText(nullptr, 0, kTextX, kTextY, 20, 10, 0, 18, &x, &y, nullptr, 34, copy, 0, -1, -1, 128,
                         128, 128, -1, 2, 1);
            v.offset[n] = int32_t(length);
            v.x[n] = x;
            v.y[n] = y;
        }
        v.count = n + 1;
    }
    MessageLog.postedScript = 0;
    MessageLog.postedLine = 0;
    MessageLog.postedCharacter = 0;
}

// ---- the message ----

namespace {
void SetupSlot(const char* text, int32_t visible, int32_t shownCount) {
    // Passed through "%s" so that percent signs in the message are not taken as format directives.
    DSP_SetText(kMessageSlot, 27, 34, visible, "%s", text);
    DSP_SetTextBox(kMessageSlot, kTextX, kTextY, 20, 10);
    DSP_SetTextSpacing(kMessageSlot, 0, 18);
    DSP_SetTextEffect(kMessageSlot, 2);
    DSP_SetTextAlpha(kMessageSlot, -1);
    // 0 starts typing from nothing; MES_LoadState passes -1 to show the text complete.
    DSP_SetTextLength(kMessageSlot, shownCount);
    DSP_SetTextSolidLength(kMessageSlot, 0);
}
} // namespace

void MES_SetMessage(const char* text, int32_t kind) {
    MES_ReleaseBoxText();
    char formatted[kMesTextBytes];
    // Done before Message is zeroed below, so a text that lies in Message.text survives that
    // memset.
    MES_FormatNames(formatted, text);
    FrameResync = 1;
    std::memset(&Message, 0, sizeof Message);
    Message.active = 1;
    Message.kind = uint8_t(kind);
    Message.visible = 1;
    Message.state = MES_TYPING;
    Message.total = TotalOf(formatted, 0);
    SetupSlot(formatted, 1, 0);
    MES_StartHalfTone();
    MES_AddBacklog(formatted);
    MES_SetTextVisible(1);
    // Must follow MES_AddBacklog: the voice goes to the newest entry, which would otherwise still
    // be the previous message.
    MES_CommitBacklogVoice(1);
}

void MES_AddMessage(const char* text, int32_t kind) {
    MES_ReleaseBoxText();
    // Must run before the new part is joined, because the voice's offset and position are taken
    // from the end of the entry's present text.
    MES_CommitBacklogVoice(0);
    char formatted[kMesTextBytes];
    MES_FormatNames(formatted, text);
    FrameResync = 1;
    const char* slot = DSP_GetTextBuffer(kMessageSlot);
    if (!slot) {
        MES_SetMessage(text, kind);
        return;
    }
    Message.active = 1;
    Message.visible = 1;
    Message.state = MES_TYPING;
    Message.kind = uint8_t(kind);
    char* newest = MessageLog.text[Newest()];
    // Keeps the text as it stood before this part, so it has to be copied before the join below.
    // MES_SaveState writes this copy when no list is open.
    std::memcpy(Message.text, newest, kMesTextBytes);
    Message.text[kMaxText] = 0;

    std::string part = "\\k";
    part += formatted;
    // The backlog entry and the slot hold the same joined text, cut at 1023 bytes.
    const size_t have = BoundedLength(newest, kMaxText);
    std::string joined(newest, have);
    joined += part;
    CopyCut(newest, joined.data(), joined.size(), kMaxText);
    DSP_AddText(kMessageSlot, part.c_str());

    Message.keyWait = int16_t(Message.keyWait + 1);
    // Typing goes on from the old total, so the earlier parts stay visible. After a first part of
    // 20 steps that is 28.
    Message.shown = Message.total;
    Message.total = TotalOf(DSP_GetTextBuffer(kMessageSlot), Message.keyWait);
    DSP_SetTextSolidLength(kMessageSlot, Message.keyWait);
    DSP_SetTextLength(kMessageSlot, Message.shown);
    DSP_SetTextDisp(kMessageSlot, 1);
    MES_StartHalfTone();
    MES_SetTextVisible(1);
}

int32_t MES_IsMessageDone() {
    return Message.state == MES_DONE;
}

void MES_SetTextVisible(int32_t visible) {
    Message.visible = uint8_t(visible);
    DSP_SetTextDisp(kMessageSlot, visible);
    if (visible == 1) {
        // With this setting the button areas keep whatever state they had.
        if (SysConfig.side_option == 3) return;
        for (int32_t i = 0; i < kMesButtonCount; ++i) {
            // Buttons 3 and 4 get their areas switched off during replay.
            const bool off = Play.replay_mode && (i == 3 || i == 4);
            SYS_SetHitArea(0, i, 776, kMesButtons[i].y, 22, kMesButtons[i].height, off ? 0 : 1);
        }
    } else {
        DSP_ResetGraphic(109);
        for (int32_t i = 0; i < kMesButtonCount; ++i)
            SYS_SetHitArea(0, i, 776, kMesButtons[i].y, 22, kMesButtons[i].height, 0);
    }
}

void MES_StartHalfTone() {
    // A message that arrives while the background is dark or darkening jumps to full strength
    // instead of fading again from the start.
    if (HalfToneState == MES_HALFTONE_SHOWN || HalfToneState == MES_HALFTONE_FADING_IN) {
        CompleteHalfTone();
        return;
    }
    HalfToneState = MES_HALFTONE_FADING_IN;
    HalfToneStep = 0;
    // The copy is built now but placed hidden; the fade dims the real background until
    // CompleteHalfTone swaps the two.
    BuildHalfToneImage();
    PlaceHalfTone(0);
    DSP_SetGraphicDisp(1, 1);
    if (HasCompanion()) {
        DSP_SetGraphicDisp(51, 1);
        DSP_SetGraphicDisp(60, 0);
    }
}

void MES_ClearHalfTone() {
    HalfToneState = MES_HALFTONE_OFF;
    HalfToneStep = 0;
    DSP_ResetBmp(kHalfToneImage);
    DSP_ResetGraphic(2);
    int32_t r, g, b;
    BackLevels(&r, &g, &b);
    DSP_SetGraphicDisp(1, 1);
    // The fade leaves the background dimmed, so its brightness has to be put back along with its
    // visibility.
    SetBackBright(r, g, b);
    if (HasCompanion()) {
        DSP_SetGraphicDisp(51, 1);
        DSP_SetGraphicDisp(60, 0);
        CHR_SetCharsColor(r, g, b);
    }
}

int32_t MES_GetHalfToneLevel() {
    return SysConfig.half_tone;
}

// ---- half-tone layer ----

void MES_ShowHalfTone() {
    FrameResync = 1;
    BuildHalfToneImage();
    if (HasCompanion()) BAK_MakeCompanionTwin(); // the slider darkens the companion's twin as well
    CompleteHalfTone();
}

void MES_UpdateHalfTone() {
    if (HalfToneState == MES_HALFTONE_FADING_IN) {
        HalfToneStep += AVG_EffectStep();
        if (HalfToneStep >= 16) {
            CompleteHalfTone();
            return;
        }
        int32_t r, g, b;
        BackLevels(&r, &g, &b);
        const int32_t h = SysConfig.half_tone, s = HalfToneStep;
        // Blends from the plain level to the darkened one. With level 128, half_tone 64 and step 8
        // this is (512 + 1024) / 16 = 96; at step 16 it would be 64, the level of the copy, so the
        // swap causes no jump.
        auto level = [&](int32_t l) { return (s * l * h / 128 + (16 - s) * l) / 16; };
        SetBackBright(level(r), level(g), level(b));
        return;
    }
    // A state other than these falls back to off, including an unknown number given to
    // MES_SetHalfToneState.
    if (HalfToneState != MES_HALFTONE_SHOWN && HalfToneState != MES_HALFTONE_HELD)
        HalfToneState = MES_HALFTONE_OFF;
}

void MES_SetHalfToneState(int32_t state) {
    HalfToneState = state;
}

int32_t MES_GetHalfToneState() {
    return HalfToneState;
}

// ---- snapshot ----

void MES_SaveState(SaveState& snapshot) {
    uint8_t* p = snapshot.Bytes();
    p[SAVE_MES_ACTIVE] = Message.active;
    p[SAVE_MES_KIND] = Message.kind;
    p[SAVE_MES_VISIBLE] = 1;
    p[SAVE_MES_RESUME] = Message.resumeState;
    // Low byte first, whatever the machine's byte order: 300 is stored as 2C 01.
    auto put16 = [p](int32_t at, int16_t v) {
        p[at] = uint8_t(uint16_t(v));
        p[at + 1] = uint8_t(uint16_t(v) >> 8);
    };
    put16(SAVE_MES_SHOWN, Message.shown);
    put16(SAVE_MES_KEY_WAIT, Message.keyWait);
    put16(SAVE_MES_TOTAL, Message.total);
    // With a list open the whole newest entry is saved; otherwise Message.text, which lacks the
    // part added last and is empty after MES_SetMessage.
    const char* text = g_isSelecting() ? MES_NewestBacklog() : Message.text;
    const size_t length = BoundedLength(text, kMesTextBytes);
    char* out = reinterpret_cast<char*>(p + SAVE_MES_TEXT);
    std::memset(out, 0, kMesTextBytes);
    size_t n = 0;
    for (size_t i = 0; i < length && n < kMaxText;) {
        // Key-wait marks are left out, as the loaded text is shown in one go with keyWait 0.
        if (text[i] == '\\' && i + 1 < length && text[i + 1] == 'k') {
            i += 2;
            continue;
        }
        // Double-byte characters are copied as a pair, since their second byte may be 0x5C and,
        // before a "k", would look like a key-wait mark. A pair that does not fit ends the text
        // rather than being split.
        if (uint8_t(text[i]) >= 0x80) {
            if (i + 1 >= length || n + 2 > kMaxText) break;
            out[n++] = text[i++];
        }
        out[n++] = text[i++];
    }
}

void MES_LoadState(const SaveState& snapshot) {
    MES_ReleaseBoxText();
    const uint8_t* p = snapshot.Bytes();
    char text[kMesTextBytes];
    CopyCut(text, reinterpret_cast<const char*>(p + SAVE_MES_TEXT),
            BoundedLength(reinterpret_cast<const char*>(p + SAVE_MES_TEXT), kMesTextBytes), kMaxText);
    // The restored text becomes the sole backlog entry; earlier history is not kept.
    std::memset(&MessageLog, 0, sizeof MessageLog);
    std::memset(&Message, 0, sizeof Message);
    Message.active = p[SAVE_MES_ACTIVE];
    Message.kind = p[SAVE_MES_KIND];
    const int32_t visible = p[SAVE_MES_VISIBLE];
    MES_SetTextVisible(visible);
    Message.state = Message.resumeState = p[SAVE_MES_RESUME];
    Message.keyWait = 0;
    // Counted afresh from the text, not read from the snapshot's own fields. Shown equals total,
    // so nothing is typed again.
    Message.total = Message.shown = TotalOf(text, 0);
    std::memcpy(Message.text, text, kMesTextBytes);
    SetupSlot(text, visible, -1);
    if (text[0]) MES_AddBacklog(text);
}

int32_t MES_CountSteps(const char* text, int32_t keyWaitLimit) {
    return CountSteps(text ? text : "", keyWaitLimit);
}

int16_t MES_TotalOf(const char* text, int32_t keyWaitLimit) {
    return TotalOf(text ? text : "", keyWaitLimit);
}

void MES_ResetTextForTests() {
    std::memset(&Message, 0, sizeof Message);
    std::memset(&MessageLog, 0, sizeof MessageLog);
    MES_ResetHeroNames();
    HalfToneState = MES_HALFTONE_OFF;
    HalfToneStep = 0;
    DefaultNameFlag = 1;
    // Drops the test registered by MES_Init, so an open list goes unnoticed here until it is set
    // again.
    g_isSelecting = &NoSelecting;
}
