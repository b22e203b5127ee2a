// OrrisenR: the engine with the later edition selected.
#include "engine/edition/edition.h"
#include "engine/shell/app.h"
#include "engine/shell/services/trace.h"

int main(int argc, char** argv) {
    APP_TraceStartupFromEnvironment();
    APP_Trace("main");
    APP_SetUpProcessSignals();
    EDN_SelectLaterEdition();
    return WinMain(argc, argv);
}
