// kvbuild OUT.vol: makes the presentation's volume from scratch.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/kvbuild.h"

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

namespace {

int refuse(const std::string& problem) {
  std::fprintf(stderr, "kvbuild: %s (see kvbuild --help)\n", problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs("usage: kvbuild OUT.vol\n"
               "Makes the volume the presentation plays from: the video driver, palettes and tables.\n"
               "OUT.vol's directory must exist.\n"
               "  -h, --help  this text\n"
               "  --version   the version\n",
               stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::fputs("kvbuild " KV_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 2 && first.starts_with('-')) return refuse("unknown option '" + std::string(first) + "'");
  if (argc != 2) return refuse("expected one argument, the volume to make (OUT.vol)");
  std::string error, output;
  const bool built = tools::build_volume(argv[1], error, output);
  if (!output.empty()) std::fputs(output.c_str(), stderr);
  if (!built) {
    std::fprintf(stderr, "kvbuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
