// Placeholder bodies until the SetBmp slots and AVI layers land: each does nothing and answers as an idle module does.
#include "engine/display/dsp.h"
#include "engine/display/dsp_sprite_stub.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"

// ---- SetBmp slots and AVI layers ----
void BAK_SetBmp(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, const char*, int32_t, int32_t,
                const char*) {}
void BAK_SetBmpAnime(int32_t, int32_t, const char*, int32_t, int32_t, int32_t) {}
void BAK_ResetBmp(int32_t) {}
int32_t BAK_IsBmpAnimeDone(int32_t) {
    return 1;
}
void BAK_SetBmpDisp(int32_t, int32_t) {}
void BAK_SetBmpLayer(int32_t, int32_t) {}
void BAK_SetBmpParam(int32_t, int32_t) {}
void BAK_SetBmpRevParam(int32_t, int32_t) {}
void BAK_SetBmpBright(int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetBmpMove(int32_t, int32_t, int32_t) {}
void BAK_SetBmpPos(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetBmpZoom(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetBmpZoom2(int32_t, int32_t, int32_t, int32_t) {}
void BAK_RestoreBmpSlot(int32_t, const uint8_t*) {}
void BAK_SetAvi(int32_t, int32_t, int32_t, int32_t, const char*) {}
void BAK_ResetAvi(int32_t) {}
int32_t BAK_IsAviDone(int32_t) {
    return 1;
}

