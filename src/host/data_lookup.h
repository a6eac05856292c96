// Where kvdemo finds "kvdemo.vol" when no --dir names the C: drive: the
// current directory when it holds the volume, else the directory of the
// running program (a build tree holds the volume beside it), else the
// installed data directory, looked for beside the executable (so a prefix
// that was moved still works), then in the XDG base directories.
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

// The directories tried after the current one, in order: the program's own,
// then those that may hold the installed volume.
std::vector<std::filesystem::path> volume_search_dirs(const DataSearch& search);

// Whether the program would find its volume on a C: drive of dir.
bool holds_volume(const std::filesystem::path& dir);

// The C: drive: the current directory when it holds the volume, else the
// first of volume_search_dirs that does, else the current directory (where
// the program reports the missing volume as it always did).
std::filesystem::path find_c_drive(const DataSearch& search);

// Why the program could not mount the volume on the C: drive dir, in the
// host's words: a directory it cannot read, no volume there, a file it may
// not read, or one that is no volume; "" when a volume is there to read.
// `searched`: dir was looked up, not named with --dir.
std::string volume_problem(const std::filesystem::path& dir, bool searched);

}  // namespace host
