#include "demo/demo.h"

bool DEMO_WriteSound(const std::string&) {
    return true;
}
