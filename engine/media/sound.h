// The game level of the engine's sound: start-up and shutdown, the eight voice channels, the four music
// slots with their cross-fades, the one-shot effects and the twelve numbered effect slots.
//
// Loudness is 0..255 (255 = 0 dB) before the master settings bgm_vol, se_vol and voice_vol scale it.
// Result codes are 16-bit: 0 success, 0x300 missing sound or file, 0x200 fade-out started, 0x101 effect
// file missing. Fade lengths are in 30-fps frames. Voice channels 0-7, effect slots 0-11 and music slots
// 0-3 are checked at every entry point: an index out of range does nothing (waits answer "done").
//
// There is no sound.cpp: start-up and shutdown are in sound_init.cpp, the music slots and the effects in
// sound_music.cpp, the voice channels in sound_voice.cpp; sound_manager.h is the layer beneath.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int kVoiceChannelCount = 8;
constexpr int kBgmSlotCount = 4;
constexpr int kSoundStructCount = 12;
constexpr int kSeIdSlotCount = 8;
constexpr int kHeardBgmCount = 40;
constexpr int kVoiceCharCount = 100;

// One voice channel.
struct VoiceChannel {
    int32_t id = -1;       // sound id, -1 when free
    int32_t character = 0; // set by AVG_PlayVoiceByNumber
    int32_t volume = 0;    // 0..255 before scaling
    int32_t counter = 0;   // fade frames done
    int32_t length = 0;    // fade length
    int32_t start = 0;
    int32_t target = 0;
};

// BgmSlot.state
constexpr int32_t AVG_BGM_IDLE = 0;
constexpr int32_t AVG_BGM_STEADY = 1;
constexpr int32_t AVG_BGM_PAUSED = 2;
constexpr int32_t AVG_BGM_FADING_IN = 3;
constexpr int32_t AVG_BGM_FADING_OUT = 4;
constexpr int32_t AVG_BGM_CHANGING_VOLUME = 5;

// One music slot.
struct BgmSlot {
    int32_t number = -1;
    int32_t id = -1;
    int32_t state = AVG_BGM_IDLE; // AVG_BGM_*
    int32_t muted = 0;
    int32_t counter = 0;
    int32_t length = 0;
    int32_t loop = 0;
    int32_t volume = 0;
    int32_t start = 0;
    int32_t target = 0;
    int32_t levelLeft = 0;
    int32_t levelRight = 0;
};

// One numbered effect slot.
struct SoundStruct {
    int32_t inUse = 0;
    int32_t number = 0;
    int32_t id = -1; // -1 while registered without a sound (and in a cleared slot)
    int32_t counter = 0;
    int32_t length = 0;
    int32_t loop = 0;
    int32_t volume = 0;
    int32_t start = 0;
    int32_t target = 0;
    int32_t stopAfterFade = 0;
};

// The tables (save slots store the voice volumes and voice-id overrides; tests read the rest).
extern VoiceChannel g_voiceChannels[kVoiceChannelCount];
extern BgmSlot g_bgmSlots[kBgmSlotCount];
extern SoundStruct g_soundStructs[kSoundStructCount];
extern int32_t g_seIdSlots[kSeIdSlotCount];
extern int32_t g_currentBgmSlot; // 0 or 1
extern int32_t g_currentBgm;     // -1 none
extern int32_t g_currentBgmVolume;
extern int32_t g_currentBgmLoop;
extern int16_t g_voiceCharVolume[kVoiceCharCount];
extern int16_t g_voiceScriptVolume;
extern int32_t g_voiceScriptNumber; // VI explicit script number, -1 none
extern int32_t g_voiceScriptSuffix; // VI two-digit suffix, -1 none
extern const int32_t kHeardBgmTable[kHeardBgmCount];

// The sound released and the tables above at their program-start values; the players' hooks back to the
// connected ones.
SYS_TEST_RESET(SYS_RESET_MEDIA, SND_ResetSoundForTests);

// Opens the sound archives ("bgm", "voice", "se") and creates the sound manager for the main window.
void AVG_InitSound();
// Deletes the sound manager (stopping its streams) and closes the archives.
void AVG_ReleaseSound();

// Voices.
void AVG_PlayVoice(int32_t channel, int32_t index, int32_t script, int32_t line, int32_t volume, int32_t loop,
                   int32_t variantOnly, int32_t fromSystem);
void AVG_PlayVoiceByNumber(int32_t channel, int32_t number, int32_t character, int32_t variant,
                           int32_t volume, int32_t loop, int32_t fromSystem);
// 1 played, 0 not.
int32_t AVG_PlayVoiceFile(int32_t channel, const char* id, int32_t loop);
void AVG_StopVoice(int32_t channel);
void AVG_FadeOutVoice(int32_t channel, int32_t length);
void AVG_FadeOutAllVoices(int32_t length);
int32_t AVG_IsVoiceDone(int32_t channel);
void AVG_SetVoiceEnable(int32_t on);
void AVG_SetVoiceCharVolume(int32_t character, int32_t volume);
void AVG_SetVoiceScriptVolume(int32_t volume);
void AVG_ApplyVoiceVolume(int32_t voiceVol);
void AVG_SetVoiceScriptId(int32_t suffix, int32_t number);
// Engine start-up of a new current script: clears the VI overrides.
void AVG_ResetVoiceScriptId();

// Music.
void AVG_PlayBgm(int32_t number, int32_t fade, int32_t loop, int32_t volume, int32_t force);
void AVG_SwitchBgm(int32_t number, int32_t fade, int32_t loop, int32_t volume, int32_t force,
                   int32_t evenWhenOff);
void AVG_StartBgmSlot(int32_t slot, int32_t number, int32_t fade, int32_t loop, int32_t volume,
                      int32_t force);
void AVG_FadeOutBgmSlot(int32_t slot, int32_t length);
void AVG_SetBgmSlotVolume(int32_t slot, int32_t volume, int32_t length);
void AVG_PauseBgmSlot(int32_t slot, int32_t paused);
void AVG_PauseBgm(int32_t paused);
void AVG_SetBgmVolume(int32_t volume, int32_t length);
void AVG_StopBgm(int32_t length);
int32_t AVG_IsBgmIdle();
int32_t AVG_IsBgmFadeDone();
int32_t AVG_GetBgmLevel(int32_t side);
void AVG_PlayBgmMuted(int32_t number, int32_t fading, int32_t loop);
void AVG_StopBgmMuted(int32_t length);
void AVG_SetBgmMutedVolume(int32_t volume, int32_t length);
void AVG_SetBgmEnable(int32_t on);
void AVG_SetSoundEnable(int32_t on);
void AVG_ApplyBgmVolume(int32_t bgmVol);

// Effects.
void AVG_PlaySE(int32_t number, int32_t volume);
// The stream id, or -1.
int32_t AVG_PlaySEStream(int32_t number, int32_t loop, int32_t volume, int32_t raw);
uint16_t AVG_StartSE(int32_t* id, int32_t number, int32_t loudness, int32_t loop);
uint16_t AVG_PlaySEBuffer(int32_t id, uint8_t loudness, int32_t loop);
void AVG_FreeSound(int32_t id);
int32_t AVG_PlayEventSE(int32_t number, int32_t loop, int32_t volume);
void AVG_PlaySE2(int32_t slot, int32_t number, int32_t fade, int32_t loop, int32_t volume);
void AVG_StopSE2(int32_t slot, int32_t length);
void AVG_SetVolumeSE2(int32_t slot, int32_t volume, int32_t length);
int32_t AVG_WaitSE2(int32_t slot);
int32_t AVG_IsSE2FadeDone(int32_t slot);
void AVG_StopAllSE2(int32_t length);
void AVG_ResetSE2();
void AVG_SetSeEnable(int32_t on);
void AVG_ApplySeVolume(int32_t seVol);

// Once a frame: pending music starts, voices and effects, music fades and volumes.
void AVG_UpdateSound();
void AVG_UpdateVoiceAndSE();
