// The program's tests run with every module connected, as WinMain connects them before anything else.
#include "engine/shell/app.h"

namespace {
const bool connected = (APP_ConnectModules(), true);
} // namespace
