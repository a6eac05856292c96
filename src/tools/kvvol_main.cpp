#include <iostream>

#include "tools/kvvol.h"

int main(int argc, char** argv) { return tools::kvvol_main(argc, argv, std::cout, std::cerr); }
