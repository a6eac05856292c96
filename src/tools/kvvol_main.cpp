/*
 * Hands the command line and standard streams to kvvol_main, and exits with what
 * finish_standard_output returns for its status.
 */
#include <iostream>

#include "pc/standard_output.h"
#include "tools/kvvol.h"

int main(int argc, char** argv) {
  const int status = tools::kvvol_main(argc, argv, std::cout, std::cerr);
  return pc::finish_standard_output("kvvol", status);
}
