// Stand-in until the debug windows land: the sound-loading list is never open.
#include "engine/script/dbgwin.h"

void DBG_OpenSoundLogWindow(int32_t) {}
void DBG_SoundLog(const char*, ...) {}
