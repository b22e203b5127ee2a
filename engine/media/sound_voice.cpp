// The eight voice channels: script lines' voices by character and line, voices by number, fades and the
// voice switches.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/media/sound.h"
#include "engine/media/sound_hooks.h"
#include "engine/media/sound_manager.h"
#include "engine/media/sound_util.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"

namespace {

// Every public function that takes a channel number calls this before it indexes g_voiceChannels.
// A number outside 0 to kVoiceChannelCount - 1 is printed and the caller returns without touching
// the array.
bool ValidChannel(int32_t ch) {
    if (ch >= 0 && ch < kVoiceChannelCount) return true;
    DBG_Print("voice channel %d out of range\n", ch);
    return false;
}

// Effective loudness of a channel volume: volume x voice_vol x script voice volume / 65536.
int32_t VoiceLoudness(int32_t volume) {
    // The product is formed in 64 bits so that three factors cannot overflow before the division.
    // With volume 200, voice_vol 128 and script volume 256 this gives 200 * 128 * 256 / 65536 =
    // 100.
    return SND_Clamp255(int64_t(volume) * SysConfig.voice_vol * g_voiceScriptVolume / 65536);
}

// A manager can exist without being ready. AVG_PlayVoiceByNumber uses the difference to keep its
// failure warning quiet in that state.
bool ManagerReady() {
    return SND_Manager() && SND_Manager()->ready;
}

} // namespace

void AVG_StopVoice(int32_t channel) {
    if (!ValidChannel(channel)) return;
    VoiceChannel& v = g_voiceChannels[channel];
    // The sound has to be freed before the reset below, which overwrites the only id the channel
    // holds for it.
    if (v.id != -1 && SND_Manager()) SND_Manager()->Free(v.id);
    v = VoiceChannel();
}

// Only records the fade; SND_UpdateVoices carries it out step by step. It starts from the volume
// reached so far, so a second call in mid-fade goes on from there without a jump.
void AVG_FadeOutVoice(int32_t channel, int32_t length) {
    if (!ValidChannel(channel)) return;
    VoiceChannel& v = g_voiceChannels[channel];
    v.start = v.volume;
    v.target = 0;
    v.counter = 0;
    v.length = length;
}

void AVG_FadeOutAllVoices(int32_t length) {
    for (int32_t i = 0; i < kVoiceChannelCount; ++i)
        if (g_voiceChannels[i].id != -1) AVG_FadeOutVoice(i, length);
}

// A bad channel, a voice setting other than 1, an empty channel and a missing manager all count as
// done, so a wait on this result cannot hang on a voice that will not sound.
int32_t AVG_IsVoiceDone(int32_t channel) {
    if (!ValidChannel(channel)) return 1;
    const VoiceChannel& v = g_voiceChannels[channel];
    if (SysConfig.voice != 1 || v.id == -1 || !SND_Manager()) return 1;
    return SND_Manager()->GetState(v.id) == kSoundStopped ? 1 : 0;
}

void AVG_SetVoiceEnable(int32_t on) {
    SysConfig.voice = on;
    // Nothing is freed here: the channels get a fade of length 0, and SND_UpdateVoices ends it.
    if (!on) AVG_FadeOutAllVoices(0);
}

// Used when AVG_PlayVoiceByNumber is called with volume -1. A voice already playing keeps the
// volume it was started with.
void AVG_SetVoiceCharVolume(int32_t character, int32_t volume) {
    if (character < 0 || character >= kVoiceCharCount) return;
    g_voiceCharVolume[character] = int16_t(volume);
}

// Also reaches voices that are already playing, because SND_UpdateVoices works out their loudness
// again on each pass.
void AVG_SetVoiceScriptVolume(int32_t volume) {
    g_voiceScriptVolume = int16_t(volume);
}

// Uses the given volume in place of SysConfig.voice_vol and does not store it, so the next
// SND_UpdateVoices goes back to the stored setting.
void AVG_ApplyVoiceVolume(int32_t voiceVol) {
    SoundManager* m = SND_Manager();
    if (!m) return;
    for (const VoiceChannel& v : g_voiceChannels) {
        if (v.id == -1) continue;
        m->SetVolume(v.id, SND_Clamp255(int64_t(v.volume) * voiceVol * g_voiceScriptVolume / 65536), 0);
    }
}

// A number other than -1 wins and the suffix is then ignored. AVG_PlayVoice also asks for the
// number first, so a stored suffix has no effect while a number is set.
void AVG_SetVoiceScriptId(int32_t suffix, int32_t number) {
    if (number != -1)
        g_voiceScriptNumber = number;
    else if (suffix != -1)
        g_voiceScriptSuffix = suffix;
}

// A loose WAVE file takes precedence over the manager's Ogg of the same id. The caller must
// already have stopped the channel and set its volume, as AVG_PlayVoice does.
int32_t AVG_PlayVoiceFile(int32_t channel, const char* id, int32_t loop) {
    if (!ValidChannel(channel) || !id) return 0;
    char wav[300];
    std::snprintf(wav, sizeof wav, "voice\\%s.wav", id);
    if (FIL_Exists(wav)) {
        // The system player: the channel keeps no sound, so this voice is neither faded nor waited for.
        SND_PlaySystemSound(wav, loop != 0);
        return 1;
    }
    SoundManager* m = SND_Manager();
    if (!m) return 0;
    VoiceChannel& v = g_voiceChannels[channel];
    // Two factors only, hence the divisor 256: volume 200 with voice_vol 128 gives 100. The script
    // volume comes in at the next SND_UpdateVoices.
    const int32_t loud = SND_Clamp255(int64_t(v.volume) * SysConfig.voice_vol / 256);
    return m->PlayOgg(&v.id, kSoundRoleVoice, id, loop ? 0 : 1, loud) == kSoundOk ? 1 : 0;
}

void AVG_PlayVoice(int32_t channel, int32_t index, int32_t script, int32_t line, int32_t volume, int32_t loop,
                   int32_t variantOnly, int32_t fromSystem) {
    if (!ValidChannel(channel)) return;
    AVG_StopVoice(channel);
    SoundHooks& h = SND_Hooks();
    int32_t number = script;
    // The order is the script passed in, the stored number, the stored suffix, then the current
    // script. A suffix replaces the last two digits: script 12345 with suffix 7 gives 12307.
    if (number == -1) {
        if (g_voiceScriptNumber != -1)
            number = g_voiceScriptNumber;
        else if (g_voiceScriptSuffix != -1)
            number = SysSaveData.script / 100 * 100 + g_voiceScriptSuffix;
        else
            number = SysSaveData.script;
    }
    VoiceChannel& v = g_voiceChannels[channel];
    // Must precede AVG_PlayVoiceFile, which reads v.volume. Equal start and target make
    // SND_UpdateVoices hold this level.
    v.volume = v.start = v.target = volume;

    bool skip = false;
    int32_t who = index;
    // Indexes 1 to 9 use flags 0 to 8. 28 has flag 10 and must be tested before the general case,
    // where 10 and above share flag 9 and the file number 99.
    if (index >= 1 && index <= 9) {
        skip = SysConfig.CharVoiceFlag[index - 1] == 0;
    } else if (index == 28) {
        skip = SysConfig.CharVoiceFlag[10] == 0;
    } else if (index >= 10) {
        skip = SysConfig.CharVoiceFlag[9] == 0;
        who = 99;
    } else if (index == 0) {
        DBG_Warning(APP_GetMessageOwner(), "Voiceキャラ番号「０」は使用できません。");
        skip = true;
    }
    // Recorded before the silence test, so a muted or skipped line still gets its backlog entry.
    if (!fromSystem) h.setBacklogVoice(number, line, who, variantOnly);

    char id[64];
    std::snprintf(id, sizeof id, "K%09d_%03d%03d", number, line, who);
    const std::string variant = std::string(id) + "a";
    SoundManager* m = SND_Manager();
    // Auto mode and system calls are exempt from skipping, but not from the character flag or the
    // voice switch.
    const bool silent = skip || SysConfig.voice == 0 || (h.isSkipping() && !Play.auto_mode && !fromSystem);
    if (silent) {
        // In debug mode a silent line is still looked up and logged, though never played.
        if (!DebugConfig.debug) return;
        auto found = [&](const char* name) { return m && m->FindOgg(kSoundRoleVoice, name) == kSoundOk; };
        if (h.defaultName()) {
            SND_Log(found(id) ? "[%s] FIND_FILE" : "[%s] ERR_NO_FILE", id);
        } else if (found(variant.c_str())) {
            SND_Log("[%sa] FIND_FILE", id);
        } else if (variantOnly) {
            SND_Log("[%sA] NO_PLAY", id);
        } else {
            SND_Log(found(id) ? "[%s] FIND_FILE" : "ERR [%s] NO_FILE", id);
        }
    } else if (h.defaultName()) {
        SND_Log(AVG_PlayVoiceFile(channel, id, loop) ? "[%s] PLAY" : "[%s] ERR_NO_FILE", id);
    } else if (AVG_PlayVoiceFile(channel, variant.c_str(), loop)) {
        // Without defaultName() the variant is tried first; the plain id is the fallback unless
        // variantOnly forbids it.
        SND_Log("[%sA] PLAY", id);
    } else if (!variantOnly) {
        SND_Log(AVG_PlayVoiceFile(channel, id, loop) ? "[%s] PLAY" : "ERR [%s] NO_FILE", id);
    } else {
        SND_Log("[%sA] NO_PLAY", id);
    }
    SND_BufCopy("voice", (std::string(id) + ".ogg").c_str());
    SND_BufCopy("voice", (variant + ".ogg").c_str());
}

void AVG_PlayVoiceByNumber(int32_t channel, int32_t number, int32_t character, int32_t variant,
                           int32_t volume, int32_t loop, int32_t fromSystem) {
    if (!ValidChannel(channel)) return;
    // Stopping comes before the checks, so a refused request still leaves the channel without its
    // old voice.
    AVG_StopVoice(channel);
    SoundHooks& h = SND_Hooks();
    char name[64];
    // Number 12, character 3, variant 1 gives "0012_003_1"; variant -1 gives "0012_003".
    if (variant != -1)
        std::snprintf(name, sizeof name, "%04d_%03d_%d", number, character, variant);
    else
        std::snprintf(name, sizeof name, "%04d_%03d", number, character);
    const char* scriptName = h.scriptName();
    if (!scriptName) scriptName = "";
    SoundManager* m = SND_Manager();
    const uintptr_t owner = APP_GetMessageOwner();
    // This range check also protects the g_voiceCharVolume index further down.
    if (character < 0 || character >= kVoiceCharCount) {
        SND_Log("CHR_NOT[%s][%s]", name, scriptName);
        DBG_Warning(owner, "音声にキャラクターの登録がありません[%s] SCRIPT[%s]", name, scriptName);
        return;
    }
    // Checked ahead of the skip and mute tests, so a missing file is reported even when the voice
    // would not have been heard.
    if (!m || m->FindOgg(kSoundRoleVoice, name) != kSoundOk) {
        SND_Log("FALSE_NOT[%s][%s]", name, scriptName);
        DBG_Warning(owner, "音声ファイルが存在しません[%s] SCRIPT[%s]", name, scriptName);
        return;
    }
    if (DebugConfig.debug) SND_BufCopy("voice", (std::string(name) + ".ogg").c_str());
    if (h.isSkipping()) {
        SND_Log("SKIP[%s] NO_CHECK", name);
        return;
    }
    if (!fromSystem) {
        int32_t on = 1;
        // Characters 0 to 5 have their own flags, 6, 7 and 98 share flag 7, and 99 uses flag 6.
        // Other numbers have no switch and stay on.
        if (character <= 5)
            on = SysConfig.CharVoiceFlag[character];
        else if (character == 6 || character == 7 || character == 98)
            on = SysConfig.CharVoiceFlag[7];
        else if (character == 99)
            on = SysConfig.CharVoiceFlag[6];
        if (!on) {
            SND_Log("SKIP[%s] NO_CHECK", name);
            return;
        }
    }
    if (SysConfig.voice == 0) {
        SND_Log("VOICE_OFF[%s] NO_CHECK", name);
        return;
    }
    VoiceChannel& v = g_voiceChannels[channel];
    v.character = character;
    const int32_t vol = volume == -1 ? g_voiceCharVolume[character] : volume;
    v.volume = v.start = v.target = vol;
    if (m->PlayOgg(&v.id, kSoundRoleVoice, name, loop ? 0 : 1, VoiceLoudness(vol)) == kSoundOk) {
        SND_Log(volume == -1 ? "OK[%s]CHR_VOL[%d]%s" : "OK[%s]SET_VOL[%d]%s", name, vol, scriptName);
    } else {
        SND_Log("PLAY_NG[%s][%s]", name, scriptName);
        // Without a sound device the game runs silently.
        if (ManagerReady()) DBG_Warning(owner, "音声の再生に失敗しました[%s] SCRIPT[%s]", name, scriptName);
    }
}

void SND_UpdateVoices() {
    SoundManager* m = SND_Manager();
    for (int32_t ch = 0; ch < kVoiceChannelCount; ++ch) {
        VoiceChannel& v = g_voiceChannels[ch];
        if (v.id == -1) continue;
        // A voice that has ended is released here, which empties its channel for AVG_IsVoiceDone.
        if (!m || m->GetState(v.id) == kSoundStopped) {
            AVG_StopVoice(ch);
            continue;
        }
        const int32_t n = AVG_Frames30Skip(v.length);
        if (n > 0 && v.counter < n) {
            // A fade from 200 to 0 with n = 4 gives 200, 150, 100, 50 on successive passes; the
            // fifth takes the other branch and stops the voice.
            v.volume = int32_t((int64_t(n - v.counter) * v.start + int64_t(v.counter) * v.target) / n);
            v.counter++;
        } else {
            v.volume = v.target;
            // A target of 0 means the voice is finished, not merely quiet, so its sound is freed.
            if (v.target == 0) {
                AVG_StopVoice(ch);
                continue;
            }
        }
        m->SetVolume(v.id, VoiceLoudness(v.volume), 0);
    }
}
