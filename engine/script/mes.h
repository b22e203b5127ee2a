// Message window state the shell, the sound players and the script commands read.
#pragma once

#include <cstdint>

// 1 while message skipping is in force, else 0.
int32_t MES_IsSkipping();
// Posts the voice of the line being shown (script number, line, character index, variant rule), so the
// backlog entry made for the line can replay it.
void MES_SetBacklogVoice(int32_t script, int32_t line, int32_t character, int32_t variant);

// 1 while the hero bears the default name (set by the name entry and by a loaded save).
extern int32_t DefaultNameFlag;
