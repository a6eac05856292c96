#include "pc/c_drive.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define KV_HAVE_OPENAT2 1
#endif

#include "pc/dos_path.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// Comparing whole components rather than characters keeps /a/bc from counting as inside /a/b.
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

// Where an existing entry of a folder on the drive leads. An entry that is no
// link stays where it is (its folder is canonical and inside the root); a link
// may point anywhere, so it is followed only while it stays on the drive.
uint16_t follow(const fs::path& root, const FolderIndex::Entry& entry, fs::path& at,
                bool& directory) {
  fs::path host = at / entry.name;
  directory = entry.directory;
  if (entry.link) {
    std::error_code ec;
    host = fs::weakly_canonical(host, ec);
    if (ec || !inside(root, host)) return DOS_ACCESS_DENIED;
    directory = fs::is_directory(host, ec);
  }
  at = std::move(host);
  return 0;
}

ResolvedPath refused(uint16_t error) {
  ResolvedPath out;
  out.error = error;
  return out;
}

ResolvedPath found(fs::path host, bool exists, bool directory) {
  ResolvedPath out;
  out.host = std::move(host);
  out.exists = exists;
  out.directory = directory;
  return out;
}

}  // namespace

CDrive::CDrive(fs::path root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
}

ResolvedPath CDrive::resolve(std::string_view dos) const {
  const DosPathComponents path = split_dos_path(dos);
  if (path.error) return refused(path.error);
  fs::path host = root_;
  bool directory = false;
  for (size_t k = 0; k < path.names.size(); ++k) {
    const bool last = k + 1 == path.names.size();
    const FolderIndex::Entry* entry = folders_.find(host, path.names[k]);
    if (!entry) {
      if (!last) return refused(DOS_PATH_NOT_FOUND);
      return found(host / path.names[k], false, false);
    }
    if (const uint16_t error = follow(root_, *entry, host, directory)) return refused(error);
    if (!last && !directory) return refused(DOS_PATH_NOT_FOUND);
  }
  return found(std::move(host), true, directory);
}

int CDrive::open_existing(std::string_view dos, int flags, struct stat& st) const {
#ifdef KV_HAVE_OPENAT2
  const DosPathComponents path = split_dos_path(dos);
  if (path.error) return -1;
  std::string host = root_.native();
  for (const std::string& name : path.names) {
    if (!folders_.readable(host)) return -1;
    if (host.back() != '/') host += '/';
    host += name;
  }
  // The root is canonical: a link anywhere on the way fails the open.
  open_how how{};
  how.flags = uint64_t(flags | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_SYMLINKS;
  const int fd = int(::syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof how));
  if (fd < 0) return -1;
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) return fd;
  ::close(fd);
#else
  (void)dos, (void)flags, (void)st;
#endif
  return -1;
}

}  // namespace pc
