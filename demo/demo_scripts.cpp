#include "demo/demo.h"

bool DEMO_WriteScripts(const std::string&) {
    return true;
}
