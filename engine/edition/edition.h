// The later edition: numbered patch archives searched before the base archives, and the texts it shows in
// Chinese. Everything else (data lookup otherwise, streams, FIL_DataExists, title, settings) is shared.
#pragma once

#include "engine/shell/datafiles/datafile.h"

// Lookup step: the member name of "nolpa9.pak" down to "nolpa1.pak", the first that holds it.
int EDN_LookupPatchArchives(const char* dir, const char* name, FilBuffer& out);

// The texts the later edition gives differently (indexed by EdnTextId; nullptr keeps the base text).
extern const char* const kLaterEditionTexts[EDN_TEXT_COUNT];

// Selects the later edition: inserts the patch step after the loose file and installs its texts.
void EDN_SelectLaterEdition();
