// How kvvol changes an archive file so that concurrent writers, a killed
// process or a full disk never damage it:
//
// - The archive is locked (an advisory lock on its file, which the kernel
//   releases when the process ends) from the read of its state to its
//   replacement; a second writer waits a bounded time, then gives up.
// - The change is made in a working copy of a unique name beside the
//   archive (".NAME.kvvol-XXXXXX"), which replaces it by one rename only when
//   everything succeeded; every failure removes the copy. Copies left by a
//   killed process are removed by the next change, which holds the lock and
//   so knows that no other change is running.
// - Readers take no lock: the rename shows them the old archive or the new
//   one, never a part of either.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace tools {

class ArchiveChange {
 public:
  ArchiveChange() = default;
  ArchiveChange(const ArchiveChange&) = delete;
  ArchiveChange& operator=(const ArchiveChange&) = delete;
  ~ArchiveChange();

  // Locks an existing archive and copies it into the working copy. False
  // with a one-line reason ("the archive is read-only", ...).
  bool begin(const std::filesystem::path& archive, std::chrono::milliseconds wait,
             std::string& error);
  // An empty working copy for a new archive; an existing one is locked and
  // replaced only with `replace`.
  bool begin_new(const std::filesystem::path& archive, bool replace, std::chrono::milliseconds wait,
                 std::string& error);
  const std::filesystem::path& copy() const { return copy_; }
  // Starts writing what the working copy holds so far to the disk, without
  // waiting for it: a long change overlaps that work with its own, and
  // commit's flush waits for less.
  void write_out() const;
  // Puts the working copy in the archive's place.
  bool commit(std::string& error);

 private:
  bool lock(std::chrono::milliseconds wait, std::string& error);
  bool make_copy(const struct stat* like, std::string& error);
  void remove_stale_copies() const;

  std::filesystem::path archive_, copy_;
  int archive_fd_ = -1;  // holds the lock
  int copy_fd_ = -1;
  bool replace_ = true;
};

// Why a host path cannot be an archive ("no such archive", "is a directory,
// not an archive", the system's error), or "" when it is a regular file.
std::string not_an_archive(const std::filesystem::path& archive);

}  // namespace tools
