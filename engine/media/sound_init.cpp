// Sound start-up and shutdown, the game-level tables and the hooks into the message window.
#include "engine/media/sound.h"
#include "engine/media/sound_hooks.h"
#include "engine/media/sound_manager.h"
#include "engine/shell/datafiles/pak.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"

VoiceChannel g_voiceChannels[kVoiceChannelCount];
BgmSlot g_bgmSlots[kBgmSlotCount];
SoundStruct g_soundStructs[kSoundStructCount];
int32_t g_seIdSlots[kSeIdSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t g_currentBgmSlot = 0;
int32_t g_currentBgm = -1;
int32_t g_currentBgmVolume = 255;
int32_t g_currentBgmLoop = 1;
int16_t g_voiceCharVolume[kVoiceCharCount] = {};
int16_t g_voiceScriptVolume = 256;
int32_t g_voiceScriptNumber = -1;
int32_t g_voiceScriptSuffix = -1;
const int32_t kHeardBgmTable[kHeardBgmCount] = {0,  10, 29, 11, 12, 13, 14, 30, 27, 1,  2,  4,  3,  5,
                                                6,  8,  7,  9,  18, 37, 38, 41, 42, 39, 40, 15, 16, 17,
                                                19, 20, 22, 32, 21, 23, 26, 31, 25, 24, 28, 50};

namespace {

// Owned here, while the sound manager and its streams keep plain pointers to it. The manager
// therefore has to be deleted before the archive.
PakArchive* g_archive = nullptr;

int32_t NotSkipping() {
    return 0;
}
void NoBacklogVoice(int32_t, int32_t, int32_t, int32_t) {}
int32_t NotDefaultName() {
    return 0;
}
void NoSoundLog(const char*) {}
const char* NoScriptName() {
    return "";
}

SoundHooks g_engineHooks = {&NotSkipping, &NoBacklogVoice, &NotDefaultName, &NoSoundLog, &NoScriptName};
// The copy callers see and may change through SND_Hooks. g_engineHooks keeps the connected set, so
// a test can replace a single hook in place and SND_ResetHooks can undo that.
SoundHooks g_hooks = g_engineHooks;

// The music and effect tables as at program start.
void ResetTables() {
    for (BgmSlot& b : g_bgmSlots) b = BgmSlot();
    for (SoundStruct& s : g_soundStructs) s = SoundStruct();
    for (int32_t& id : g_seIdSlots) id = -1;
    g_currentBgmSlot = 0;
    g_currentBgm = -1;
    g_currentBgmVolume = 255;
    g_currentBgmLoop = 1;
}

} // namespace

SoundHooks& SND_Hooks() {
    return g_hooks;
}

void SND_ConnectHooks(const SoundHooks& hooks) {
    g_engineHooks = hooks;
    g_hooks = hooks;
}

void SND_ResetHooks() {
    g_hooks = g_engineHooks;
}

void SND_ResetSoundForTests() {
    // The manager goes first because its streams close their archive streams as they are
    // destroyed. Deleting it also clears the pointer that SND_Manager returns.
    delete SND_Manager();
    delete g_archive;
    g_archive = nullptr;
    for (VoiceChannel& v : g_voiceChannels) v = VoiceChannel();
    ResetTables();
    // Zero is what the table holds at program start; AVG_InitSound raises the entries to 256.
    for (int16_t& v : g_voiceCharVolume) v = 0;
    g_voiceScriptVolume = 256;
    g_voiceScriptNumber = -1;
    g_voiceScriptSuffix = -1;
    SND_ResetHooks();
}

PakArchive* SND_Archive() {
    return g_archive;
}

void AVG_ResetVoiceScriptId() {
    g_voiceScriptNumber = -1;
    g_voiceScriptSuffix = -1;
}

// Can be called again in the same process: the old manager and archive are deleted, in that order,
// before new ones are made. The voice tables are set here and not in ResetTables, because their
// values after start-up differ from those at program start.
void AVG_InitSound() {
    APP_Trace("AVG_InitSound");
    // The tables start as at program start (a restart in the same process finds them so too).
    ResetTables();
    AVG_ResetVoiceScriptId();
    delete SND_Manager();
    delete g_archive;
    g_archive = new PakArchive();
    // Each role keeps the volume its archive opened as; a missing archive leaves its role empty.
    int32_t roles[kSoundRoleCount];
    roles[kSoundRoleBgm] = g_archive->Open("bgm", -1);
    roles[kSoundRoleVoice] = g_archive->Open("voice", -1);
    roles[kSoundRoleSe] = g_archive->Open("se", -1);
    // The pointer is not kept here: the constructor registers the object itself, and SND_Manager
    // hands it out from then on.
    new SoundManager(g_archive, roles, false);
    for (VoiceChannel& v : g_voiceChannels) v = VoiceChannel();
    for (int16_t& v : g_voiceCharVolume) v = 256;
    g_voiceScriptVolume = 256;
    SYS_SetVoiceIdResetHook(&AVG_ResetVoiceScriptId);
}

void AVG_ReleaseSound() {
    APP_Trace("AVG_ReleaseSound");
    // With the manager gone, no stream thread can still be reading from the archive deleted next.
    delete SND_Manager();
    delete g_archive;
    g_archive = nullptr;
}
