// make_built_files DIR: the CTest fixture that makes the files of every
// kvbuild step once for the whole test run (see built_files.h).
#include <cstdio>
#include <string>

#include "built_files/built_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_built_files DIR\n", stderr);
    return 2;
  }
  std::string error;
  if (!kvtest::make_built_files(argv[1], error)) {
    std::fprintf(stderr, "make_built_files: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
