// Data files by folder and name ("grp", "fon", "mov", "sdt"): loose files, then members of the resource
// archives. FIL_LoadData walks a chain of lookup steps; an edition inserts its own step after the loose
// file. Names come from scripts and data: one that would leave the game folder (absolute, a drive letter,
// "..") is treated as missing.
//
// Also the edition's text set: the texts that an edition shows differently from the base program.
#pragma once

#include "engine/shell/datafiles/fil.h"

namespace plat {
class ReadOnlyFile;
}

// One place to look: the size found (a new buffer in out), or 0 to go on with the next step.
using FilLookupStep = int (*)(const char* dir, const char* name, FilBuffer& out);

// Loads a data file whole. dir none: the name itself. Otherwise the steps in order: the loose file
// "dir\name", any edition steps, "nolpa.pak", "dir.pak", "pak\dir.pak"; the first non-zero size wins.
// When nothing is found a warning box names the file (once per text until that file loads again; repeats
// go to the debug output) and 0 is returned.
int FIL_LoadData(const char* dir, const char* name, FilBuffer& out);

// Non-zero when the data file can be found: dir none: the name can be opened; otherwise "dir.pak",
// "pak\dir.pak", "nolpa.pak" (1 + the member's index) and then the loose file (1). The edition's steps are
// not consulted.
int FIL_DataExists(const char* dir, const char* name);

// The standard steps, usable by an edition's own chain.
int FIL_LookupLoose(const char* dir, const char* name, FilBuffer& out);
int FIL_LookupBaseArchive(const char* dir, const char* name, FilBuffer& out);   // "nolpa.pak"
int FIL_LookupDirArchive(const char* dir, const char* name, FilBuffer& out);    // "dir.pak"
int FIL_LookupPakDirArchive(const char* dir, const char* name, FilBuffer& out); // "pak\dir.pak"

// Opens a confined name for reading, as the archive look-ups do; false when it cannot be opened.
bool FIL_OpenConfined(plat::ReadOnlyFile& file, const char* name);

// For the fuzz harness, whose inputs look the same missing names up every frame: while kept, whether a
// confined name can be opened (loose files and archives) is asked of the disk once and remembered until
// this process changes a file, a folder or the current folder, or until FIL_ForgetLookupsForTests. Changes
// made from outside are not seen, so the harness forgets before every input.
void FIL_KeepLookupsForTests(bool keep);
void FIL_ForgetLookupsForTests();

// Inserts an edition step after the loose file (after steps inserted earlier).
void FIL_InsertLookupStep(FilLookupStep step);
// Back to the base program's chain.
void FIL_ResetLookupSteps();
// The base program's chain and texts, nothing remembered by the look-ups (a harness's keep switch stays).
SYS_TEST_RESET(SYS_RESET_DATAFILES + 1, FIL_ResetDataLookupForTests);

// ---- the edition's texts ----------------------------------------------------------------------------

enum EdnTextId : int {
    EDN_LOAD_FAILED_NAME = 0, // "ファイルが開けません[%s]": a file without folder not found
    EDN_LOAD_FAILED_DIR_NAME, // "ファイルが開けません[%s,%s]": folder and name not found
    EDN_SDT_NOT_SCRIPT, // "スクリプトファイルではありません。": a compiled script with a wrong header
    EDN_SDT_MISSING, // "スクリプトファイルがありません[%s\\%s]": folder and script name not found
    EDN_LNG_BAD_OPCODE, // "イベントスクリプトの命令コードとして不適です[%d]": no instruction at pc
    EDN_LNG_BAD_ARG_TYPE, // "引数タイプが不適です[%d]": a signature type code the decoder cannot take
    EDN_TEXT_COUNT
};

// The text in force: the edition's when it gives one, else the base program's.
const char* EDN_Text(EdnTextId id);
// Installs an edition's texts (EDN_TEXT_COUNT entries, nullptr where the base text holds); nullptr
// restores the base program's texts. The table must outlive its use.
void EDN_SetTexts(const char* const* table);
