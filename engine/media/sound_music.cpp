// Music slots with their cross-fades, the heard-music flags, one-shot effects, the twelve numbered effect
// slots, and the per-frame sound update.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/media/sound.h"
#include "engine/media/sound_hooks.h"
#include "engine/media/sound_manager.h"
#include "engine/media/sound_util.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/datafiles/pak.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/files.h"

namespace {

bool ValidBgmSlot(int32_t slot) {
    if (slot >= 0 && slot < kBgmSlotCount) return true;
    DBG_Print("music slot %d out of range\n", slot);
    return false;
}

bool ValidSeSlot(int32_t slot) {
    if (slot >= 0 && slot < kSoundStructCount) return true;
    DBG_Print("effect slot %d out of range\n", slot);
    return false;
}

// Music and effects share this scaling. A master of 256 leaves the volume unchanged, 128 turns 255
// into 127, and 255 turns it into 254. The 64-bit product cannot overflow before the clamp.
int32_t BgmLoudness(int32_t volume, int32_t master) {
    return SND_Clamp255(int64_t(volume) * master / 256);
}

// Lets callers tell a missing file from a missing sound device: the "no data" warnings are shown
// when this holds.
bool ManagerReady() {
    return SND_Manager() && SND_Manager()->ready;
}

void ClearSeSlot(SoundStruct& s) {
    s = SoundStruct();
}

// The sound is freed first because clearing the slot overwrites the id.
void FreeSeSlot(SoundStruct& s) {
    AVG_FreeSound(s.id);
    ClearSeSlot(s);
}

// The fade step shared by music slots and effect slots: volume between start and target.
int32_t FadeStep(int32_t n, int32_t counter, int32_t start, int32_t target) {
    // Linear blend in 64 bits. With n = 4, start 0 and target 200, counters 0 to 3 give 0, 50, 100
    // and 150; the caller then sets 200 itself once the counter reaches n. n must not be 0, which
    // both callers check first.
    return int32_t((int64_t(n - counter) * start + int64_t(counter) * target) / n);
}

} // namespace

// ---- helpers ----

void SND_Log(const char* format, ...) {
    // Longer messages are cut to 1023 characters plus the terminator.
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    SND_Hooks().soundLog(line);
}

// Copies folder\name to folder\buf\name the first time it is wanted. A missing source or an
// existing copy ends it quietly, so callers can try names that may not exist.
void SND_BufCopy(const char* folder, const char* name) {
    const std::string from = std::string(folder) + "\\" + name;
    const std::string to = std::string(folder) + "\\buf\\" + name;
    if (!plat::FileExists(from, plat::PathMode::kConfined) || plat::FileExists(to, plat::PathMode::kConfined))
        return;
    plat::CopyFile(from, to, true, plat::PathMode::kConfined);
}

void SND_PlaySystemSound(const char* path, bool loop) {
    SoundManager* m = SND_Manager();
    if (m && m->Device()) m->Device()->PlaySystemSoundFile(path, loop);
}

// ---- music ----

void AVG_PlayBgm(int32_t number, int32_t fade, int32_t loop, int32_t volume, int32_t force) {
    // The position in the table picks the flag: entry 2 sets game flag 130. This comes before the
    // switch, so music counts as heard even when it is turned off in the settings.
    for (int32_t i = 0; i < kHeardBgmCount; ++i) {
        if (kHeardBgmTable[i] == number) {
            SYS_SetGameFlag(128 + i, 1);
            break;
        }
    }
    AVG_SwitchBgm(number, fade, loop, volume, force, 0);
}

// Cross-fades by alternating between two slots: the new music starts in the other slot while the
// old one fades out. A negative number means stop.
void AVG_SwitchBgm(int32_t number, int32_t fade, int32_t loop, int32_t volume, int32_t force,
                   int32_t evenWhenOff) {
    if (number < 0) {
        AVG_StopBgm(fade);
        return;
    }
    if (!force && number == g_currentBgm) return;
    // The request is remembered before the settings are checked, so AVG_SetBgmEnable and
    // AVG_SetSoundEnable can start the right music when they are turned on later.
    g_currentBgm = number;
    g_currentBgmVolume = volume;
    g_currentBgmLoop = loop;
    if (!SysConfig.bgm && !evenWhenOff) return;
    if (!SysConfig.sound) {
        AVG_PlayBgmMuted(number, fade != 0, loop);
        return;
    }
    const int32_t old = g_currentBgmSlot;
    // Flips between 0 and 1. The old index is saved above because the fade-out below still needs
    // it.
    g_currentBgmSlot ^= 1;
    AVG_StartBgmSlot(g_currentBgmSlot, number, fade, loop, volume, force);
    // The old music leaves in half the fade-in time, at most 30: a fade of 40 gives 20, a fade of
    // 100 gives 30, and -2 gives a fixed 15. An old slot without music is ignored by the callee.
    AVG_FadeOutBgmSlot(old, fade == -2 ? 15 : std::min(fade / 2, 30));
}

void AVG_StartBgmSlot(int32_t slot, int32_t number, int32_t fade, int32_t loop, int32_t volume,
                      int32_t force) {
    if (!ValidBgmSlot(slot)) return;
    BgmSlot& b = g_bgmSlots[slot];
    // A slot already playing this number is left alone unless forced. One that is fading out is
    // restarted.
    if (!force && b.number == number && b.state != AVG_BGM_IDLE && b.state != AVG_BGM_FADING_OUT) return;
    volume = std::clamp(volume, 0, 255);
    b.muted = 0;
    b.number = number;
    b.state = AVG_BGM_FADING_IN;
    b.counter = 0;
    b.loop = loop;
    if (fade > 0) {
        b.length = fade;
        // A fade-in starts at volume 0, so PlayBgm below begins silent and AVG_UpdateSound raises
        // it frame by frame.
        b.volume = b.start = 0;
        b.target = volume;
    } else {
        b.length = 1;
        b.volume = b.start = b.target = volume;
    }
    SoundManager* m = SND_Manager();
    // After quick switches the slot can still hold music that is fading out; it is freed before
    // the id is replaced.
    if (b.id != -1 && m) m->Free(b.id);
    b.id = -1;
    // Looping music is passed as count 0, a single pass as 1.
    const uint16_t rc = m ? m->PlayBgm(&b.id, kSoundRoleBgm, number, 0, loop ? 0 : 1,
                                       BgmLoudness(b.volume, SysConfig.bgm_vol))
                          : kSoundMissing;
    // Without a sound device the game runs silently.
    if (rc != kSoundOk && ManagerReady())
        DBG_Warning(APP_GetMessageOwner(), "BGMのデータがありません[bgm_%03d.ogg]", number);
    char name[64];
    // Music can be a single file or a pair with _a and _b. All three names are tried, as
    // SND_BufCopy skips those that do not exist.
    for (const char* form : {"bgm_%03d.ogg", "bgm_%03d_a.ogg", "bgm_%03d_b.ogg"}) {
        std::snprintf(name, sizeof name, form, number);
        SND_BufCopy("bgm", name);
    }
}

// Just sets up the fade; AVG_UpdateSound carries it out and then frees the sound. It starts from
// the volume reached so far, so a fade-in cut short at 80 falls from 80 without a jump.
void AVG_FadeOutBgmSlot(int32_t slot, int32_t length) {
    if (!ValidBgmSlot(slot)) return;
    BgmSlot& b = g_bgmSlots[slot];
    if (b.number == -1) return;
    b.state = AVG_BGM_FADING_OUT;
    b.counter = 0;
    b.length = std::max(length, 1);
    b.start = b.volume;
    b.target = 0;
}

// Works like the fade-out but ends in the steady state with the sound kept, even when the target
// is 0.
void AVG_SetBgmSlotVolume(int32_t slot, int32_t volume, int32_t length) {
    if (!ValidBgmSlot(slot)) return;
    BgmSlot& b = g_bgmSlots[slot];
    if (b.number == -1) return;
    b.state = AVG_BGM_CHANGING_VOLUME;
    b.counter = 0;
    b.length = std::max(length, 1);
    b.start = b.volume;
    b.target = std::clamp(volume, 0, 255);
}

void AVG_PauseBgmSlot(int32_t slot, int32_t paused) {
    if (!ValidBgmSlot(slot)) return;
    BgmSlot& b = g_bgmSlots[slot];
    if (b.number == -1) return;
    b.state = paused ? AVG_BGM_PAUSED : AVG_BGM_STEADY;
    DBG_Warning(APP_GetMessageOwner(), "BGM-PAUSE命令は未実装です");
}

void AVG_PauseBgm(int32_t paused) {
    AVG_PauseBgmSlot(g_currentBgmSlot, paused);
}

void AVG_SetBgmVolume(int32_t volume, int32_t length) {
    AVG_SetBgmSlotVolume(g_currentBgmSlot, volume, length);
}

void AVG_StopBgm(int32_t length) {
    // Forgetting the number lets the same music be requested again without force.
    g_currentBgm = -1;
    AVG_FadeOutBgmSlot(g_currentBgmSlot, length);
}

int32_t AVG_IsBgmIdle() {
    return g_bgmSlots[g_currentBgmSlot].state == AVG_BGM_IDLE ? 1 : 0;
}

// Steady or idle counts as done, so this is also 1 when no music plays.
int32_t AVG_IsBgmFadeDone() {
    const int32_t st = g_bgmSlots[g_currentBgmSlot].state;
    return st == AVG_BGM_IDLE || st == AVG_BGM_STEADY ? 1 : 0;
}

int32_t AVG_GetBgmLevel(int32_t side) {
    const BgmSlot& b = g_bgmSlots[g_currentBgmSlot];
    return side == 0 ? b.levelLeft : side == 1 ? b.levelRight : 0;
}

void AVG_PlayBgmMuted(int32_t number, int32_t, int32_t loop) {
    if (number == -1) return;
    BgmSlot& b = g_bgmSlots[0];
    // Slot 0 only tracks the number from now on: a sound it still held would otherwise play on unheard of.
    if (b.id != -1 && SND_Manager()) SND_Manager()->Free(b.id);
    b.id = -1;
    b.muted = 1;
    b.number = number;
    // Steady from the start: there is nothing to fade, and AVG_UpdateSound just prints the
    // loudness of a muted slot.
    b.state = AVG_BGM_STEADY;
    b.loop = loop;
    b.volume = b.target = 255;
}

void AVG_StopBgmMuted(int32_t) {}
void AVG_SetBgmMutedVolume(int32_t, int32_t) {}

void AVG_SetBgmEnable(int32_t on) {
    // Set before the restart because AVG_SwitchBgm reads it. The restart is forced, as the number
    // still equals g_currentBgm and would otherwise be skipped. With no current music, the -1 ends
    // up as a stop.
    SysConfig.bgm = on;
    if (on)
        AVG_PlayBgm(g_currentBgm, 60, g_currentBgmLoop, g_currentBgmVolume, 1);
    else
        AVG_FadeOutBgmSlot(g_currentBgmSlot, 60);
}

void AVG_SetSoundEnable(int32_t on) {
    // The fade depends on the old setting, so this test comes before the new value is stored.
    if (SysConfig.sound) AVG_FadeOutBgmSlot(g_currentBgmSlot, 60);
    SysConfig.sound = on;
    if (on)
        AVG_PlayBgm(g_currentBgm, 60, g_currentBgmLoop, g_currentBgmVolume, 1);
    else
        AVG_PlayBgmMuted(g_currentBgm, 1, 1);
}

// Applies the given master at once to the sounding slots. AVG_UpdateSound sets the loudness again
// from SysConfig.bgm_vol, so a value not stored there lasts until the next update.
void AVG_ApplyBgmVolume(int32_t bgmVol) {
    SoundManager* m = SND_Manager();
    if (!m) return;
    for (const BgmSlot& b : g_bgmSlots)
        if (b.state != AVG_BGM_IDLE && b.id != -1) m->SetVolume(b.id, BgmLoudness(b.volume, bgmVol), 0);
}

// ---- effects ----

void AVG_FreeSound(int32_t id) {
    if (id != -1 && SND_Manager()) SND_Manager()->Free(id);
}

uint16_t AVG_PlaySEBuffer(int32_t id, uint8_t loudness, int32_t loop) {
    SoundManager* m = SND_Manager();
    if (!m) return kSoundMissing;
    // The volume is set before playing so that the effect does not begin at another loudness.
    m->SetVolume(id, loudness, 1);
    return m->Play(id, loop ? 0 : 1);
}

// Finds the effect in the archive, loads it as a static buffer and plays it. When the archive has
// no such member, *id keeps its value, which lets callers start with -1 and test for it.
uint16_t AVG_StartSE(int32_t* id, int32_t number, int32_t loudness, int32_t loop) {
    SoundManager* m = SND_Manager();
    PakArchive* a = SND_Archive();
    if (!m || !a || !id) return kSoundNoEffectFile;
    char name[32];
    std::snprintf(name, sizeof name, "SE_%04d.wav", number);
    const int32_t vol = m->ArchiveVolume(kSoundRoleSe);
    const int32_t member = vol >= 0 ? a->Find(vol, name, 0) : -1;
    if (member < 0) return kSoundNoEffectFile;
    const uint16_t rc = m->Load(id, kSoundRoleSe, member, 0, 0);
    if (rc != kSoundOk) return rc;
    return AVG_PlaySEBuffer(*id, uint8_t(SND_Clamp255(loudness)), loop);
}

void AVG_PlaySE(int32_t number, int32_t volume) {
    if (!SysConfig.se) return;
    int32_t* slot = nullptr;
    // Takes the first free entry. AVG_UpdateVoiceAndSE puts -1 back once the sound has stopped.
    for (int32_t& id : g_seIdSlots) {
        if (id == -1) {
            slot = &id;
            break;
        }
    }
    if (!slot) return; // all busy: the effect is dropped
    char name[64];
    std::snprintf(name, sizeof name, "se_%04d.wav", number);
    SND_BufCopy("se", name);
    // A volume of 200 with se_vol 128 plays at 100. If the archive sound cannot be started, the
    // loose file is tried through the system player, which receives no loudness.
    if (AVG_StartSE(slot, number, SND_Clamp255(int64_t(volume) * SysConfig.se_vol / 256), 0) != kSoundOk) {
        std::snprintf(name, sizeof name, "se\\SE_%04d.wav", number);
        SND_PlaySystemSound(name, false);
    }
}

// Returns the sound id, which the caller then has to free, or -1 when effects are off or nothing
// was loaded. A nonzero raw uses the volume as it is, without the se_vol scaling.
int32_t AVG_PlaySEStream(int32_t number, int32_t loop, int32_t volume, int32_t raw) {
    if (!SysConfig.se) return -1;
    char name[64];
    std::snprintf(name, sizeof name, "se_%04d.wav", number);
    SND_BufCopy("se", name);
    const int32_t loud = raw ? SND_Clamp255(volume) : SND_Clamp255(int64_t(volume) * SysConfig.se_vol / 256);
    int32_t id = -1;
    AVG_StartSE(&id, number, loud, loop);
    if (id == -1 && ManagerReady())
        DBG_Warning(APP_GetMessageOwner(), "SEファイルが見つかりません[%04d].wav", number);
    return id;
}

int32_t AVG_PlayEventSE(int32_t number, int32_t loop, int32_t volume) {
    return SysConfig.se ? AVG_PlaySEStream(number, loop, volume, 0) : -1;
}

void AVG_PlaySE2(int32_t slot, int32_t number, int32_t fade, int32_t loop, int32_t volume) {
    if (!ValidSeSlot(slot)) return;
    SoundStruct& s = g_soundStructs[slot];
    if (s.inUse) {
        DBG_Print("サウンド構造体が使用中です。AVG_PlaySE2[%d]\n", slot);
        AVG_FreeSound(s.id);
    }
    ClearSeSlot(s);
    s.inUse = 1;
    s.number = number;
    if (SysConfig.se) {
        // With a fade the sound starts silent and AVG_UpdateVoiceAndSE raises it. Without one it
        // starts at full volume, and the length of 0 makes the next update set volume to target.
        s.id = AVG_PlaySEStream(number, loop, fade != 0 ? 0 : volume, 0);
        if (s.id == -1) {
            ClearSeSlot(s);
            return;
        }
        s.start = 0;
    } else {
        // With effects off the slot is registered without a sound. The next update keeps it if it
        // loops, so it can start when effects return, and clears it otherwise.
        s.id = -1;
        fade = 0;
        s.start = volume;
    }
    s.counter = 0;
    s.length = fade;
    s.loop = loop;
    s.target = volume;
    s.volume = 0;
}

void AVG_StopSE2(int32_t slot, int32_t length) {
    if (!ValidSeSlot(slot)) return;
    SoundStruct& s = g_soundStructs[slot];
    if (!s.inUse) return;
    if (length <= 0) {
        FreeSeSlot(s);
        return;
    }
    // The slot stays in use during the fade; AVG_UpdateVoiceAndSE frees it when the last step is
    // done.
    s.stopAfterFade = 1;
    AVG_SetVolumeSE2(slot, 0, length);
}

void AVG_SetVolumeSE2(int32_t slot, int32_t volume, int32_t length) {
    if (!ValidSeSlot(slot)) return;
    SoundStruct& s = g_soundStructs[slot];
    if (!s.inUse) return;
    s.counter = 0;
    s.length = length;
    // Starting from the current volume avoids a jump when a fade is still running.
    s.start = s.volume;
    s.target = std::clamp(volume, 0, 255);
}

// Returns 1 while the script should keep waiting. Looping effects return 0 because they would not
// end by themselves. The wait ends when the per-frame update finds the sound stopped and clears
// the slot, or when skipping stops it here.
int32_t AVG_WaitSE2(int32_t slot) {
    if (!ValidSeSlot(slot)) return 0;
    const SoundStruct& s = g_soundStructs[slot];
    if (!SysConfig.se || !s.inUse || s.id == -1 || s.loop) return 0;
    if (SND_Hooks().isSkipping()) {
        AVG_StopSE2(slot, 0);
        return 0;
    }
    return 1;
}

int32_t AVG_IsSE2FadeDone(int32_t slot) {
    if (!ValidSeSlot(slot)) return 1;
    const SoundStruct& s = g_soundStructs[slot];
    // AVG_PlaySE2 leaves volume at 0 until the next update, so a new effect with a target above 0
    // reports 0 at first, even without a fade.
    return s.volume == s.target ? 1 : 0;
}

void AVG_StopAllSE2(int32_t length) {
    for (int32_t i = 0; i < kSoundStructCount; ++i) AVG_StopSE2(i, length);
}

void AVG_ResetSE2() {
    // Sounds are freed before the slots are wiped, since wiping first would lose their ids.
    for (int32_t i = 0; i < kSoundStructCount; ++i) AVG_StopSE2(i, 0);
    for (SoundStruct& s : g_soundStructs) ClearSeSlot(s);
}

void AVG_SetSeEnable(int32_t on) {
    if (on == SysConfig.se) return;
    // Stored before the loop because AVG_PlaySEStream returns -1 while effects are off.
    SysConfig.se = on;
    for (int32_t i = 0; i < kSoundStructCount; ++i) {
        SoundStruct& s = g_soundStructs[i];
        if (!s.inUse) continue;
        if (on) {
            // Looping effects resume at the volume their slot has reached. If one cannot start,
            // its id stays -1 and the next update clears the slot.
            if (s.loop) s.id = AVG_PlaySEStream(s.number, s.loop, s.volume, 0);
        } else if (s.loop) {
            AVG_FreeSound(s.id);
            // The slot stays in use with id -1, which the per-frame update recognises as waiting.
            // One-shot effects are dropped instead.
            s.id = -1;
        } else {
            AVG_StopSE2(i, 0);
        }
    }
}

void AVG_ApplySeVolume(int32_t seVol) {
    SoundManager* m = SND_Manager();
    if (!m) return;
    for (const SoundStruct& s : g_soundStructs)
        if (s.inUse && s.id != -1) m->SetVolume(s.id, BgmLoudness(s.volume, seVol), 1);
}

// ---- per frame ----

void AVG_UpdateVoiceAndSE() {
    SND_UpdateVoices();
    SoundManager* m = SND_Manager();
    for (int32_t& id : g_seIdSlots) {
        // Without a manager the ids are cleared too, so the entries become free again.
        if (id != -1 && (!m || m->GetState(id) == kSoundStopped)) {
            AVG_FreeSound(id);
            id = -1;
        }
    }
    for (SoundStruct& s : g_soundStructs) {
        if (!s.inUse) continue;
        // A looping effect registered while "se" is off waits for "se" to come back.
        const bool waiting = s.id == -1 && s.loop && !SysConfig.se;
        // A waiting slot passes this test and goes on with its fade, so its volume is right when
        // the sound returns. Any slot that gets past here with an id has a manager, which the
        // unchecked SetVolume call below relies on.
        if (!waiting && (s.id == -1 || !m || m->GetState(s.id) == kSoundStopped)) {
            FreeSeSlot(s);
            continue;
        }
        const int32_t n = AVG_Frames30Skip(s.length);
        if (n > 0 && s.counter < n) {
            s.volume = FadeStep(n, s.counter, s.start, s.target);
            s.counter++;
        } else {
            // The fade has taken all its steps; holding the counter there keeps it ended (the length
            // counts 30-per-second frames, the steps are frames at the running rate).
            s.counter = n;
            s.volume = s.target;
            if (s.stopAfterFade) {
                FreeSeSlot(s);
                continue;
            }
        }
        if (s.id != -1) m->SetVolume(s.id, BgmLoudness(s.volume, SysConfig.se_vol), 1);
    }
}

void AVG_UpdateSound() {
    SoundManager* m = SND_Manager();
    if (m && m->HasPending()) m->StartPending();
    AVG_UpdateVoiceAndSE();
    for (BgmSlot& b : g_bgmSlots) {
        const int32_t n = AVG_Frames30(b.length);
        // Tested before the general fade steps, which would otherwise end a fade-out as steady at
        // volume 0 and keep the sound loaded. With n = 30, thirty updates lower the volume and the
        // next one frees the slot.
        if (b.state == AVG_BGM_FADING_OUT && b.counter >= n) {
            if (b.id != -1 && m) m->Free(b.id);
            b.number = -1;
            b.loop = 0;
            b.state = AVG_BGM_IDLE;
            b.id = -1;
        } else if (b.state == AVG_BGM_FADING_IN || b.state == AVG_BGM_FADING_OUT ||
                   b.state == AVG_BGM_CHANGING_VOLUME) {
            // A length that converts to 0 frames jumps straight to the target, which also keeps
            // FadeStep from dividing by 0.
            if (n == 0) {
                b.volume = b.target;
                b.state = AVG_BGM_STEADY;
            } else if (b.counter < n) {
                b.volume = FadeStep(n, b.counter, b.start, b.target);
                b.counter++;
            } else {
                b.volume = b.target;
                b.state = AVG_BGM_STEADY;
            }
        }
        if (b.state == AVG_BGM_IDLE) continue;
        const int32_t loud = BgmLoudness(b.volume, SysConfig.bgm_vol);
        if (b.muted)
            DBG_Print(" bgm %d\n", loud);
        else if (b.id != -1 && m)
            m->SetVolume(b.id, loud, 0);
    }
}
