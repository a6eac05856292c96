#include "tools/kvvol_binding.h"

#include <algorithm>
#include <optional>

namespace tools {

namespace fs = std::filesystem;

fs::path host_absolute(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

namespace {

// The deepest directory that holds `dir` and `root`.
fs::path common_directory(const fs::path& root, const fs::path& dir) {
  fs::path common;
  auto a = root.begin(), b = dir.begin();
  for (; a != root.end() && b != dir.end() && *a == *b; ++a, ++b) common /= *a;
  return common;
}

}  // namespace

HostBinding::HostBinding(const std::vector<fs::path>& files,
                         const std::vector<fs::path>& resolved) {
  std::optional<fs::path> root;
  const auto hold = [&](const fs::path& dir) {
    // Files of one directory come in runs: the common part is taken once per run.
    if (!root) root = dir;
    else if (*root != dir) root = common_directory(*root, dir);
  };
  fs::path last_dir;
  for (const fs::path& f : resolved) {
    if (f.parent_path() == last_dir) continue;
    last_dir = f.parent_path();
    hold(last_dir);
  }
  for (const fs::path& f : files) hold(host_absolute(f).parent_path());
  root_ = root ? *root : host_absolute(".");
}

std::string HostBinding::dos_path(const fs::path& file) const {
  return dos_path_resolved(host_absolute(file));
}

std::string HostBinding::dos_path_resolved(const fs::path& real) const {
  // A file below the root by its name's text alone, when no component is
  // empty or starts with a dot (the common case).
  const std::string& root = root_.native();
  const std::string& path = real.native();
  const size_t skip = root.size() + (root.back() == '/' ? 0 : 1);
  if (path.size() > skip && path.compare(0, root.size(), root) == 0 && path[skip - 1] == '/' &&
      path.find("//", skip) == std::string::npos &&
      path.find("/.", skip - 1) == std::string::npos) {
    std::string out = path.substr(skip);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }
  std::string out;
  for (const fs::path& part : real.lexically_relative(root_)) {
    if (!out.empty()) out += '\\';
    out += part.string();
  }
  return out;
}

}  // namespace tools
