/*
 * Opens an archive for a command and answers questions about paths on the mounted volume. An
 * Archive picks the file to mount, either the archive itself or a working copy, builds a Pc whose
 * C: drive covers that file, and mounts it there. The path helpers then work on the volume's one
 * shared current directory, so each starts by going to the root. A change lasts only through
 * commit(), and every failure becomes a Reporter line plus an exit status.
 */
#include "tools/kvvol_archive.h"

#include <cstring>
#include <ostream>
#include <string_view>

#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "tools/kvvol_check.h"
#include "tools/kvvol_paths.h"

namespace tools {

using namespace storage;
namespace fs = std::filesystem;

const char* const NAME_RULE =
    "a volume name is 1 to 12 letters, digits and . _ # ! $ &, not . or ..";

const char* status_text(uint16_t status) {
  switch (status) {
    case STREAM_OK: return "done";
    case STREAM_NO_SPACE: return "no space for the file or a new chunk";
    case STREAM_VOLUME_ERROR: return "a damaged block or chain, or the path names a directory";
    case STREAM_BAD_ARGUMENT: return NAME_RULE;
    case STREAM_NO_DIRECTORY: return "no such directory";
    case STREAM_NO_ENTRY: return "the directory is full";
    case STREAM_NOT_FOUND: return "no such file";
    case STREAM_WRITE_ERROR: return "write error";
    case STREAM_READ_ERROR: return "read error: a damaged chain or an unexpected end";
    case STREAM_NO_MEMORY: return "not enough memory";
    default: return "unknown status";
  }
}

// Returns the exit status, so a caller can print the line and return or store the failure in one
// expression.
int Reporter::fail(const std::string& path, const std::string& reason) const {
  std::string line = "kvvol: " + archive;
  if (!path.empty()) line += ": " + path;
  err << printable(line + ": " + reason) << "\n";
  return EXIT_FAILED;
}

const char* const VOLUME_LIMIT = "a volume holds at most 4294967295 bytes (4 GiB less one byte)";

std::string too_large(uint64_t bytes) {
  // 4294967295 bytes still pass with an empty string; 4294967296 gives the message.
  if (bytes <= VOLUME_MAX_BYTES) return "";
  return "the archive would be " + std::to_string(bytes) + " bytes; " + VOLUME_LIMIT;
}

Pc::Pc(const std::vector<fs::path>& files, const std::vector<fs::path>& resolved)
    : binding_(files, resolved) {
  // The volume operations fit conventional memory; a PC without expanded
  // memory starts faster.
  profile_.ems_kb = 0;
  pc::MachineConfig config;
  // The config takes the profile by address, so profile_ is a member and is declared before
  // machine_, which is destroyed first.
  config.profile = &profile_;
  config.c_drive = binding_.root();
  machine_ = std::make_unique<pc::Machine>(config);
}

// A file is tried before a directory. For the root itself `status` is not written, so the caller
// must initialise it.
What what_is(const std::string& vpath, uint16_t* status) {
  volume_change_directory("\\");
  if (vpath == "\\") return What::DIRECTORY;
  const VolumeLookup found = volume_open_file(vpath);
  if (status) *status = found.status;
  if (found.status == STREAM_OK) return What::FILE;
  // The root was made current above, so this position is what the walk's changes are undone to.
  const uint32_t root = volume_state().cwd_pos;
  std::string_view last;
  What what = What::NOTHING;
  if (volume_walk(vpath, last, false) == STREAM_OK && dir_find(ENTRY_DIRECTORY, last) >= 0)
    what = What::DIRECTORY;
  volume_restore_directory(root);
  return what;
}

// Nothing restores the former directory, neither on success nor on failure.
bool enter(const std::string& vpath) {
  volume_change_directory("\\");
  if (vpath == "\\") return true;
  std::string_view last;
  if (volume_walk(vpath, last, false) != STREAM_OK) return false;
  const int dir = dir_find(ENTRY_DIRECTORY, last);
  return dir >= 0 && volume_enter(dir) == STREAM_OK;
}

std::string with_cause(const std::string& what) {
  // An error number of 0 means that no host call failed, and the text stays as it is.
  const int error = pc::machine().dos.host_error();
  return error ? what + ": " + std::strerror(error) : what;
}

Archive::Archive(const fs::path& archive, Access access, std::chrono::milliseconds wait,
                 std::vector<fs::path> others, const Reporter& report,
                 const std::vector<fs::path>& resolved)
    : report_(report) {
  // The constructor reports failure through ok() and error(): each early return leaves ok_ false
  // and error_ set.
  fs::path target = archive;
  std::string error;
  if (access == Access::READ) {
    error = not_an_archive(archive);
  } else if (change_.begin(archive, wait, error)) {
    target = change_.copy();
  }
  if (!error.empty()) {
    error_ = report.fail("", error);
    return;
  }
  // The copy's name is known only after begin(), so the PC is built here, with the mounted file
  // among those that C: must reach.
  others.push_back(target);
  pc_.emplace(others, resolved);
  handle_ = access == Access::CHANGE ? volume_mount(pc_->dos(target))
                                     : volume_mount_read_only(pc_->dos(target));
  if (handle_ == 0) {
    error_ = report.fail("", "not a volume, or it cannot be opened");
    return;
  }
  // A reading command skips the damage check, so a damaged archive can still be opened for
  // reading.
  ok_ = access == Access::READ || refuse_damage(archive);
}

// A change to a damaged archive could spread the damage: compaction moves
// every chunk, and appended data may land in what a cut-off chunk claims.
bool Archive::refuse_damage(const fs::path& archive) {
  const std::vector<std::string> problems = volume_problems();
  if (problems.empty()) return true;
  error_ = report_.fail("", "is damaged, so it is left unchanged: " + problems.front() +
                                " (kvvol check " + archive.string() + " lists " +
                                (problems.size() == 1 ? "it" : "every problem") + ")");
  return false;
}

Archive::~Archive() {
  if (handle_ != 0) volume_unmount(handle_);
}

int Archive::commit() {
  // The volume is unmounted and the PC destroyed before the copy is flushed and renamed. A zero
  // handle keeps the destructor from unmounting again.
  volume_unmount(handle_);
  handle_ = 0;
  pc_.reset();
  std::string error;
  if (!change_.commit(error)) return report_.fail("", error);
  return EXIT_OK;
}

}  // namespace tools
