// Sound, movie and system commands. Handlers pass slots, channels, characters, view bits and replay numbers
// on as the script gives them; the sound layer and the system save refuse what lies out of range.
#include "engine/script/cmd_patterns.h"
#include "engine/script/lng_cmd_system.h"

#include <string>

#include "engine/media/sound.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_movie.h"
#include "engine/script/dbgwin.h"
#include "engine/script/lng.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/codepage/codepage.h"

namespace {

using namespace cmdpat;

// The extra music slots 2 and 3 answer to the script's slots 1 and 2.
bool IsExtraBgmSlot(int32_t slot) {
    return slot == 1 || slot == 2;
}

bool MovieOver() {
    return SCN_IsMoviePlaying() == 0;
}

// The voice commands that play a line of the current voice script.
void PlayScriptLine(int32_t volumeDefault, int32_t variantOnly) {
    AVG_PlayVoice(Arg(4, 0), Val(0), -1, Val(3), Arg(1, volumeDefault), Arg(2, 0), variantOnly, 0);
}

} // namespace

// ---- music ----

void CMD_M() {
    Immediate([] { AVG_PlayBgm(Val(0), Arg(1, 0), Arg(2, 1), Arg(3, 255), 0); });
}

void CMD_PlayBgm() {
    Immediate([] { AVG_PlayBgm(Val(0), Val(1), 1, 255, 0); });
}

void CMD_PlayBgmEx() {
    Immediate([] {
        const int32_t slot = Val(0);
        if (IsExtraBgmSlot(slot))
            AVG_StartBgmSlot(slot + 1, Val(1), Val(2), Val(3), Val(4), 0);
        else
            AVG_PlayBgm(Val(1), Val(2), Val(3), Val(4), 0);
    });
}

void CMD_MS() {
    Immediate([] { AVG_StopBgm(Arg(0, 0)); });
}

void CMD_StopBgm() {
    Immediate([] { AVG_StopBgm(Val(0)); });
}

void CMD_StopBgmEx() {
    Immediate([] {
        const int32_t slot = Val(0);
        if (IsExtraBgmSlot(slot))
            AVG_FadeOutBgmSlot(slot + 1, Val(1));
        else
            AVG_StopBgm(Val(1));
    });
}

void CMD_MP() {
    Immediate([] { AVG_PauseBgm(Val(0)); });
}

void CMD_MV() {
    Immediate([] { AVG_SetBgmVolume(Val(0), Val(1)); });
}

void CMD_SetVolumeBgm() {
    CMD_MV();
}

void CMD_SetVolumeBgmEx() {
    Immediate([] {
        const int32_t slot = Val(0);
        if (IsExtraBgmSlot(slot))
            AVG_SetBgmSlotVolume(slot + 1, Val(1), Val(2));
        else
            AVG_SetBgmVolume(Val(1), Val(2));
    });
}

void CMD_MW() {
    WaitUntil(AVG_IsBgmFadeDone() != 0);
}

void CMD_MLW() {
    WaitUntil(AVG_IsBgmIdle() != 0);
}

// ---- sound effects ----

void CMD_SE() {
    Immediate([] { AVG_PlaySE(Val(0), Arg(1, 255)); });
}

void CMD_PlaySe() {
    Immediate([] { AVG_PlaySE(Val(0), 255); });
}

void CMD_SEP() {
    Immediate([] { AVG_PlaySE2(Val(0), Val(1), Arg(2, 0), Arg(3, 1), Arg(4, 255)); });
}

void CMD_PlaySeEx() {
    Immediate([] { AVG_PlaySE2(Val(0), Val(1), Val(2), Val(3), Val(4)); });
}

void CMD_SES() {
    Immediate([] { AVG_StopSE2(Val(0), Val(1)); });
}

void CMD_StopSeEx() {
    CMD_SES();
}

void CMD_SEV() {
    Immediate([] { AVG_SetVolumeSE2(Val(0), Val(1), Val(2)); });
}

void CMD_SetVolumeSe() {
    CMD_SEV();
}

// In skip mode the test stops the effect and answers 0.
void CMD_SEW() {
    WaitUntil(AVG_WaitSE2(Val(0)) == 0);
}

void CMD_SEVW() {
    WaitUntil(AVG_IsSE2FadeDone(Val(0)) != 0);
}

// ---- voices ----

// An omitted volume stays -1: the character's own volume.
void CMD_SV() {
    Immediate([] { AVG_PlayVoiceByNumber(Arg(4, 0), Val(3), Val(0), -1, Val(1), Arg(2, 0), 0); });
}

void CMD_SVEX() {
    Immediate([] { AVG_PlayVoiceByNumber(Arg(5, 0), Val(0), Val(1), Val(2), Val(3), Arg(4, 0), 0); });
}

void CMD_VV() {
    Immediate([] { PlayScriptLine(256, 0); });
}

void CMD_VA() {
    Immediate([] { PlayScriptLine(255, 0); });
}

void CMD_VB() {
    CMD_VA();
}

void CMD_VC() {
    Immediate([] { PlayScriptLine(255, 1); });
}

void CMD_VX() {
    Immediate([] { AVG_PlayVoice(Arg(5, 0), Val(0), Val(1), Val(2), Arg(3, 255), Arg(4, 0), 0, 0); });
}

void CMD_VW() {
    WaitUntil(AVG_IsVoiceDone(Arg(0, 0)) != 0);
}

void CMD_VS() {
    Immediate([] {
        const int32_t frames = Arg(0, 0), channel = Arg(1, 0);
        if (frames != 0)
            AVG_FadeOutVoice(channel, frames);
        else
            AVG_StopVoice(channel);
    });
}

// The sound-loading list takes code-page 936 lines: "カウンター更新", "カウンター全更新" and
// "カウンター下２桁更新".
void CMD_VI() {
    static const char kCounter[] = "\xA5\xAB\xA5\xA6\xA5\xF3\xA5\xBF\xA9\x60\xB8\xFC\xD0\xC2[%04d]";
    static const char kWhole[] = "\xA5\xAB\xA5\xA6\xA5\xF3\xA5\xBF\xA9\x60\xC8\xAB\xB8\xFC\xD0\xC2[%04d]";
    static const char kLastTwo[] =
        "\xA5\xAB\xA5\xA6\xA5\xF3\xA5\xBF\xA9\x60\xCF\xC2\xA3\xB2\xE8\xEC\xB8\xFC\xD0\xC2[%04d]";
    Immediate([] {
        const int32_t counter = Val(0), suffix = Val(1), script = Val(2);
        DBG_SoundLog(kCounter, counter);
        if (script != -1)
            DBG_SoundLog(kWhole, script);
        else if (suffix != -1)
            DBG_SoundLog(kLastTwo, suffix);
        AVG_SetVoiceScriptId(suffix, script);
    });
}

void CMD_SetVolumeVoiceChar() {
    Immediate([] { AVG_SetVoiceCharVolume(Val(0), Val(1)); });
}

void CMD_SetVolumeVoiceScript() {
    Immediate([] { AVG_SetVoiceScriptVolume(Val(0)); });
}

// ---- movies ----

// Kind 1 always plays ending 0; otherwise the number picks the ending, and 10 is ending 0 too.
void CMD_SetEnding() {
    StartThenWait(
        [] {
            const int32_t number = Val(0);
            const int32_t n = Val(1) == 1 || number == 10 ? 0 : number;
            SCN_PlayMovieAvi(1, n);
        },
        MovieOver);
}

void CMD_SetOpening() {
    StartThenWait([] { SCN_PlayOpeningMpg(); }, MovieOver);
}

void CMD_SetMovie() {
    StartThenWait([] { SCN_PlayMovieAvi(Val(0), 0); }, MovieOver);
}

// ---- calendar, map and the system save ----

void CMD_SkipDate() {
    Immediate([] { SCN_SkipDate(Val(0), Val(1)); });
}

void CMD_SetMapEvent() {
    Immediate([] { SCN_SetMapEvent(Val(0), Val(1), Val(2), Text(3)); });
}

// The view runs a step on every dispatch; the two further values have no effect.
void CMD_ViewClock() {
    WaitUntil(SCN_ViewClock(Val(0)) != 0);
}

void CMD_ViewCalender() {
    WaitUntil(SCN_ViewCalender(Val(0), Val(1)) != 0);
}

void CMD_VHFlag() {
    Immediate([] { SYS_SetViewFlag(Val(0), Val(1)); });
}

void CMD_SetReplayNo() {
    Immediate([] { SYS_SetReplayNo(Val(0)); });
}

void CMD_SetSceneNo() {
    Next();
}

void CMD_SetEndingNo() {
    Next();
}

void CMD_SetDemoFlag() {
    Immediate([] { AVG_SetDemoFlag(Val(0), Val(1)); });
}

void CMD_SetDemoFadeFlag() {
    Next();
}

// The game input drops the skip actions while the switch is not 0; a new game sets it back to 0.
void CMD_SetCutCut() {
    Immediate([] { Play.cut_lock = Val(0); });
}

// ---- debugging aids ----

// The script's text is only ever an argument of the fixed format, never a format itself.
void CMD_DebugBox() {
    Immediate([] {
        const std::string shown = plat::cp::ToUtf8(plat::cp::CodePage::k936, Text(1));
        DBG_Warning(0, "[%d][%s]", Val(0), shown.c_str());
    });
}

void CMD_SetUsoErr() {
    Immediate([] {
        if (Shell.showCrashDialog) Shell.showCrashDialog();
    });
}

const LangHandlerRow LNG_SystemHandlerRows[] = {
    // music
    {99, CMD_M},
    {210, CMD_PlayBgm},
    {211, CMD_PlayBgmEx},
    {100, CMD_MS},
    {212, CMD_StopBgm},
    {213, CMD_StopBgmEx},
    {101, CMD_MP},
    {102, CMD_MV},
    {214, CMD_SetVolumeBgm},
    {215, CMD_SetVolumeBgmEx},
    {103, CMD_MW},
    {285, CMD_MLW},
    // sound effects
    {104, CMD_SE},
    {216, CMD_PlaySe},
    {105, CMD_SEP},
    {217, CMD_PlaySeEx},
    {106, CMD_SES},
    {218, CMD_StopSeEx},
    {108, CMD_SEV},
    {219, CMD_SetVolumeSe},
    {107, CMD_SEW},
    {109, CMD_SEVW},
    // voices
    {112, CMD_SV},
    {113, CMD_SVEX},
    {114, CMD_VV},
    {115, CMD_VA},
    {116, CMD_VB},
    {117, CMD_VC},
    {118, CMD_VX},
    {119, CMD_VW},
    {120, CMD_VS},
    {121, CMD_VI},
    {110, CMD_SetVolumeVoiceChar},
    {111, CMD_SetVolumeVoiceScript},
    // movies
    {239, CMD_SetEnding},
    {240, CMD_SetOpening},
    {294, CMD_SetMovie},
    // calendar, map and the system save
    {293, CMD_SkipDate},
    {288, CMD_SetMapEvent},
    {135, CMD_ViewClock},
    {290, CMD_ViewCalender},
    {296, CMD_VHFlag},
    {258, CMD_SetReplayNo},
    {256, CMD_SetSceneNo},
    {257, CMD_SetEndingNo},
    {255, CMD_SetDemoFlag},
    {271, CMD_SetDemoFadeFlag},
    {276, CMD_SetCutCut},
    // debugging aids
    {295, CMD_DebugBox},
    {279, CMD_SetUsoErr},
};
const int32_t LNG_SystemHandlerRowCount =
    int32_t(sizeof LNG_SystemHandlerRows / sizeof LNG_SystemHandlerRows[0]);
