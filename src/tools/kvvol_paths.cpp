/*
 * Brings typed paths to one rooted backslash form, which the splitting and joining helpers rely
 * on, and turns it back into escaped slashes for display.
 */
#include "tools/kvvol_paths.h"

#include <algorithm>

namespace tools {

std::string volume_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
  return path;
}

std::string shown(const std::string& path) {
  std::string s = volume_path(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return printable(s);
}

// Needs a rooted path: "\a\b" gives "\a", while "\a" is cut at 0 and gives the root instead of an
// empty string.
std::string parent_of(const std::string& vpath) {
  const size_t cut = vpath.find_last_of('\\');
  return cut == 0 ? "\\" : vpath.substr(0, cut);
}

std::string base_of(const std::string& vpath) { return vpath.substr(vpath.find_last_of('\\') + 1); }

std::string join(const std::string& dir, const std::string& name) {
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

std::string path_problem(const std::string& vpath) {
  for (size_t start = 1; start <= vpath.size();) {
    // After the last name find gives npos; min makes that the path's end, so the loop stops.
    const size_t end = std::min(vpath.find('\\', start), vpath.size());
    const std::string_view name = std::string_view(vpath).substr(start, end - start);
    if (name == "." || name == "..") return "\".\" and \"..\" are not names in a volume";
    start = end + 1;
  }
  return "";
}

}  // namespace tools
