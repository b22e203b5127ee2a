// OrrisenR: the engine with the later edition selected.
#include "engine/edition/edition.h"
#include "engine/shell/app.h"

int main(int argc, char** argv) {
    EDN_SelectLaterEdition();
    return WinMain(argc, argv);
}
