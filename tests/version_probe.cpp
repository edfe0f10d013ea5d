// Prints its own version text in brackets; this executable is built without a version block.
#include <cstdio>

#include "ModuleVersion.h"

int main() {
    std::printf("[%s]\n", ModuleVersion::ModuleVersionText().c_str());
    return 0;
}
