// The tagged text renderer: lays a text with its markup out in a box of columns and rows, breaks lines by
// the line-start rules, applies colour, size, speed, wait, ruby and emphasis tags, counts typing steps,
// fades the newest characters in, stops at a step count or a key wait, and draws through the bitmap fonts
// or only measures.
//
// Markup: "<" letter [number] content ">" with the letters A (emphasis), C (colour), D (nothing), F (size),
// R (ruby: base "|" ruby), S (speed code 0-10), W (pause of 2n steps); "\k" key wait, "\n" and the newline
// byte a line break; a backslash before < > \ ^ | ~ draws that character; "^" a half-width space and "~" a
// comma (both rewritten in the caller's text when reached).
#pragma once

#include <cstdint>

#include "engine/display/clip.h"
#include "engine/shell/services/test_reset.h"

// Renders text (rewritten in place: "^" becomes a space, "~" a comma). target: an image of depth 16/24/32
// (null lays out only). size: low byte the base size; a nonzero second byte asks for the half-width check.
// stepLimit -1 shows all; keyWaitLimit -1 passes every key wait. alpha 0-256, or -1 for the typing fade.
// plainOut (null, or at least as long as text) receives the drawn characters and the text's own line
// breaks, unterminated. Returns the typing steps when measuring, else the height used.
int32_t TXT_RenderText(void* target, int32_t depth, int32_t x, int32_t y, int32_t columns, int32_t rows,
                       int32_t charGap, int32_t lineGap, int32_t* outX, int32_t* outY, const ClipBox* clip,
                       int32_t size, char* text, int32_t colour, int32_t stepLimit, int32_t keyWaitLimit,
                       int32_t toneR, int32_t toneG, int32_t toneB, int32_t alpha, int32_t shadow,
                       int32_t measure, char* plainOut, int32_t keepEnd);
// Renders twice, the shadow pass first and then the text itself (shadow 0), and returns the second
// result; (*outX, *outY) receive the end position.
int32_t TXT_DrawText(void* target, int32_t depth, int32_t x, int32_t y, int32_t columns, int32_t rows,
                     int32_t charGap, int32_t lineGap, int32_t* outX, int32_t* outY, const ClipBox* clip,
                     int32_t size, char* text, int32_t colour, int32_t stepLimit, int32_t keyWaitLimit,
                     int32_t toneR, int32_t toneG, int32_t toneB, int32_t alpha, int32_t shadow,
                     int32_t keepEnd);

// Typing steps of the text up to the key wait with that index (-1: the whole text).
int32_t TXT_CountChars(char* text, int32_t keyWaitLimit);
// Writes the plain text (terminated) into buffer, which holds at least as many bytes as text; returns the
// typing steps.
int32_t TXT_StripTags(char* text, char* buffer);
// Width of the widest line in half-width units.
int32_t TXT_MaxLineWidth(const char* text);
// 1 when the text ends in a key wait (possibly followed by line breaks and closing tags), else 0.
int32_t TXT_EndsWithKeyWait(const char* text);
// Reads decimal digits from text[*position] on into *value (saturating at 2^31 - 1). Afterwards *position
// stands on the last digit (one before the start when there was none), or on a ":" right after the
// digits. Returns the number of digits.
int32_t TXT_ParseNumber(const char* text, int32_t* position, int32_t* value);
// Step accumulator: speed >= 0 (tenths of a step) returns the whole steps it adds; -1 resets the
// remainder, -2 reads it.
int32_t TXT_StepSpeed(int32_t speed);

// The later edition's renderer: eight more line-start codes and no emphasis marks.
void TXT_SetLaterEdition(bool later);
// The process-wide half-width latch back to clear (tests).
void TXT_ResetHalfWidthLatchForTests();
// The renderer as the process starts it: no step remainder, the latch clear, the first edition's rules.
SYS_TEST_RESET(SYS_RESET_BLIT + 90, TXT_ResetRenderForTests);
