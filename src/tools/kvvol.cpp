/*
 * Implements a command-line tool that lists, fills, changes and checks volume archives by running
 * the storage library on an emulated PC. The command line is parsed into one command, which opens
 * the archive, tests the paths it was given and then calls the library. Reading commands mount the
 * archive itself read-only, while changing ones work on a copy that takes the archive's place only
 * at a final commit, so an early return leaves the archive as it was. The library keeps one
 * current directory as shared state; the helpers here start from the root and several of them move
 * it, so the order of their calls matters.
 */
#include "tools/kvvol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_set>

#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "tools/kvvol_binding.h"
#include "tools/kvvol_change.h"
#include "tools/kvvol_check.h"

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

namespace tools {

using namespace storage;
namespace fs = std::filesystem;

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr double DEFAULT_WAIT_SECONDS = 10;
// One day, which is 86,400,000 once converted to milliseconds.
constexpr double MAX_WAIT_SECONDS = 86400;

const char* const NAME_RULE = "a volume name is 1 to 12 letters, digits and . _ # ! $ &";

// Turns a library status into the reason part of an error line. A bad argument is answered with
// the naming rule, since a malformed name is what leads to it here.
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

// A volume path as the library takes it: backslashes, from the root.
std::string volume_path(std::string path) {
  // Trailing separators are cut before the leading one is added, and a single one is kept as the
  // root: "art/faces/" becomes "\art\faces", while "" and "/" both become "\".
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
  return path;
}

// The same path as kvvol shows it.
std::string shown(const std::string& path) {
  // Normalising first means that "a", "/a" and "a/" are all reported as "/a".
  std::string s = volume_path(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Expects a path made by volume_path, so a backslash is found for certain. "\a\b" gives "\a"; for
// "\a" the cut is at 0 and the root itself is returned instead of an empty string.
std::string parent_of(const std::string& vpath) {
  const size_t cut = vpath.find_last_of('\\');
  return cut == 0 ? "\\" : vpath.substr(0, cut);
}

std::string base_of(const std::string& vpath) { return vpath.substr(vpath.find_last_of('\\') + 1); }

// The root already ends in a separator, so it is handled apart to avoid a doubled one.
std::string join(const std::string& dir, const std::string& name) {
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

// One error line: the archive, the path, the reason.
struct Reporter {
  std::ostream& err;
  std::string archive;
  // Returns the failure status so that a command can report and leave in one statement. An empty
  // path drops the middle part, for errors that concern the archive as a whole.
  int fail(const std::string& path, const std::string& reason) const {
    err << "kvvol: " << archive;
    if (!path.empty()) err << ": " << path;
    err << ": " << reason << "\n";
    return EXIT_FAILED;
  }
};

// An emulated PC with C: bound around the files a command reaches.
class Pc {
 public:
  explicit Pc(const std::vector<fs::path>& files) : binding_(files) {
    // The volume operations fit conventional memory; a PC without expanded
    // memory starts faster.
    profile_.ems_kb = 0;
    pc::MachineConfig config;
    // Passed by address, so the profile is a member that lives as long as the machine.
    config.profile = &profile_;
    config.c_drive = binding_.root();
    machine_ = std::make_unique<pc::Machine>(config);
  }
  std::string dos(const fs::path& host) const { return binding_.dos_path(host); }

 private:
  // Members are destroyed in reverse order: the machine goes first, then the profile it was
  // configured with, and last the binding that provides its C: drive.
  HostBinding binding_;
  pc::Profile profile_ = pc::default_profile();
  std::unique_ptr<pc::Machine> machine_;
};

enum class What { NOTHING, FILE, DIRECTORY };

// What a volume path names, from the root; the current directory is left at the root.
What what_is(const std::string& vpath, uint16_t* status = nullptr) {
  // Tries the path as a file first and as a directory second. `status` receives the result of the
  // file lookup, so it explains a failure only when the answer is NOTHING; for the root it is not
  // written at all.
  volume_change_directory("\\");
  if (vpath == "\\") return What::DIRECTORY;
  const VolumeLookup found = volume_open_file(vpath);
  if (status) *status = found.status;
  if (found.status == STREAM_OK) return What::FILE;
  // Remembered because volume_walk moves the current directory to the one that should hold the
  // last component, which dir_find then searches.
  const uint32_t root = volume_state().cwd_pos;
  std::string_view last;
  What what = What::NOTHING;
  if (volume_walk(vpath, last, false) == STREAM_OK && dir_find(ENTRY_DIRECTORY, last) >= 0) what = What::DIRECTORY;
  volume_restore_directory(root);
  return what;
}

// Makes the directory `vpath` current; false when it is not one.
bool enter(const std::string& vpath) {
  // Unlike what_is, this does not go back: after success the caller works in the new directory,
  // and after a failure the current directory may be wherever the walk stopped.
  volume_change_directory("\\");
  if (vpath == "\\") return true;
  std::string_view last;
  if (volume_walk(vpath, last, false) != STREAM_OK) return false;
  const int dir = dir_find(ENTRY_DIRECTORY, last);
  return dir >= 0 && volume_enter(dir) == STREAM_OK;
}

// Why a volume operation failed, with the host's cause when a host call failed.
std::string with_cause(const std::string& what) {
  // Adds the system's text to the given reason, as in "cannot be removed: No space left on
  // device", and leaves the reason alone when no host call failed.
  const int error = pc::machine().dos.host_error();
  return error ? what + ": " + std::strerror(error) : what;
}

enum class Access { READ, CHANGE };

// A mounted archive. A reading command mounts the archive itself, read-only;
// a changing one mounts a locked working copy, which replaces the archive
// only when commit() is called, and refuses an archive that is damaged.
class Archive {
 public:
  // The constructor reports its own failures, so a command tests ok() first and returns error()
  // without printing anything more.
  Archive(const fs::path& archive, Access access, std::chrono::milliseconds wait, std::vector<fs::path> others,
          const Reporter& report)
      : report_(report) {
    fs::path target = archive;
    std::string error;
    // Both branches signal failure through `error`: text in it means stop, and an empty string
    // means that `target` may be mounted.
    if (access == Access::READ) {
      error = not_an_archive(archive);
    } else if (change_.begin(archive, wait, error)) {
      target = change_.copy();
    }
    if (!error.empty()) {
      error_ = report.fail("", error);
      return;
    }
    // The file to mount joins the caller's host files, so that one C: drive reaches all of them.
    others.push_back(target);
    pc_.emplace(others);
    handle_ = access == Access::CHANGE ? volume_mount(pc_->dos(target)) : volume_mount_read_only(pc_->dos(target));
    if (handle_ == 0) {
      error_ = report.fail("", "not a volume, or it cannot be opened");
      return;
    }
    // A change to a damaged archive could spread the damage: compaction
    // moves every chunk, and appended data may land in what a cut-off
    // chunk claims.
    if (access == Access::CHANGE) {
      const std::vector<std::string> problems = volume_problems();
      if (!problems.empty()) {
        error_ = report.fail("", "is damaged, so it is left unchanged: " + problems.front() + " (kvvol check " +
                                     archive.string() + " lists " + (problems.size() == 1 ? "it" : "every problem") +
                                     ")");
        return;
      }
    }
    // Set last, so that each early return above leaves the object not ok. A handle that was
    // already mounted is still released by the destructor.
    ok_ = true;
  }
  ~Archive() {
    // Runs before the members are destroyed, so the PC still exists for the unmount. After
    // commit() the handle is 0 and nothing is unmounted twice.
    if (handle_ != 0) volume_unmount(handle_);
  }
  bool ok() const { return ok_; }
  int error() const { return error_; }
  std::string dos(const fs::path& host) const { return pc_->dos(host); }
  // Unmounts and puts the changed copy in place of the archive.
  int commit() {
    // The order is essential: the volume is unmounted while the PC exists, the PC is then
    // destroyed so that it no longer has the copy open, and only after that does the copy replace
    // the archive. The object cannot translate paths afterwards.
    volume_unmount(handle_);
    handle_ = 0;
    pc_.reset();
    std::string error;
    if (!change_.commit(error)) return report_.fail("", error);
    return EXIT_OK;
  }

 private:
  const Reporter& report_;
  ArchiveChange change_;  // outlives the PC that has the copy open
  std::optional<Pc> pc_;
  int16_t handle_ = 0;
  bool ok_ = false;
  int error_ = EXIT_FAILED;
};

// ---- the commands

int create(const fs::path& archive, bool force, std::chrono::milliseconds wait, const Reporter& report) {
  // There is no volume to mount yet, so this uses the change object directly instead of an
  // Archive.
  ArchiveChange change;
  std::string error;
  if (!change.begin_new(archive, force, wait, error)) return report.fail("", error);
  {
    // The inner scope ends the PC before the commit, for the same reason that Archive::commit()
    // resets its own.
    Pc pc({change.copy()});
    const int16_t handle = volume_create(pc.dos(change.copy()));
    if (handle == 0) return report.fail("", with_cause("cannot be created"));
    volume_unmount(handle);
  }
  if (!change.commit(error)) return report.fail("", error);
  return EXIT_OK;
}

struct ListOptions {
  bool long_form = false;
  bool recursive = false;
};

// `prefix` is the path below the listed directory, such as "art/", and a directory's name gets a
// closing slash. The chunk chain is examined only for files in the long form, where a damaged
// chain is noted on the line and the listing goes on.
void list_entry(const DirEntry& e, const std::string& prefix, const ListOptions& o, std::ostream& out) {
  const bool dir = e.type == ENTRY_DIRECTORY;
  const std::string name = prefix + entry_name(e) + (dir ? "/" : "");
  if (!o.long_form) {
    out << name << "\n";
    return;
  }
  if (dir) {
    out << "d " << std::setw(10) << "-" << " " << std::setw(6) << "-" << "  " << name << "\n";
    return;
  }
  const ChainSummary chain = chain_summary(e.position);
  out << "- " << std::setw(10) << chain.size << " " << std::setw(6) << chain.chunks << "  " << name;
  if (!chain.problem.empty()) out << "  (" << chain.problem << ")";
  out << "\n";
}

// Lists the current directory, which the caller must have entered. Positions in `seen` identify
// directories, so damaged links that form a circle cannot make the recursion endless.
void list_directory(const std::string& prefix, const ListOptions& o, std::ostream& out,
                    std::unordered_set<uint32_t>& seen) {
  VolumeState& st = volume_state();
  seen.insert(st.cwd_pos);
  // A copy is needed because the recursion loads other directories into the same shared block
  // while this loop is still running.
  const std::vector<DirEntry> entries(st.block.entries, st.block.entries + DIR_ENTRIES);
  for (const DirEntry& e : entries) {
    // Besides slots that are neither file nor directory, the link to the parent is skipped, as
    // following it would lead back up the tree.
    if ((e.type != ENTRY_FILE && e.type != ENTRY_DIRECTORY) || entry_is_parent_link(e)) continue;
    list_entry(e, prefix, o, out);
    // A directory met a second time is still printed by the line above, but not entered again.
    if (!o.recursive || e.type != ENTRY_DIRECTORY || seen.count(e.position)) continue;
    const uint32_t here = st.cwd_pos;
    if (volume_restore_directory(e.position)) list_directory(prefix + entry_name(e) + "/", o, out, seen);
    // Runs also when the child could not be loaded, so the next entry starts from this directory
    // again.
    volume_restore_directory(here);
  }
}

int list(const fs::path& archive, const std::string& path, const ListOptions& o, std::ostream& out,
         const Reporter& report) {
  Archive a(archive, Access::READ, {}, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  uint16_t status = 0;
  switch (what_is(vpath, &status)) {
    case What::NOTHING:
      return report.fail(shown(path), status_text(status));
    case What::FILE: {
      // what_is leaves the current directory at the root, so the parent is entered to reach the
      // file's entry. The index needs no test because the same path was just found to be a file.
      enter(parent_of(vpath));
      const int index = dir_find(ENTRY_FILE, base_of(vpath));
      list_entry(volume_state().block.entries[index], "", o, out);
      return EXIT_OK;
    }
    case What::DIRECTORY: {
      enter(vpath);
      std::unordered_set<uint32_t> seen;
      list_directory("", o, out, seen);
      return EXIT_OK;
    }
  }
  return EXIT_OK;
}

// One host file to import, and where it goes.
struct Import {
  fs::path host;
  std::string vpath;
};

// The name a host path is imported under: its own last component, also
// when it is a link ("t/", "." and ".." name the directories they are).
std::string host_name(const fs::path& host) {
  // Works on the text of the path and leaves links unresolved. In /w/t, both "." and "../t/"
  // normalise to "/w/t/", which has no last component, so one step up yields "t".
  fs::path p = fs::absolute(host).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// Compares whole components, so "/a/tree2" is not inside "/a/tree", while a directory counts as
// inside itself. Both paths must be resolved already, or a link could hide where one really leads.
bool inside(const fs::path& dir, const fs::path& p) {
  auto d = dir.begin(), q = p.begin();
  for (; d != dir.end(); ++d, ++q)
    if (q == p.end() || *d != *q) return false;
  return true;
}

// What add will import: host files and trees walked before the archive is
// touched, so that every refusal comes first. Host names become volume names
// as they are; one that cannot be stored is refused. A link inside a tree is
// imported under its own name with its target's content when the target is
// inside the tree; one that leads out of the tree, or loops, is refused.
class ImportPlan {
 public:
  explicit ImportPlan(const Reporter& report) : report_(report) {}
  // A host path the user named: its links are followed wherever they lead.
  bool add(const fs::path& host, const std::string& into) {
    // The tree belongs to one named path, while the lists of directories and files grow over all
    // calls. After a refusal the plan is given up and must not be extended.
    tree_.clear();
    return plan(host, into, true);
  }
  int result() const { return result_; }
  const std::vector<std::string>& dirs() const { return dirs_; }
  const std::vector<Import>& files() const { return files_; }

 private:
  // Stores the exit status for result() and returns false, which unwinds the recursion in plan().
  bool refuse(const fs::path& host, const std::string& why) {
    result_ = report_.fail(host.string(), why);
    return false;
  }

  // Walks depth first and records a directory before its contents, so add() can create the
  // directories in list order and find each parent already there.
  bool plan(const fs::path& host, const std::string& into, bool named) {
    std::error_code ec;
    // Looks at the link itself, not at its target. The missing-file case is tested before `ec`
    // because that case can set `ec` as well.
    const fs::file_status own = fs::symlink_status(host, ec);
    if (host.empty()) return refuse(host, "an empty name names no file");
    if (own.type() == fs::file_type::not_found) return refuse(host, "no such file");
    if (ec) return refuse(host, ec.message());
    const bool link = fs::is_symlink(own);
    // Resolves every link on the way, and so also uncovers links that loop or lead to nothing.
    const fs::path real = fs::canonical(host, ec);
    if (ec == std::errc::too_many_symbolic_link_levels) return refuse(host, "a link that loops");
    if (ec == std::errc::no_such_file_or_directory) return refuse(host, "a link to nothing");
    if (ec) return refuse(host, ec.message());
    if (link && !named && !inside(tree_, real)) return refuse(host, "a link that leads out of the imported tree");
    const std::string name = host_name(host);
    if (!is_valid_name(name)) return refuse(host, std::string("cannot be stored: ") + NAME_RULE);
    const std::string vpath = join(into, name);
    const fs::file_status target = fs::status(real, ec);
    if (ec) return refuse(host, ec.message());
    if (fs::is_directory(target)) {
      // Only the directories between the top and the current one are compared. A link "t/a/up" to
      // "t" is refused, whereas a link to a sibling directory is walked and its content imported a
      // second time.
      if (std::find(walking_.begin(), walking_.end(), real) != walking_.end())
        return refuse(host, "a link to a directory that holds it, which loops");
      if (named) tree_ = real;
      dirs_.push_back(vpath);
      std::vector<fs::path> children;
      // A failed step ends the loop and leaves its error in `ec`, which is why the test comes
      // after the loop.
      for (auto it = fs::directory_iterator(host, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        children.push_back(it->path());
      if (ec) return refuse(host, "cannot be read: " + ec.message());
      // The system returns directory entries in no defined order; sorting makes the import order
      // repeatable.
      std::sort(children.begin(), children.end());
      walking_.push_back(real);
      for (const fs::path& child : children)
        if (!plan(child, vpath, false)) return false;
      walking_.pop_back();
      return true;
    }
    if (!fs::is_regular_file(target)) return refuse(host, "not a regular file or a directory");
    // Opening the file proves that it can be read before the archive is locked and copied. The
    // non-blocking flag keeps the call from hanging should the path have become a pipe since it
    // was checked.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(host, std::string("cannot be read: ") + std::strerror(errno));
    ::close(fd);
    files_.push_back({host, vpath});
    return true;
  }

  const Reporter& report_;
  int result_ = EXIT_OK;
  std::vector<std::string> dirs_;
  std::vector<Import> files_;
  fs::path tree_;                 // the named directory being walked, resolved
  std::vector<fs::path> walking_;  // its directories from the top down to the current one
};

int add(const fs::path& archive, const std::vector<fs::path>& inputs, const std::string& into,
        std::chrono::milliseconds wait, const Reporter& report) {
  const std::string target = volume_path(into);
  ImportPlan plan(report);
  // The complete plan is made before the archive is opened, so a refused input costs neither a
  // wait for the lock nor a working copy.
  for (const fs::path& input : inputs)
    if (!plan.add(input, target)) return plan.result();
  std::vector<fs::path> hosts;
  for (const Import& f : plan.files()) hosts.push_back(f.host);
  Archive a(archive, Access::CHANGE, wait, hosts, report);
  if (!a.ok()) return a.error();
  if (what_is(target) != What::DIRECTORY) return report.fail(shown(into), "no such directory");
  for (const std::string& dir : plan.dirs()) {
    // An existing directory is kept and receives the new files, so adding a tree again merges it
    // into the old one.
    if (what_is(dir) == What::DIRECTORY) continue;
    if (!volume_make_directory(dir))
      return report.fail(shown(dir), with_cause("cannot make the directory (full, or a damaged volume)"));
  }
  for (const Import& f : plan.files()) {
    // A file that exists is replaced whole: importing over it would keep a longer old tail.
    const What there = what_is(f.vpath);
    if (there == What::DIRECTORY) return report.fail(shown(f.vpath), "is a directory in the volume");
    if (there == What::FILE && !volume_delete(f.vpath))
      return report.fail(shown(f.vpath), with_cause("the old file cannot be removed"));
    volume_change_directory("\\");
    if (!volume_import(a.dos(f.host), f.vpath)) {
      // The import reports only success or failure, so the parent directory is searched for a free
      // slot to tell a full directory from other causes.
      const bool full = enter(parent_of(f.vpath)) && dir_find_free() < 0;
      return report.fail(f.host.string(), full ? status_text(STREAM_NO_ENTRY) : with_cause("cannot be imported"));
    }
  }
  // Reached only when every file was imported. An earlier return drops the working copy, including
  // the files that had already gone into it.
  return a.commit();
}

// Why a host file cannot be written, or "".
std::string unwritable(const fs::path& file, const fs::path& archive) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return "it is a directory";
  // Compares file identity and not spelling, so another link to the archive is recognised too.
  if (fs::equivalent(file, archive, ec)) return "it is the archive itself";
  // pathconf returns -1 when there is no limit or it cannot be told; the length is then not tested
  // here.
  const long name_max = ::pathconf(file.has_parent_path() ? file.parent_path().c_str() : ".", _PC_NAME_MAX);
  if (name_max > 0 && file.filename().string().size() > size_t(name_max)) return std::strerror(ENAMETOOLONG);
  // An existing file needs write permission of its own. A new one needs write and search
  // permission on its directory, which the last line tests.
  if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::exists(dir, ec)) return "no such directory " + dir.string();
  if (!fs::is_directory(dir, ec)) return dir.string() + " is not a directory";
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

// Whether the standard output is the archive file itself (kvvol get ... >> ARCHIVE).
bool standard_output_is(const fs::path& archive) {
  struct stat out, file;
  // Device and inode together identify a file, whatever name the shell opened it by. A closed
  // standard output makes fstat fail and gives false.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(archive.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
         out.st_ino == file.st_ino;
}

// There are two routes out: a host file is written by the library's export on the emulated PC,
// while standard output is fed piece by piece from a stream opened here.
int get(const fs::path& archive, const std::string& path, const std::string& output, std::ostream& out,
        const Reporter& report) {
  const std::string vpath = volume_path(path);
  const bool to_stdout = output == "-";
  std::vector<fs::path> others;
  fs::path target;
  const auto cannot_write = [&](const std::string& why) {
    return report.fail(shown(path), "cannot write the output " + (to_stdout ? "-" : target.string()) + ": " + why);
  };
  if (to_stdout && standard_output_is(archive)) return cannot_write("it is the archive itself");
  if (!to_stdout) {
    target = output.empty() ? fs::path(base_of(vpath)) : fs::path(output);
    // With an explicit output, a refusal comes before the archive is mounted. The default name is
    // still provisional at this point, so its verdict is left to the second check below.
    if (const std::string why = unwritable(target, archive); !why.empty() && !output.empty()) return cannot_write(why);
    others.push_back(target);
  }
  Archive a(archive, Access::READ, {}, others, report);
  if (!a.ok()) return a.error();
  uint16_t status = 0;
  const What what = what_is(vpath, &status);
  if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory");
  if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
  if (!to_stdout) {
    // The stored spelling names the default output.
    if (output.empty()) {
      enter(parent_of(vpath));
      target = fs::path(entry_name(volume_state().block.entries[dir_find(ENTRY_FILE, base_of(vpath))]));
      volume_change_directory("\\");
    }
    if (const std::string why = unwritable(target, archive); !why.empty()) return cannot_write(why);
    if (!volume_export(vpath, a.dos(target))) {
      std::error_code ec;
      // A failed export can leave part of the file behind, so the target is removed. The chain is
      // then examined to tell a damaged source from a failed write on the host.
      fs::remove(target, ec);
      const ChainSummary chain = chain_summary(volume_open_file(vpath).position);
      if (!chain.problem.empty()) return report.fail(shown(path), "cannot be exported: " + chain.problem);
      return cannot_write(with_cause("the write failed"));
    }
    return EXIT_OK;
  }
  Stream stream;
  stream_open(&stream, vpath, STREAM_READ);
  MemoryBlock buffer{};
  uint32_t size = stream_size(stream);
  // The allocation is attempted only when the stream opened properly. `sound` describes the
  // reading side alone, which later separates damage in the volume from trouble with the output.
  bool sound = stream.status == STREAM_OK && block_alloc(buffer, VOLUME_COPY_PIECE, MEM_PREFER_CONVENTIONAL);
  std::vector<char> bytes(VOLUME_COPY_PIECE);
  while (sound && size > 0) {
    // The piece size of 64000 fits into 16 bits, so the cast loses nothing. A file of 150000 bytes
    // goes out as 64000, 64000 and 22000.
    const uint16_t n = uint16_t(std::min(size, VOLUME_COPY_PIECE));
    sound = stream.read(buffer, 0, n) == 1;
    if (!sound) break;
    // The stream reads into the emulated PC's memory; this copies the piece into a host buffer
    // that the output stream can take.
    pc::machine().mem.load(buffer.window, {reinterpret_cast<uint8_t*>(bytes.data()), n});
    // Cleared so that a value found after a failed write comes from that write and not from an
    // earlier call.
    errno = 0;
    if (!out.write(bytes.data(), n)) break;
    size -= n;
  }
  // The error number and the stream's status are both saved before the cleanup calls, which may
  // change them.
  int write_error = errno;
  const uint16_t final_status = stream.status;
  block_free(buffer);
  stream_close(&stream, 0);
  if (!sound) return report.fail(shown(path), status_text(final_status));
  errno = 0;
  // Output may still be held in the stream's buffer, so a full disk can show up only at this
  // flush.
  if (out && !out.flush()) write_error = errno;
  // A full disk or a closed pipe: what was written is not the file.
  if (!out) return cannot_write(write_error ? std::strerror(write_error) : "the write failed");
  return EXIT_OK;
}

// The library call answers only yes or no, so the likely reasons for a failure are tested one by
// one beforehand to give each its own message.
int make_directory(const fs::path& archive, const std::string& path, std::chrono::milliseconds wait,
                   const Reporter& report) {
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  if (vpath == "\\" || what_is(vpath) == What::DIRECTORY) return report.fail(shown(path), "exists already");
  if (!is_valid_name(base_of(vpath))) return report.fail(shown(path), NAME_RULE);
  if (what_is(parent_of(vpath)) != What::DIRECTORY) return report.fail(shown(path), "no such directory");
  // Enters the parent because the search for a free slot looks at the current directory.
  if (!enter(parent_of(vpath)) || dir_find_free() < 0) return report.fail(shown(path), status_text(STREAM_NO_ENTRY));
  volume_change_directory("\\");
  if (!volume_make_directory(vpath)) return report.fail(shown(path), with_cause("cannot make the directory"));
  return a.commit();
}

int remove(const fs::path& archive, const std::vector<std::string>& paths, std::chrono::milliseconds wait,
           const Reporter& report) {
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  // Each path is looked up afresh, since removing a file moves the chunks behind it. Naming a file
  // twice fails at the second lookup, and with no commit the first removal is dropped as well.
  for (const std::string& path : paths) {
    const std::string vpath = volume_path(path);
    uint16_t status = 0;
    const What what = what_is(vpath, &status);
    if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory (only files are removed)");
    if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
    if (!volume_delete(vpath)) return report.fail(shown(path), with_cause("cannot be removed"));
  }
  return a.commit();
}

int rename(const fs::path& archive, const std::string& path, const std::string& new_name,
           std::chrono::milliseconds wait, const Reporter& report) {
  // Needs no archive, so a bad name is refused before waiting for the lock.
  if (!is_valid_name(new_name)) return report.fail(new_name, std::string("cannot be a name: ") + NAME_RULE);
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  uint16_t status = 0;
  const What what = what_is(vpath, &status);
  if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory (only files are renamed)");
  if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
  const std::string other = join(parent_of(vpath), new_name);
  // Equal positions mean that both names lead to the same file, as when the new name is the old
  // one; that is allowed, and only a different file blocks the rename.
  if (what_is(other) == What::FILE && volume_open_file(other).position != volume_open_file(vpath).position)
    return report.fail(shown(other), "exists already");
  if (!volume_rename(vpath, new_name)) return report.fail(shown(path), with_cause("cannot be renamed"));
  return a.commit();
}

int check(const fs::path& archive, std::ostream& out, const Reporter& report) {
  // Opened for reading, which skips the damage test that changing commands make, so a damaged
  // archive can still be examined as long as it mounts.
  Archive a(archive, Access::READ, {}, {}, report);
  if (!a.ok()) return a.error();
  const int problems = check_current_volume(archive.string(), out);
  if (problems > 0) {
    out << archive.string() << ": " << problems << (problems == 1 ? " problem\n" : " problems\n");
    return EXIT_FAILED;
  }
  out << archive.string() << ": no problems\n";
  return EXIT_OK;
}

}  // namespace

int kvvol_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"kvvol: create, list, fill and check volume archives", "kvvol"};
  // Zero commands are accepted by the parser so that the test after parsing can answer with a line
  // that lists the commands.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "kvvol " KV_VERSION);

  // The subcommands share these variables. That works because at most one of them is parsed in a
  // run.
  std::string archive, path, output, into = "/", new_name;
  std::vector<std::string> paths;
  std::vector<fs::path> files;
  ListOptions list_options;
  bool force = false;
  double wait_seconds = DEFAULT_WAIT_SECONDS;
  // The changing commands wait for one another, a bounded time.
  const auto add_wait = [&](CLI::App* command) {
    command->add_option("--wait", wait_seconds, "seconds to wait while another kvvol changes the archive (default 10)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, MAX_WAIT_SECONDS));
  };

  CLI::App* c_create = app.add_subcommand("create", "make a new, empty volume (4521 bytes)");
  c_create->add_option("ARCHIVE", archive, "the volume file")->required();
  c_create->add_flag("-f,--force", force, "replace an existing file");
  add_wait(c_create);

  CLI::App* c_ls = app.add_subcommand("ls", "list a directory: type, size (sum of chunks), chunk count");
  c_ls->add_flag("-l", list_options.long_form, "type, size and chunk count with each name");
  c_ls->add_flag("-R", list_options.recursive, "the directories below too");
  c_ls->add_option("ARCHIVE", archive, "the volume file")->required();
  c_ls->add_option("PATH", path, "a directory or file inside the volume (default: the root)");

  CLI::App* c_add = app.add_subcommand("add", "import host files and directory trees");
  c_add->add_option("ARCHIVE", archive, "the volume file")->required();
  c_add->add_option("FILE", files, "host files or directories")->required();
  c_add->add_option("-C,--directory", into, "the volume directory to import into (default: the root)");
  add_wait(c_add);

  CLI::App* c_get = app.add_subcommand("get", "export a file of the volume");
  c_get->add_option("ARCHIVE", archive, "the volume file")->required();
  c_get->add_option("PATH", path, "the file inside the volume")->required();
  c_get->add_option("-o,--output", output, "the host file to write (default: the file's name here; - for standard output)");

  CLI::App* c_mkdir = app.add_subcommand("mkdir", "make a directory inside the volume");
  c_mkdir->add_option("ARCHIVE", archive, "the volume file")->required();
  c_mkdir->add_option("PATH", path, "the new directory")->required();
  add_wait(c_mkdir);

  CLI::App* c_rm = app.add_subcommand("rm", "remove files; the volume is compacted");
  c_rm->add_option("ARCHIVE", archive, "the volume file")->required();
  c_rm->add_option("PATH", paths, "files inside the volume")->required();
  add_wait(c_rm);

  CLI::App* c_mv = app.add_subcommand("mv", "rename a file within its directory");
  c_mv->add_option("ARCHIVE", archive, "the volume file")->required();
  c_mv->add_option("PATH", path, "the file inside the volume")->required();
  c_mv->add_option("NEWNAME", new_name, "its new name")->required();
  add_wait(c_mv);

  CLI::App* c_check = app.add_subcommand("check", "walk every directory and chain; exit 1 on any problem");
  c_check->add_option("ARCHIVE", archive, "the volume file")->required();

  // Command-line errors are one line each, naming the command they belong to.
  const auto usage = [&](const std::string& command, const std::string& problem) {
    const std::string help = command.empty() ? "kvvol --help" : "kvvol " + command + " --help";
    err << "kvvol: " << (command.empty() ? "" : command + ": ") << problem << " (see " << help << ")\n";
    return EXIT_USAGE;
  };
  std::string commands;
  // Checked before parsing, so that a mistyped command gets a message naming the valid ones. No
  // argument at all, or one that starts with a dash, is left to the parser.
  bool known = argc < 2 || argv[1][0] == '-';
  // An empty filter yields every defined subcommand, whereas the call without arguments further
  // down yields only those that were parsed.
  for (const CLI::App* c : app.get_subcommands({})) {
    commands += (commands.empty() ? "" : ", ") + c->get_name();
    known = known || c->get_name() == argv[1];
  }
  if (!known) return usage("", "unknown command '" + std::string(argv[1]) + "'; the commands are " + commands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The library throws for help and version too, with exit code 0, so these are separated from
    // real errors here.
    if (e.get_exit_code() == 0) {
      if (dynamic_cast<const CLI::CallForVersion*>(&e)) out << "kvvol " KV_VERSION "\n";
      else app.exit(e, out, err);
      return EXIT_OK;
    }
    std::string command;
    // Finds the subcommand in which parsing stopped, so that the hint points to its own help; the
    // name stays empty for an error outside a subcommand.
    for (const CLI::App* c : app.get_subcommands({}))
      if (c->parsed()) command = c->get_name();
    return usage(command, e.what());
  }
  if (app.get_subcommands().empty()) return usage("", "a command is required: " + commands);
  // Built after parsing because it copies the archive name, which is empty until then.
  const Reporter report{err, archive};
  // Fractions are rounded to whole milliseconds: 0.5 seconds becomes 500.
  const auto wait = std::chrono::milliseconds(std::llround(wait_seconds * 1000));
  // A host error that nothing above turned into a line of its own (a path
  // the system refuses to resolve) is still one line, and the archive is
  // unchanged: a working copy is removed on the way out.
  try {
    if (c_create->parsed()) return create(archive, force, wait, report);
    if (c_ls->parsed()) return list(archive, path, list_options, out, report);
    if (c_add->parsed()) return add(archive, files, into, wait, report);
    if (c_get->parsed()) return get(archive, path, output, out, report);
    if (c_mkdir->parsed()) return make_directory(archive, path, wait, report);
    if (c_rm->parsed()) return remove(archive, paths, wait, report);
    if (c_mv->parsed()) return rename(archive, path, new_name, wait, report);
    // The only command left, since one was certainly parsed and the seven others have been tested.
    return check(archive, out, report);
  } catch (const fs::filesystem_error& e) {
    return report.fail(e.path1().string(), e.code().message());
  } catch (const std::exception& e) {
    return report.fail("", e.what());
  }
}

}  // namespace tools
