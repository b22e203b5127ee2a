// The playing character: the factory that makes the task of a character.
#pragma once

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"

// Puts the task of character `index` (0..9) into `handle`, owned by it; any other index empties the handle.
// A preview character plays its shots by itself instead of reading the input.
void CreatePlayerCharacter(CSharedHandle<CTask>& handle, int index, bool preview);
