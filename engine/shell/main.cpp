#include "engine/shell/app.h"
#include "engine/shell/services/trace.h"
#include "platform/system/env.h"

int main(int argc, char** argv) {
    APP_TraceStartupFromEnvironment();
    APP_Trace("main");
    plat::SkipFutileSessionBusLaunch(); // before the window system and the sound look for a bus
    APP_SetUpProcessSignals();
    return WinMain(argc, argv);
}
