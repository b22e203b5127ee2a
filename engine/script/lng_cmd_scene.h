// Handlers of the picture commands: backgrounds and event pictures, fades, shakes, flashes and noise,
// screen effects, SetBmp pictures and AVI layers, standing characters and the chip scene; and the rows that
// put them into the handler table.
#pragma once

#include <cstdint>

#include "engine/script/lng_cmd.h"
#include "engine/shell/services/test_reset.h"

extern const LangHandlerRow LNG_SceneHandlerRows[];
extern const int32_t LNG_SceneHandlerRowCount;

// Channel of the most recent "SetAvi" (0 before any); "ResetAvi" and "WaitAvi" act on it.
extern int32_t LangAviChannel;

// Backgrounds and pictures.
void CMD_B();
void CMD_BT();
void CMD_BC();
void CMD_BCT();
void CMD_BR();
void CMD_BF();
void CMD_V();
void CMD_H();
void CMD_VT();
void CMD_HT();
void CMD_SetBack();
void CMD_SetBack2();
void CMD_SetCg();
void CMD_SetCg2();
void CMD_BD();
void CMD_GetBack();
void CMD_SetBackPos();
void CMD_SetBackPosZ();
void CMD_S();
void CMD_SetBackScroll();
void CMD_Z();
void CMD_SetBackScrollZ();
void CMD_SetBackCScope();
void CMD_WaitBackCScope();
void CMD_LockBackCScope();
void CMD_SetWeatherMode();
void CMD_SetTimeMode();
void CMD_SetTimeBack();
void CMD_SetTimeChar();
// Fades, shakes, flashes and noise.
void CMD_FI();
void CMD_FIF();
void CMD_FO();
void CMD_FOF();
void CMD_FB();
void CMD_SetBackFadeIn();
void CMD_SetBackFadeOut();
void CMD_SetBackFadeRGB();
void CMD_PFI();
void CMD_PFO();
void CMD_PWI();
void CMD_PWO();
void CMD_Q();
void CMD_SetShake();
void CMD_StopShake();
void CMD_F();
void CMD_SetFlash();
void CMD_SetNoise();
// Screen effects.
void CMD_R();
void CMD_SetWeather();
void CMD_RC();
void CMD_ChangeWeather();
void CMD_RR();
void CMD_ResetWeather();
void CMD_SetSakura();
void CMD_StopSakura();
void CMD_LF();
void CMD_SetLensFrea();
void CMD_WE();
void CMD_SetWavEffect();
void CMD_WER();
void CMD_ResetWavEffect();
void CMD_SetWarp();
void CMD_ResetWarp();
void CMD_SetRipple();
void CMD_SetRippleSet();
void CMD_WaitRipple();
void CMD_SetRippleLost();
void CMD_VIB();
// SetBmp pictures and AVI layers.
void CMD_SetBmp();
void CMD_SetBmpEx();
void CMD_SetBmp4Bmp();
void CMD_SetBmpPrim();
void CMD_ResetBmp();
void CMD_ResetBmpAll();
void CMD_SetBmpAnime();
void CMD_ResetBmpAnime();
void CMD_WaitBmpAnime();
void CMD_SetBmpDisp();
void CMD_SetBmpLayer();
void CMD_SetBmpParam();
void CMD_SetBmpRevParam();
void CMD_SetBmpBright();
void CMD_SetBmpMove();
void CMD_SetBmpPos();
void CMD_SetBmpZoom();
void CMD_SetBmpZoom2();
void CMD_SetAvi();
void CMD_ResetAvi();
void CMD_WaitAvi();
void CMD_SetAviFull();
void CMD_WaitAviFull();
// Standing characters.
void CMD_C();
void CMD_SetChar();
void CMD_CW();
void CMD_CR();
void CMD_ResetChar();
void CMD_CRW();
void CMD_CP();
void CMD_SetCharPose();
void CMD_CL();
void CMD_SetCharLocate();
void CMD_CY();
void CMD_SetCharLayer();
void CMD_CB();
void CMD_CA();
void CMD_WaitChar();
// Chip scene.
void CMD_ShowChipBack();
void CMD_PoseChipBack();
void CMD_PlayChipBack();
void CMD_SetChipBack();
void CMD_SetChipParts();
void CMD_SetChipScroll();
void CMD_SetChipScroll2();
void CMD_SetChipScrollSpeed();
void CMD_WaitChipScroll();
void CMD_WaitChipScrollSpeed();
void CMD_SetChipCharCash();
void CMD_ResetChipCharCash();
void CMD_SetChipChar();
void CMD_SetChipCharAni();
void CMD_ResetChipChar();
void CMD_SetChipCharParam();
void CMD_SetChipCharBright();
void CMD_SetChipCharMove();
void CMD_SetChipCharMove2();
void CMD_SetChipCharMoveSpeed();
void CMD_GetChipCharMove();
void CMD_GetChipCharMoveSpeed();
void CMD_CopyChipCharPos();
void CMD_SetChipCharRev();
void CMD_ThroughChipCharAni();
void CMD_WaitChipCharRepeat();
void CMD_WaitChipCharAni();
void CMD_WaitChipCharAniLoop();
void CMD_WaitChipCharMove();
void CMD_SetSoundEvent();
void CMD_SetSoundEventVolume();
void CMD_SetPotaPota();
void CMD_SetMatrix();

// Tests: the AVI commands' channel back to 0.
SYS_TEST_RESET(SYS_RESET_STORY + 6, CMD_ResetSceneForTests);
