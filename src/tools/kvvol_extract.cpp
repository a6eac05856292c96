/*
 * Copies files out of a mounted archive by three routes: one file read as a stream to standard
 * output, one file exported to a host path, or a set of members written under a host folder. For a
 * set, ExtractPlan first turns the paths into a list of members, and only when the whole list
 * stands does OutputTree create folders and files from it, with copy_chain supplying the contents.
 * The lookups and the plan share the volume's current directory and change it as they go. Failures
 * go through the Reporter, whose result becomes the exit status.
 */
#include "tools/kvvol_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <unordered_set>

#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "tools/host_files.h"
#include "tools/kvvol_check.h"
#include "tools/kvvol_paths.h"

namespace tools {

using namespace storage;
namespace fs = std::filesystem;

namespace {

// Why a host file cannot be written, or "".
std::string unwritable(const fs::path& file, const fs::path& archive) {
  // The filesystem tests put their errors in ec and then count as false, so a missing file falls
  // through to the tests on its folder.
  std::error_code ec;
  if (fs::is_directory(file, ec)) return "it is a directory";
  if (fs::equivalent(file, archive, ec)) return "it is the archive itself";
  const long name_max =
      ::pathconf(file.has_parent_path() ? file.parent_path().c_str() : ".", _PC_NAME_MAX);
  if (name_max > 0 && file.filename().string().size() > size_t(name_max))
    return std::strerror(ENAMETOOLONG);
  if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::exists(dir, ec)) return "no such directory " + dir.string();
  if (!fs::is_directory(dir, ec)) return dir.string() + " is not a directory";
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

// Whether the standard output is the archive file itself (kvvol get ... >> ARCHIVE).
bool standard_output_is(const fs::path& archive) {
  // Device and inode together identify a file whatever name or redirection led to it. If either
  // lookup fails the answer is no.
  struct stat out, file;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(archive.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

bool is_regular_or_missing(const fs::path& file) {
  struct stat st;
  // lstat looks at a link itself, so a link counts as not regular and get_file will not remove it
  // after a failed export.
  return ::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// A block for copying, mapped at its start, given back on every path out.
class CopyBuffer : public storage::OwnedBlock {
 public:
  // The base class is built first, so its ok() can be asked here; at_start() is called only on a
  // block that was allocated.
  CopyBuffer()
      : OwnedBlock(VOLUME_COPY_PIECE, MEM_PREFER_CONVENTIONAL),
        mapped_(OwnedBlock::ok() && !at_start().is_null()) {}
  bool ok() const { return OwnedBlock::ok() && mapped_; }
  // The first n bytes of the block, on the host.
  const char* host_bytes(uint16_t n) {
    // n may be at most VOLUME_COPY_PIECE, the size of bytes_. The pointer returned is good until
    // the next call, which overwrites the same bytes.
    pc::machine().mem.load(block().window, {bytes_.data(), n});
    return reinterpret_cast<const char*>(bytes_.data());
  }

 private:
  bool mapped_;
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(VOLUME_COPY_PIECE);
};

int to_standard_output(const std::string& vpath, const std::string& path, std::ostream& out,
                       const Reporter& report) {
  Stream stream;
  stream_open(&stream, vpath, STREAM_READ);
  CopyBuffer buffer;
  uint32_t size = stream_size(stream);
  bool sound = stream.status == STREAM_OK && buffer.ok();
  while (sound && size > 0) {
    // The minimum is taken before narrowing: 70000 remaining bytes cast straight to 16 bits would
    // become 4464.
    const uint16_t n = uint16_t(std::min(size, VOLUME_COPY_PIECE));
    sound = stream.read(buffer.block(), 0, n) == 1;
    if (!sound) break;
    errno = 0;
    if (!out.write(buffer.host_bytes(n), n)) break;
    size -= n;
  }
  // Both are kept before stream_close, which may change them.
  int write_error = errno;
  const uint16_t final_status = stream.status;
  stream_close(&stream, 0);
  if (!sound) return report.fail(shown(path), status_text(final_status));
  errno = 0;
  if (out && !out.flush()) write_error = errno;
  // A full disk or a closed pipe: what was written is not the file.
  if (!out)
    return report.fail(shown(path),
                       std::string("cannot write the output -: ") +
                           (write_error ? std::strerror(write_error) : "the write failed"));
  return EXIT_OK;
}

// The stored name of the file `vpath` (which exists), or "" when it is not a
// name a host file may take.
std::string stored_name(const std::string& vpath) {
  // Takes the spelling from the directory entry, not from the path as typed, by entering the
  // parent and looking the file up there. The current directory is then set back to the root.
  enter(parent_of(vpath));
  const std::string name =
      entry_name(volume_state().block.entries[dir_find(ENTRY_FILE, base_of(vpath))]);
  volume_change_directory("\\");
  return is_valid_name(name) ? name : "";
}

// ---- extraction under a folder

// A file or folder to extract: the stored names of its path from the root.
struct Member {
  std::vector<std::string> names;
  bool directory = false;
  uint32_t position = 0;  // a file's first chunk, a folder's block
  std::string shown() const {
    std::string s;
    for (const std::string& n : names) s += "/" + n;
    return s.empty() ? "/" : s;
  }
};

std::vector<std::string> components(const std::string& vpath) {
  std::vector<std::string> parts;
  // Starts at 1 to step over the leading backslash. For \a\bc it takes "a" from 1 to 2, moves to
  // 3, finds no further backslash and so takes "bc" up to the size, 5; the root alone gives no
  // parts.
  for (size_t start = 1; start < vpath.size();) {
    const size_t end = std::min(vpath.find('\\', start), vpath.size());
    parts.push_back(vpath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The member `vpath` names (a file before a folder of the same name, as
// lookups go), or false and why not.
bool find_member(const std::string& vpath, Member& m, std::string& why) {
  volume_change_directory("\\");
  m = {{}, true, volume_state().root_pos};
  const std::vector<std::string> parts = components(vpath);
  for (size_t i = 0; i < parts.size(); ++i) {
    const DirEntry* entries = volume_state().block.entries;
    if (const int file = i + 1 == parts.size() ? dir_find(ENTRY_FILE, parts[i]) : -1; file >= 0) {
      m = {m.names, false, entries[file].position};
      m.names.push_back(entry_name(entries[file]));
      return true;
    }
    const int dir = dir_find(ENTRY_DIRECTORY, parts[i]);
    if (dir < 0) {
      why = i + 1 == parts.size() ? "no such file or directory" : "no such directory";
      return false;
    }
    // Name and position are taken before volume_enter, because entries points into the shared
    // block that entering a directory replaces.
    m.names.push_back(entry_name(entries[dir]));
    m.position = entries[dir].position;
    if (volume_enter(dir) != STREAM_OK) {
      why = "its directory block cannot be read";
      return false;
    }
  }
  return true;
}

// Every member to extract, folders before what they hold; refused whole
// when a stored name could not be a host file's name.
class ExtractPlan {
 public:
  explicit ExtractPlan(const Reporter& report) : report_(report) {}
  bool add(const std::string& path) {
    const std::string vpath = volume_path(path);
    if (const std::string why = path_problem(vpath); !why.empty()) return refuse(shown(path), why);
    Member m;
    std::string why;
    if (!find_member(vpath, m, why)) return refuse(shown(path), why);
    if (!m.directory) {
      members_.push_back(m);
      return true;
    }
    // The root has no name to create and stands for the output folder itself, so only its contents
    // are added.
    if (!m.names.empty()) members_.push_back(m);
    return expand(m);
  }
  const std::vector<Member>& members() const { return members_; }

 private:
  bool refuse(const std::string& what, const std::string& why) {
    report_.fail(what, why);
    return false;
  }
  bool expand(const Member& dir) {
    // Directories that lead back to one another would otherwise recurse without end.
    if (!seen_.insert(dir.position).second)
      return refuse(dir.shown(), "a directory reached twice (a damaged archive)");
    if (!volume_restore_directory(dir.position))
      return refuse(dir.shown(), "its directory block cannot be read");
    // Copied because the recursive call below loads another directory into the same shared block.
    const std::vector<DirEntry> entries(volume_state().block.entries,
                                        volume_state().block.entries + DIR_ENTRIES);
    for (const DirEntry& e : entries) {
      if ((e.type != ENTRY_FILE && e.type != ENTRY_DIRECTORY) || entry_is_parent_link(e)) continue;
      Member m{dir.names, e.type == ENTRY_DIRECTORY, e.position};
      m.names.push_back(entry_name(e));
      if (!is_valid_name(m.names.back()))
        return refuse(dir.shown(), "holds \"" + m.names.back() +
                                       "\", which is not a volume name (a damaged archive)");
      members_.push_back(m);
      if (m.directory && !expand(m)) return false;
    }
    return true;
  }

  const Reporter& report_;
  std::vector<Member> members_;
  std::unordered_set<uint32_t> seen_;
};

// The host folder extracted into. Folders below it are made as needed and
// entered without following links, so nothing lands outside it.
class OutputTree {
 public:
  // Takes over root, which the destructor closes; archive identifies the file that must not be
  // written over.
  OutputTree(int root, const struct stat& archive) : root_(root), archive_(archive) {}
  ~OutputTree() {
    close_cached();
    ::close(root_);
  }
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;
  bool make_directory(const Member& m, std::string& why) {
    return folder(m.names, m.names.size(), why) >= 0;
  }
  // Creates (or empties) the file of `m` and writes the chain into it.
  bool write_file(const Member& m, CopyBuffer& buffer, std::string& why);

 private:
  int folder(const std::vector<std::string>& names, size_t count, std::string& why);
  void close_cached() {
    // The cached descriptor is root_ itself when the wanted folder is the top one; closing it here
    // would break every later call.
    if (cached_fd_ >= 0 && cached_fd_ != root_) ::close(cached_fd_);
    cached_fd_ = -1;
  }

  int root_;
  struct stat archive_;
  std::vector<std::string> cached_;  // the folder whose descriptor is kept: files come in runs
  int cached_fd_ = -1;
};

// Opens the first count names below the root one after another, making those that are missing, and
// returns the last descriptor, or -1 with why set. The tree keeps the descriptor: callers must not
// close it, and it lasts until a call for another folder. why must be empty on entry, since any
// text in it counts as a failure.
int OutputTree::folder(const std::vector<std::string>& names, size_t count, std::string& why) {
  const std::vector<std::string> wanted(names.begin(), names.begin() + long(count));
  if (cached_fd_ >= 0 && wanted == cached_) return cached_fd_;
  close_cached();
  int fd = root_;
  for (const std::string& name : wanted) {
    // EEXIST is no failure yet: what is there may be a folder, and the openat below turns away a
    // link or a file.
    if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) why = std::strerror(errno);
    const int next =
        why.empty() ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : -1;
    if (next < 0 && why.empty())
      why = errno == ELOOP || errno == ENOTDIR
                ? "is a link or not a folder here, so it is left as it is"
                : std::strerror(errno);
    // Each parent is closed once its child has been tried, except the root; why is filled in first
    // because close may change errno.
    if (fd != root_) ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  cached_ = wanted;
  cached_fd_ = fd;
  return fd;
}

// Copies the chain at `first` into `fd`; false and why on a damaged chain or a failed write.
bool copy_chain(uint32_t first, int fd, CopyBuffer& buffer, std::string& why) {
  const int16_t volume = volume_current();
  const uint32_t length = volume_file_length(volume);
  std::unordered_set<uint32_t> seen;
  ChunkHeader h{};
  for (uint32_t at = first; at != 0; at = h.next) {
    // The order matters: the header is read only at an offset inside the file and not seen before,
    // and h.length is used only after the read succeeded. On a problem, chain_summary walks the
    // chain again to put it in words.
    if (at >= length || !seen.insert(at).second || !chunk_read(volume, at, h) ||
        uint64_t(at) + sizeof(ChunkHeader) + h.length > length) {
      why = "cannot be exported: " + chain_summary(first).problem;
      return false;
    }
    for (uint32_t done = 0; done < h.length;) {
      const uint16_t n = uint16_t(std::min(h.length - done, VOLUME_COPY_PIECE));
      if (!volume_read_at(volume, at + uint32_t(sizeof(ChunkHeader)) + done, buffer.block().window,
                          n)) {
        why = with_cause("cannot be read");
        return false;
      }
      if (!write_all(fd, buffer.host_bytes(n), n)) {
        why = std::string("cannot be written: ") + std::strerror(errno);
        return false;
      }
      done += n;
    }
  }
  return true;
}

bool OutputTree::write_file(const Member& m, CopyBuffer& buffer, std::string& why) {
  const int dir = folder(m.names, m.names.size() - 1, why);
  if (dir < 0) return false;
  const char* name = m.names.back().c_str();
  struct stat st;
  // This look comes before the open because O_TRUNC empties a file at once, which for the archive
  // would destroy the source being read. A name not there yet fails the lookup and is created
  // below.
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) why = "is a link here, so it is left as it is";
    else if (!S_ISREG(st.st_mode)) why = "is not a regular file here, so it is left as it is";
    else if (st.st_dev == archive_.st_dev && st.st_ino == archive_.st_ino)
      why = "would be written over the archive itself";
    if (!why.empty()) return false;
  }
  const int fd =
      ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    why = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  }
  bool written = copy_chain(m.position, fd, buffer, why);
  // Some write errors appear only at close. An earlier failure keeps its own reason.
  if (::close(fd) != 0 && written) {
    why = std::string("cannot be written: ") + std::strerror(errno);
    written = false;
  }
  // A part of a file is not the file.
  if (!written) ::unlinkat(dir, name, 0);
  return written;
}

}  // namespace

int get_file(const fs::path& archive, const std::string& path, const std::string& output,
             std::ostream& out, const Reporter& report) {
  const std::string vpath = volume_path(path);
  if (const std::string why = path_problem(vpath); !why.empty())
    return report.fail(shown(path), why);
  const bool to_stdout = output == "-";
  // Without a given output this is a provisional name from the path as typed; the stored spelling
  // replaces it once the archive is open.
  fs::path target = output.empty() ? fs::path(base_of(vpath)) : fs::path(output);
  const auto cannot_write = [&](const std::string& why) {
    return report.fail(
        shown(path), "cannot write the output " + (to_stdout ? "-" : target.string()) + ": " + why);
  };
  if (to_stdout && standard_output_is(archive)) return cannot_write("it is the archive itself");
  std::vector<fs::path> others;
  if (!to_stdout) {
    // With the default name a problem here is not final, since the name may still change; the test
    // is made again below.
    if (const std::string why = unwritable(target, archive); !why.empty() && !output.empty())
      return cannot_write(why);
    others.push_back(target);
  }
  Archive a(archive, Access::READ, {}, others, report);
  if (!a.ok()) return a.error();
  uint16_t status = 0;
  const What what = what_is(vpath, &status);
  if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory");
  if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
  if (to_stdout) return to_standard_output(vpath, path, out, report);
  // The stored spelling names the default output.
  if (output.empty()) {
    target = stored_name(vpath);
    if (target.empty())
      return report.fail(shown(path), "its stored name is not a volume name (a damaged archive)");
  }
  if (const std::string why = unwritable(target, archive); !why.empty()) return cannot_write(why);
  // An output that is not a regular file (a device, a pipe) is written in
  // place and never removed.
  const bool removable = is_regular_or_missing(target);
  if (volume_export(vpath, a.dos(target))) return EXIT_OK;
  std::error_code ec;
  if (removable) fs::remove(target, ec);
  // The chain is walked after the failure to tell a damaged file from a host that could not be
  // written.
  const ChainSummary chain = chain_summary(volume_open_file(vpath).position);
  if (!chain.problem.empty())
    return report.fail(shown(path), "cannot be exported: " + chain.problem);
  return cannot_write(with_cause("the write failed"));
}

int extract(const fs::path& archive, const std::vector<std::string>& paths, const fs::path& into,
            const Reporter& report) {
  const int root = ::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0)
    return report.fail("", "cannot extract into " + into.string() + ": " + std::strerror(errno));
  struct stat archive_stat {};
  ::stat(archive.c_str(), &archive_stat);
  OutputTree tree(root, archive_stat);
  Archive a(archive, Access::READ, {}, {}, report);
  if (!a.ok()) return a.error();
  ExtractPlan plan(report);
  for (const std::string& path : paths.empty() ? std::vector<std::string>{"/"} : paths)
    if (!plan.add(path)) return EXIT_FAILED;
  CopyBuffer buffer;
  if (!buffer.ok()) return report.fail("", status_text(STREAM_NO_MEMORY));
  // The first failure ends the run, and members already written stay.
  for (const Member& m : plan.members()) {
    std::string why;
    // In the message, substr(1) drops the leading slash: joining "out" with "/a/b" would give
    // "/a/b", because an absolute right side replaces the left.
    if (!(m.directory ? tree.make_directory(m, why) : tree.write_file(m, buffer, why)))
      return report.fail((into / m.shown().substr(1)).string(), why);
  }
  return EXIT_OK;
}

}  // namespace tools
