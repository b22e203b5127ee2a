#include "engine/shell/app.h"
#include "engine/shell/services/trace.h"

int main(int argc, char** argv) {
    APP_TraceStartupFromEnvironment();
    APP_Trace("main");
    APP_SetUpProcessSignals();
    return WinMain(argc, argv);
}
