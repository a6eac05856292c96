/*
 * Replaces an archive file through a locked working copy. begin() or begin_new() resolves the
 * name, takes the lock where an archive exists, clears old copies and makes the new one; the
 * caller then changes the file at copy(), and commit() flushes it and renames it into place. The
 * two descriptors and the copy's path are the shared state: whatever is still set when the object
 * dies is closed or deleted, so a failing step only has to return false.
 */
#include "tools/kvvol_change.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/host_files.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// Both the making of copies and the search for stale ones build on this text, so they must keep
// using the same one.
constexpr char COPY_INFIX[] = ".kvvol-";
constexpr auto LOCK_POLL = std::chrono::milliseconds(5);

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

fs::path directory_of(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// For an archive "dir/vol" this is ".vol.kvvol-".
std::string copy_prefix(const fs::path& archive) {
  return "." + archive.filename().string() + COPY_INFIX;
}

std::string seconds(std::chrono::milliseconds ms) {
  const auto n = ms.count();
  std::string s = std::to_string(n / 1000);
  if (n % 1000) {
    // Adding 1000 keeps the leading zeros: 2050 ms gives "1050", then "050", then "05", and so
    // "2.05 s". The remainder is not zero here, so the trimming stops at a digit.
    std::string fraction = std::to_string(1000 + n % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    s += "." + fraction;
  }
  return s + " s";
}

}  // namespace

std::string not_an_archive(const fs::path& archive) {
  struct stat st;
  if (archive.empty()) return "no such archive";
  // stat follows symbolic links, so a link to a regular file counts as an archive.
  if (::stat(archive.c_str(), &st) != 0)
    return errno == ENOENT ? "no such archive" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory, not an archive";
  if (!S_ISREG(st.st_mode)) return "is not a regular file, so not an archive";
  return "";
}

ArchiveChange::~ArchiveChange() {
  // The copy is deleted before the lock is released, so the next writer does not meet it. After a
  // successful commit copy_ is empty and nothing is deleted.
  if (copy_fd_ >= 0) ::close(copy_fd_);
  if (!copy_.empty()) ::unlink(copy_.c_str());
  if (archive_fd_ >= 0) ::close(archive_fd_);  // releases the lock
}

// The deadline is set once and also covers reopening after a replacement. With a wait of 0 the
// lock is tried once, and a busy archive fails at once.
bool ArchiveChange::lock(std::chrono::milliseconds wait, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The descriptor is only read from and locked, but opening it for writing makes a read-only
    // archive fail here, before any copying.
    archive_fd_ = ::open(archive_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (archive_fd_ < 0) {
      if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)
        error = "the archive is read-only";
      else if (const std::string why = not_an_archive(archive_); !why.empty()) error = why;
      else error = system_error("cannot be opened", errno);
      return false;
    }
    while (::flock(archive_fd_, LOCK_EX | LOCK_NB) != 0) {
      // A busy lock and an interrupted call are both retried until the deadline; other errors end
      // the attempt.
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error = system_error("cannot be locked", errno);
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        error = "another kvvol is changing the archive; gave up after " + seconds(wait) +
                " (--wait gives more time)";
        return false;
      }
      std::this_thread::sleep_for(LOCK_POLL);
    }
    // While this process waited, the archive may have been replaced: the
    // lock counts only on the file that has the archive's name now.
    struct stat locked, named;
    // Device and inode together identify a file. If another writer renamed its copy over the
    // archive, the locked inode is the old one and the numbers differ, so the loop opens the name
    // again.
    if (::fstat(archive_fd_, &locked) == 0 && ::stat(archive_.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
      return true;
    ::close(archive_fd_);
    // Reset so that the destructor cannot close the same number twice.
    archive_fd_ = -1;
  }
}

// Call this only with the lock held, or a running writer's copy could be deleted. Failures are
// ignored, since a leftover copy does not stop the change.
void ArchiveChange::remove_stale_copies() const {
  const std::string prefix = copy_prefix(archive_);
  std::error_code ec;
  for (auto it = fs::directory_iterator(directory_of(archive_), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.filename().string().starts_with(prefix) && p != copy_) {
      std::error_code ignored;
      fs::remove(p, ignored);
    }
  }
}

bool ArchiveChange::make_copy(const struct stat* like, std::string& error) {
  // The copy must be in the archive's own directory, because a rename cannot cross file systems.
  // mkostemp replaces the six X characters in place, hence the writable, null-terminated buffer.
  std::string name = (directory_of(archive_) / copy_prefix(archive_)).string() + "XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  copy_fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (copy_fd_ < 0) {
    error = system_error("cannot make a working copy beside it", errno);
    return false;
  }
  // Recorded before the steps that can still fail, so that the destructor removes the copy after
  // them.
  copy_ = path.data();
  // The new archive keeps the old one's permissions and, where allowed, its
  // owner; a first one gets what any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkostemp creates the file with mode 0600, and fchmod does not apply the umask, so it is
  // applied here: a mask of 022 gives 0644.
  if (::fchmod(copy_fd_, like ? like->st_mode & 07777 : 0666 & ~mask) != 0) {
    error = system_error("cannot make a working copy beside it", errno);
    return false;
  }
  if (like && ::geteuid() == 0 && ::fchown(copy_fd_, like->st_uid, like->st_gid) != 0) {
    // A file system without owners: the copy stays root's.
  }
  return true;
}

bool ArchiveChange::begin(const fs::path& archive, std::chrono::milliseconds wait,
                          std::string& error) {
  // A rename replaces a symbolic link itself and not its target, so later steps use the name that
  // through_links returns.
  archive_ = through_links(archive);
  if (const std::string why = not_an_archive(archive); !why.empty()) {
    error = why;
    return false;
  }
  if (!lock(wait, error)) return false;
  // The lock is held and copy_ is still empty, so whatever matches the prefix is a leftover.
  remove_stale_copies();
  struct stat st;
  // The state is read from the locked descriptor, not from the name, so it belongs to the file
  // being copied.
  if (::fstat(archive_fd_, &st) != 0) {
    error = system_error("cannot be read", errno);
    return false;
  }
  if (!make_copy(&st, error)) return false;
  std::vector<uint8_t> buffer(1 << 16);
  for (off_t at = 0;;) {
    // A short read is fine, as the offset advances by what was read; an interrupted one repeats at
    // the same offset, and 0 marks the end.
    const ssize_t got = ::pread(archive_fd_, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = system_error("cannot be read", errno);
      return false;
    }
    if (got == 0) return true;
    if (!write_all(copy_fd_, buffer.data(), size_t(got))) {
      error = system_error("cannot make a working copy beside it", errno);
      return false;
    }
    at += got;
  }
}

bool ArchiveChange::begin_new(const fs::path& archive, bool replace, std::chrono::milliseconds wait,
                              std::string& error) {
  archive_ = through_links(archive);
  // Kept for commit(), which must again refuse to overwrite if an archive of this name appears in
  // the meantime.
  replace_ = replace;
  struct stat st;
  const bool exists = ::stat(archive.c_str(), &st) == 0;
  if (exists && !replace) {
    error = "exists already (--force replaces it)";
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  // A device or a pipe is never renamed over: it stays what it is.
  if (exists && !S_ISREG(st.st_mode)) {
    error = "is not a regular file, so it is not replaced";
    return false;
  }
  // With no archive there is no file to lock, and the renaming without replacement settles a race
  // between two creators.
  if (exists) {
    if (!lock(wait, error)) return false;
    remove_stale_copies();
  }
  return make_copy(exists ? &st : nullptr, error);
}

void ArchiveChange::write_out() const {
  // Offset 0 with length 0 means the whole file. The result is ignored because commit() flushes
  // again and checks.
  if (copy_fd_ >= 0) ::sync_file_range(copy_fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool ArchiveChange::commit(std::string& error) {
  // The data reaches the disk before the name does, so that a crash of the
  // machine leaves the old archive or the whole new one.
  if (::fsync(copy_fd_) != 0) {
    error = system_error("cannot write the changed archive", errno);
    return false;
  }
  // Without `replace_` the rename fails with EEXIST if the name was taken since begin_new(). The
  // fallback gives the file its second name by a link, then drops the working name.
  int replaced =
      replace_ ? ::rename(copy_.c_str(), archive_.c_str())
               : ::renameat2(AT_FDCWD, copy_.c_str(), AT_FDCWD, archive_.c_str(), RENAME_NOREPLACE);
  // A file system that cannot rename without replacing still links without replacing.
  if (replaced != 0 && errno == EINVAL && !replace_ &&
      (replaced = ::link(copy_.c_str(), archive_.c_str())) == 0)
    ::unlink(copy_.c_str());
  if (replaced != 0) {
    error = errno == EEXIST ? "exists already (--force replaces it)"
                            : system_error("cannot replace the archive", errno);
    return false;
  }
  // The working name is gone now, so the destructor has nothing to delete.
  copy_.clear();
  // Flushing the directory makes the new name itself durable. A failure here is not reported, as
  // the replacement has already happened.
  const int dir = ::open(directory_of(archive_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace tools
