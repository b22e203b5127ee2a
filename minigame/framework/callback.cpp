/*
 * Supplies the refusing default for giving a callback its target, and wraps plain functions in
 * handles.
 */
#include "minigame/framework/callback.h"

void function_callback::Bind(void*) {
    throw CRuntimeException("メンバ関数へのfunction_callbackに対してbindを行なった");
}

CSharedHandle<function_callback> MakeFunctionCallback(void (*function)()) {
    return CSharedHandle<function_callback>(new CFunctionCallback(function), true);
}
