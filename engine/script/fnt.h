// Bitmap fonts as the shell drives them.
#pragma once

// Folder and archive base name the fonts are read from.
void FNT_SetFontArchive(const char* folder);
// Frees every loaded font.
void FNT_Term();
// Frees all eight font slots.
void FNT_ReleaseAll();
