// The script floor's tests run with the floors beneath connected to the script machine and the message
// window, as the program connects them at start-up.
#include "engine/script/main_script.h"

namespace {
const bool connected = (LNG_ConnectLowerFloors(), true);
} // namespace
