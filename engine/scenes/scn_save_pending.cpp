// Replaced by the save slots and the scene snapshot.
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_save.h"

// Until then nothing is saved or loaded: every slot reads as absent, and the snapshot keeps only what the
// standing characters capture.
void SCN_SaveSlot(int32_t) {}
void SCN_RequestLoad(int32_t) {}
void SCN_RunLoadSequence() {}
void SCN_BuildSaveHeader() {}
void SCN_CaptureScriptState() {}
void SCN_RestoreScriptState() {}
void SCN_CaptureGameState(SaveState& state) {
    CHR_CaptureChars(state);
}
void SCN_RestoreGameState(const SaveState&) {}
int32_t SCN_WriteSaveSlot(int32_t) {
    return 0;
}
int32_t SCN_ReadSaveSlot(int32_t) {
    return 0;
}
int32_t SCN_ReadSaveSlotTime(int32_t, uint8_t*) {
    return 0;
}
int32_t SCN_ReadSaveSlotHeader(int32_t, char*, uint8_t*, BmpSlot*, int32_t*) {
    return 0;
}
void SCN_WriteErrorSave(const char*) {}
