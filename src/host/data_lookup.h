// Where kvdemo finds "kvdemo.vol" when no --dir names the C: drive: the
// current directory when it holds the volume, else the installed data
// directory, looked for beside the executable (so a prefix that was moved
// still works), then in the XDG base directories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

inline constexpr char VOLUME_FILE[] = "kvdemo.vol";

// What the lookup depends on, taken from the process by data_search_here().
struct DataSearch {
  std::filesystem::path current;     // the current directory
  std::filesystem::path executable;  // the running program, links resolved; empty if unknown
  std::string data_home;             // XDG_DATA_HOME, "" when unset
  std::string home;                  // HOME, "" when unset
  std::string data_dirs;             // XDG_DATA_DIRS, "" when unset
};

DataSearch data_search_here();

// The directories that may hold the installed volume, in the order tried.
std::vector<std::filesystem::path> installed_data_dirs(const DataSearch& search);

// Whether the program would find its volume on a C: drive of dir.
bool holds_volume(const std::filesystem::path& dir);

// The C: drive: the current directory when it holds the volume, else the
// first installed data directory that does, else the current directory
// (where the program reports the missing volume as it always did).
std::filesystem::path find_c_drive(const DataSearch& search);

}  // namespace host
