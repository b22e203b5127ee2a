#include "engine/shell/app.h"

int main(int argc, char** argv) {
    APP_SetUpProcessSignals();
    return WinMain(argc, argv);
}
