// Handlers of the sound, movie and system commands: music, sound effects and voices, movies, the calendar
// and map, the system save's records, the demo and no-skip switches and two debugging aids; and the rows
// that put them into the handler table.
#pragma once

#include <cstdint>

#include "engine/script/lng_cmd.h"

extern const LangHandlerRow LNG_SystemHandlerRows[];
extern const int32_t LNG_SystemHandlerRowCount;

// Music.
void CMD_M();
void CMD_PlayBgm();
void CMD_PlayBgmEx();
void CMD_MS();
void CMD_StopBgm();
void CMD_StopBgmEx();
void CMD_MP();
void CMD_MV();
void CMD_SetVolumeBgm();
void CMD_SetVolumeBgmEx();
void CMD_MW();
void CMD_MLW();
// Sound effects.
void CMD_SE();
void CMD_PlaySe();
void CMD_SEP();
void CMD_PlaySeEx();
void CMD_SES();
void CMD_StopSeEx();
void CMD_SEV();
void CMD_SetVolumeSe();
void CMD_SEW();
void CMD_SEVW();
// Voices.
void CMD_SV();
void CMD_SVEX();
void CMD_VV();
void CMD_VA();
void CMD_VB();
void CMD_VC();
void CMD_VX();
void CMD_VW();
void CMD_VS();
void CMD_VI();
void CMD_SetVolumeVoiceChar();
void CMD_SetVolumeVoiceScript();
// Movies.
void CMD_SetEnding();
void CMD_SetOpening();
void CMD_SetMovie();
// Calendar, map and the system save.
void CMD_SkipDate();
void CMD_SetMapEvent();
void CMD_ViewClock();
void CMD_ViewCalender();
void CMD_VHFlag();
void CMD_SetReplayNo();
void CMD_SetSceneNo();
void CMD_SetEndingNo();
void CMD_SetDemoFlag();
void CMD_SetDemoFadeFlag();
void CMD_SetCutCut();
// Debugging aids.
void CMD_DebugBox();
void CMD_SetUsoErr();
