// kvbuild OUT.vol: makes the presentation's volume from scratch.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kvbuild.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    const bool help = argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"));
    std::fprintf(help ? stdout : stderr,
                 "usage: kvbuild OUT.vol\n"
                 "Makes the volume the presentation plays from: the video driver, palettes and tables.\n");
    return help ? 0 : 2;
  }
  std::string error, output;
  const bool built = tools::build_volume(argv[1], error, output);
  if (!output.empty()) std::fputs(output.c_str(), stderr);
  if (!built) {
    std::fprintf(stderr, "kvbuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
