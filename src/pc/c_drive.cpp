/*
 * Turns a DOS path into a host path in two passes. The first works on text alone: it strips the
 * drive, splits the components and folds away dots. The second walks down from the root directory,
 * matching one component at a time against real entries and checking that each one still lies
 * inside the root. The first failure ends the walk with a DOS error code.
 */
#include "pc/c_drive.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace pc {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The part before the first dot decides, in any case: "nul.txt" is the device NUL.
bool is_device_name(std::string_view component) {
  std::string base = upper(component.substr(0, component.find('.')));
  static const std::array<std::string_view, 16> devices = {
      "CON", "NUL", "AUX", "PRN", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
      "LPT1", "LPT2", "LPT3", "LPT4", "COM5", "COM6", "CONIN$"};
  return std::find(devices.begin(), devices.end(), base) != devices.end();
}

bool valid_component(std::string_view c) {
  for (unsigned char ch : c)
    if (ch < 0x20 || std::string_view("\"*?<>|:").find(char(ch)) != std::string_view::npos) return false;
  return true;
}

// Comparing whole components rather than characters keeps /a/bc from counting as inside /a/b.
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

}  // namespace

CDrive::CDrive(fs::path root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
}

ResolvedPath CDrive::resolve(std::string_view dos) const {
  ResolvedPath out;
  if (dos.size() >= 2 && dos[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(dos[0])) != 'C') {
      out.error = DOS_PATH_NOT_FOUND;
      return out;
    }
    dos.remove_prefix(2);
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // For "\DIR\new.txt" (12 characters) the pieces are an empty one, "DIR" and "new.txt"; i then
  // becomes 13 and the loop ends. Empty pieces are dropped, so doubled or trailing separators do
  // no harm.
  while (i <= dos.size()) {
    size_t j = dos.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = dos.size();
    std::string_view c = dos.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (parts.empty()) {
        out.error = DOS_PATH_NOT_FOUND;  // above the root of the drive
        return out;
      }
      // The parent is removed before any lookup, so "X\..\F" resolves to F even if X does not
      // exist.
      parts.pop_back();
      continue;
    }
    if (!valid_component(c)) {
      out.error = DOS_PATH_NOT_FOUND;
      return out;
    }
    parts.emplace_back(c);
  }
  if (parts.empty()) {
    out.error = DOS_ACCESS_DENIED;  // the root itself is no file
    return out;
  }
  if (is_device_name(parts.back())) {
    out.error = DOS_ACCESS_DENIED;
    return out;
  }
  fs::path host = root_;
  for (size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    const std::string want = upper(parts[k]);
    std::error_code ec;
    fs::path match;
    // An exact match wins over a match that differs in case; among those, the first by name.
    std::vector<fs::path> candidates;
    // A directory that cannot be listed sets ec and ends the loop, which leaves the component
    // unmatched unless a candidate was already found.
    for (auto it = fs::directory_iterator(host, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name == parts[k]) {
        match = it->path();
        break;
      }
      if (upper(name) == want) candidates.push_back(it->path());
    }
    // Directory order is unspecified; taking the smallest path makes the choice repeatable.
    if (match.empty() && !candidates.empty()) match = *std::min_element(candidates.begin(), candidates.end());
    if (match.empty()) {
      if (!last) {
        out.error = DOS_PATH_NOT_FOUND;
        return out;
      }
      // A missing last component is no error: the caller gets the place for a new file, spelled as
      // given.
      out.host = host / parts[k];
      out.exists = false;
      return out;
    }
    // A link may point anywhere: follow it only while it stays on the drive.
    const fs::path real = fs::weakly_canonical(match, ec);
    if (ec || !inside(root_, real)) {
      out.error = DOS_ACCESS_DENIED;
      return out;
    }
    if (!last && !fs::is_directory(real, ec)) {
      out.error = DOS_PATH_NOT_FOUND;
      return out;
    }
    // The walk continues from the link's target, so later components are looked up in the real
    // directory.
    host = real;
  }
  out.host = host;
  out.exists = true;
  return out;
}

}  // namespace pc
