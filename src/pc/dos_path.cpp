#include "pc/dos_path.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pc/dos_name.h"

namespace pc {

namespace {

bool is_device_name(std::string_view component) {
  const std::string base = dos_upper(component.substr(0, component.find('.')));
  static const std::array<std::string_view, 16> devices = {
      "CON",  "NUL",  "AUX",  "PRN",  "CLOCK$", "COM1", "COM2", "COM3",
      "COM4", "LPT1", "LPT2", "LPT3", "LPT4",   "COM5", "COM6", "CONIN$"};
  return std::find(devices.begin(), devices.end(), base) != devices.end();
}

bool valid_component(std::string_view c) {
  for (unsigned char ch : c)
    if (ch < 0x20 || std::string_view("\"*?<>|:").find(char(ch)) != std::string_view::npos)
      return false;
  return true;
}

// The drive letter, if any, must be C; what follows it is the path.
bool strip_drive(std::string_view& dos) {
  if (dos.size() < 2 || dos[1] != ':') return true;
  if (std::toupper(static_cast<unsigned char>(dos[0])) != 'C') return false;
  dos.remove_prefix(2);
  return true;
}

}  // namespace

DosPathComponents split_dos_path(std::string_view dos) {
  DosPathComponents out;
  if (!strip_drive(dos)) return {DOS_PATH_NOT_FOUND, {}};
  size_t i = 0;
  while (i <= dos.size()) {
    size_t j = dos.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = dos.size();
    const std::string_view c = dos.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (out.names.empty()) return {DOS_PATH_NOT_FOUND, {}};  // above the root of the drive
      out.names.pop_back();
      continue;
    }
    if (!valid_component(c)) return {DOS_PATH_NOT_FOUND, {}};
    out.names.emplace_back(c);
  }
  // The root itself is no file, and a device is no file of the drive.
  if (out.names.empty() || is_device_name(out.names.back())) return {DOS_ACCESS_DENIED, {}};
  return out;
}

}  // namespace pc
