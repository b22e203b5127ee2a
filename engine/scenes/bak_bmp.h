// SetBmp slots (32 script-placed pictures, graphics 523-554) and the four AVI layers.
#pragma once

#include <cstdint>

void BAK_SetBmp(int32_t slot, int32_t format, const char* name, int32_t layer, int32_t key, int32_t toneKind,
                const char* toneName, int32_t level, int32_t grey, const char* folder);
void BAK_SetBmpAnime(int32_t slot, int32_t format, const char* name, int32_t loops, int32_t layer,
                     int32_t key);
void BAK_ResetBmp(int32_t slot);
int32_t BAK_IsBmpAnimeDone(int32_t slot);
void BAK_SetBmpDisp(int32_t slot, int32_t on);
void BAK_SetBmpLayer(int32_t slot, int32_t layer);
void BAK_SetBmpParam(int32_t slot, int32_t modeWord);
void BAK_SetBmpRevParam(int32_t slot, int32_t flags);
void BAK_SetBmpBright(int32_t slot, int32_t r, int32_t g, int32_t b);
void BAK_SetBmpMove(int32_t slot, int32_t x, int32_t y);
void BAK_SetBmpPos(int32_t slot, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h);
void BAK_SetBmpZoom(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h);
void BAK_SetBmpZoom2(int32_t slot, int32_t cx, int32_t cy, int32_t zoom);
// record: a saved slot record as stored in the snapshot.
void BAK_RestoreBmpSlot(int32_t slot, const uint8_t* record);
void BAK_SetAvi(int32_t channel, int32_t slot, int32_t width, int32_t height, const char* name);
void BAK_ResetAvi(int32_t channel);
int32_t BAK_IsAviDone(int32_t channel);
