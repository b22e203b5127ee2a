// The playing character: the factory that makes the task of a character.
#pragma once

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"

// The task of character 0..9, owned by the handle.
CSharedHandle<CTask> CreatePlayerCharacter(int character);
