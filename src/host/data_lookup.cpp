/*
 * Finds the directory to use as the C drive by looking for the volume file, and puts a failure
 * into words. data_search_here reads the process's paths and environment, volume_search_dirs turns
 * them into an ordered list without touching the disk, and find_c_drive tests the current
 * directory before that list. volume_problem checks more strictly, as it also reads the file's
 * signature.
 */
#include "host/data_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/c_drive.h"
#include "storage/volume_format.h"

// The installed data directory as seen from the installed executable's
// directory ("../share/kvdemo"), set by the build from the install layout.
#ifndef KV_DATA_FROM_BIN
#define KV_DATA_FROM_BIN "../share/kvdemo"
#endif

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DEFAULT_DATA_DIRS = "/usr/local/share:/usr/share";
constexpr char DATA_SUBDIR[] = "kvdemo";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Relative entries are ignored, as the XDG base directories ask: they
// would make the lookup depend on the current directory.
void add_absolute(std::vector<fs::path>& dirs, const fs::path& base) {
  if (base.is_absolute()) dirs.push_back(base.lexically_normal() / DATA_SUBDIR);
}

}  // namespace

DataSearch data_search_here() {
  DataSearch s;
  std::error_code ec;
  s.current = fs::current_path(ec);
  // With an error code passed, a failure gives an empty path instead of throwing;
  // volume_search_dirs then skips the executable's directories.
  s.executable = fs::read_symlink("/proc/self/exe", ec);
  s.data_home = environment("XDG_DATA_HOME");
  s.home = environment("HOME");
  s.data_dirs = environment("XDG_DATA_DIRS");
  return s;
}

std::vector<fs::path> volume_search_dirs(const DataSearch& s) {
  std::vector<fs::path> dirs;
  if (s.executable.is_absolute()) {
    dirs.push_back(s.executable.parent_path());
    // With the default, /usr/bin gives /usr/share/kvdemo; the ".." is resolved in the text alone.
    dirs.push_back((s.executable.parent_path() / KV_DATA_FROM_BIN).lexically_normal());
  }
  // A relative data_home counts as unset and falls back to home.
  if (fs::path(s.data_home).is_absolute()) add_absolute(dirs, s.data_home);
  else if (!s.home.empty()) add_absolute(dirs, fs::path(s.home) / ".local/share");
  std::string_view rest = s.data_dirs.empty() ? DEFAULT_DATA_DIRS : std::string_view(s.data_dirs);
  while (true) {
    const size_t colon = rest.find(':');
    // The last entry has no colon, and substr up to npos takes all that remains. An empty entry is
    // not absolute, so it is dropped.
    add_absolute(dirs, std::string(rest.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

bool holds_volume(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  const pc::ResolvedPath volume = pc::CDrive(dir).resolve(VOLUME_FILE);
  // The contents are not read, so a damaged volume still ends the search here.
  return volume.error == 0 && volume.exists && fs::is_regular_file(volume.host, ec);
}

fs::path find_c_drive(const DataSearch& s) {
  if (holds_volume(s.current)) return s.current;
  for (const fs::path& dir : volume_search_dirs(s))
    if (holds_volume(dir)) return dir;
  // Returned even though it holds no volume.
  return s.current;
}

std::string volume_problem(const fs::path& dir, bool searched) {
  if (DIR* listing = ::opendir(dir.c_str())) {
    ::closedir(listing);
  } else {
    return "cannot read the directory " + dir.string() + ": " + std::strerror(errno);
  }
  const pc::ResolvedPath volume = pc::CDrive(dir).resolve(VOLUME_FILE);
  if (volume.error != 0 || !volume.exists)
    return std::string("no ") + VOLUME_FILE + " in " + dir.string() +
           (searched ? ", nor in the directories kvdemo --help lists" : "");
  std::error_code ec;
  // Opening a directory read-only can succeed, so it is caught before the open.
  if (fs::is_directory(volume.host, ec)) return volume.host.string() + ": is a directory";
  const int fd = ::open(volume.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot read " + volume.host.string() + ": " + std::strerror(errno);
  char signature[sizeof storage::VOLUME_SIGNATURE] = {};
  const ssize_t got = ::read(fd, signature, sizeof signature);
  // Saved now because close may overwrite errno.
  const int read_error = got < 0 ? errno : 0;
  ::close(fd);
  if (read_error) return "cannot read " + volume.host.string() + ": " + std::strerror(read_error);
  // A file shorter than the signature gives a short read and is refused too.
  if (got != ssize_t(sizeof signature) ||
      std::memcmp(signature, storage::VOLUME_SIGNATURE, sizeof signature) != 0)
    return volume.host.string() + ": not a volume (damaged, or another kind of file)";
  return "";
}

}  // namespace host
