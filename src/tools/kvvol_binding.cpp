/*
 * Reduces the parent directories of the named files to the deepest one they share, then spells
 * each file relative to it with backslashes. Both steps go through host_absolute, so relative and
 * linked spellings compare alike.
 */
#include "tools/kvvol_binding.h"

namespace tools {

namespace fs = std::filesystem;

fs::path host_absolute(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

HostBinding::HostBinding(const std::vector<fs::path>& files) {
  bool first = true;
  for (const fs::path& f : files) {
    const fs::path dir = host_absolute(f).parent_path();
    if (first) {
      root_ = dir;
      first = false;
      continue;
    }
    fs::path common;
    auto a = root_.begin(), b = dir.begin();
    // Whole components are compared, not characters, so /a/bc and /a/bd share /a.
    for (; a != root_.end() && b != dir.end() && *a == *b; ++a, ++b) common /= *a;
    root_ = common;
  }
  if (first) root_ = host_absolute(".");
}

std::string HostBinding::dos_path(const fs::path& file) const {
  std::string out;
  for (const fs::path& part : host_absolute(file).lexically_relative(root_)) {
    if (!out.empty()) out += '\\';
    out += part.string();
  }
  return out;
}

}  // namespace tools
