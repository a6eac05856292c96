#include "tools/kvvol_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_format.h"
#include "storage/volume_maintenance.h"
#include "tools/kvvol_check.h"
#include "tools/kvvol_paths.h"

namespace tools {

using namespace storage;
namespace fs = std::filesystem;

namespace {

// How much is imported between two starts of writing the copy out.
constexpr uint64_t WRITE_OUT_BYTES = 2 << 20;

// One host file to import, and where it goes.
struct Import {
  fs::path host;  // as the user reaches it (for messages)
  fs::path real;  // absolute and resolved
  std::string vpath;
  uint64_t size = 0;
};

// The name a host path is imported under: its own last component, also
// when it is a link ("t/", "." and ".." name the directories they are).
std::string host_name(const fs::path& host) {
  fs::path p = fs::absolute(host).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

bool inside(const fs::path& dir, const fs::path& p) {
  auto d = dir.begin(), q = p.begin();
  for (; d != dir.end(); ++d, ++q)
    if (q == p.end() || *d != *q) return false;
  return true;
}

std::string lowercase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
    tree_.clear();
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(host, ec);
    if (host.empty()) return refuse(host, "an empty name names no file");
    if (own.type() == fs::file_type::not_found) return refuse(host, "no such file");
    if (ec) return refuse(host, ec.message());
    return plan(host, own, {}, into, true);
  }
  int result() const { return result_; }
  const std::vector<std::string>& dirs() const { return dirs_; }
  // Each volume path once: a later host file of the same name wins. Taken
  // once, out of the plan.
  std::vector<Import> take_files();
  // The most the archive can grow by: every file and directory new.
  uint64_t most_added() const;

 private:
  bool refuse(const fs::path& host, const std::string& why) {
    result_ = report_.fail(host.string(), why);
    return false;
  }
  bool plan(const fs::path& host, fs::file_status own, fs::path real, const std::string& into,
            bool named);
  bool plan_directory(const fs::path& host, const fs::path& real, const std::string& vpath,
                      bool named);
  bool plan_child(const fs::directory_entry& child, const fs::path& real, const std::string& vpath);
  // `folder`: the open folder that holds `real` by its last component, or -1.
  bool plan_file(const fs::path& host, const fs::path& real, const std::string& vpath, int folder);

  const Reporter& report_;
  int result_ = EXIT_OK;
  std::vector<std::string> dirs_;
  std::vector<Import> files_;
  uint64_t file_bytes_ = 0;        // of every file planned, headers included
  fs::path tree_;                  // the named directory being walked, resolved
  std::vector<fs::path> walking_;  // its directories from the top down to the current one
  int folder_fd_ = -1;             // the last of them, open (O_PATH), or -1
};

// `real` is the resolved path when the caller knows it (an entry of a
// resolved directory that is no link); otherwise it is found here.
bool ImportPlan::plan(const fs::path& host, fs::file_status own, fs::path real,
                      const std::string& into, bool named) {
  std::error_code ec;
  const bool link = fs::is_symlink(own);
  if (real.empty() || link) real = fs::canonical(host, ec);
  if (ec == std::errc::too_many_symbolic_link_levels) return refuse(host, "a link that loops");
  if (ec == std::errc::no_such_file_or_directory) return refuse(host, "a link to nothing");
  if (ec) return refuse(host, ec.message());
  if (link && !named && !inside(tree_, real))
    return refuse(host, "a link that leads out of the imported tree");
  const std::string name = named ? host_name(host) : host.filename().string();
  if (!is_valid_name(name)) return refuse(host, std::string("cannot be stored: ") + NAME_RULE);
  const std::string vpath = join(into, name);
  const fs::file_status target = link || named ? fs::status(real, ec) : own;
  if (ec) return refuse(host, ec.message());
  if (fs::is_directory(target)) return plan_directory(host, real, vpath, named);
  if (!fs::is_regular_file(target)) return refuse(host, "not a regular file or a directory");
  return plan_file(host, real, vpath, link || named ? -1 : folder_fd_);
}

bool ImportPlan::plan_directory(const fs::path& host, const fs::path& real,
                                const std::string& vpath, bool named) {
  if (std::find(walking_.begin(), walking_.end(), real) != walking_.end())
    return refuse(host, "a link to a directory that holds it, which loops");
  if (named) tree_ = real;
  dirs_.push_back(vpath);
  std::error_code ec;
  // By name: the entries of one folder differ in their last component only.
  std::vector<std::pair<std::string, fs::directory_entry>> children;
  for (auto it = fs::directory_iterator(host, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    children.emplace_back(it->path().filename().native(), *it);
  if (ec) return refuse(host, "cannot be read: " + ec.message());
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  walking_.push_back(real);
  // The entries' files are looked at from their folder, held open, when it can be.
  const int outer = folder_fd_;
  folder_fd_ = ::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool planned = true;
  for (auto child = children.begin(); planned && child != children.end(); ++child)
    planned = plan_child(child->second, real, vpath);
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = outer;
  if (!planned) return false;
  walking_.pop_back();
  return true;
}

bool ImportPlan::plan_child(const fs::directory_entry& child, const fs::path& real,
                            const std::string& vpath) {
  // The kind the directory listing gave: no lookup per entry.
  std::error_code ec;
  const fs::file_status own = child.is_symlink(ec)     ? fs::file_status(fs::file_type::symlink)
                              : child.is_directory(ec) ? fs::file_status(fs::file_type::directory)
                              : child.is_regular_file(ec) ? fs::file_status(fs::file_type::regular)
                                                          : child.symlink_status(ec);
  if (ec) return refuse(child.path(), ec.message());
  return plan(child.path(), own, real / child.path().filename(), vpath, false);
}

bool ImportPlan::plan_file(const fs::path& host, const fs::path& real, const std::string& vpath,
                           int folder) {
  // Whether this process may read it, and its size, without opening it; from
  // its folder when that is open (`real` is the folder's path and the name).
  const int from = folder >= 0 ? folder : AT_FDCWD;
  const char* at = folder >= 0 ? real.c_str() + real.native().rfind('/') + 1 : real.c_str();
  struct stat st;
  if (::faccessat(from, at, R_OK, AT_EACCESS) != 0 || ::fstatat(from, at, &st, 0) != 0)
    return refuse(host, std::string("cannot be read: ") + std::strerror(errno));
  const uint64_t size = uint64_t(st.st_size);
  // The chunk's length and every position are 32-bit.
  if (!too_large(VOLUME_EMPTY_SIZE + sizeof(ChunkHeader) + size).empty())
    return refuse(host, "is " + std::to_string(size) + " bytes, too large: " + VOLUME_LIMIT);
  files_.push_back({host, real, vpath, size});
  file_bytes_ += sizeof(ChunkHeader) + size;
  return true;
}

std::vector<Import> ImportPlan::take_files() {
  std::unordered_map<std::string, size_t> last;
  for (size_t i = 0; i < files_.size(); ++i) last[lowercase(files_[i].vpath)] = i;
  std::vector<Import> once;
  for (size_t i = 0; i < files_.size(); ++i)
    if (last[lowercase(files_[i].vpath)] == i) once.push_back(std::move(files_[i]));
  files_.clear();
  return once;
}

uint64_t ImportPlan::most_added() const {
  return uint64_t(dirs_.size()) * sizeof(DirBlock) + file_bytes_;
}

// The bytes the chain at `first` takes in the volume file, headers included.
uint64_t chain_bytes(uint32_t first) {
  const ChainSummary chain = chain_summary(first);
  return chain.size + uint64_t(chain.chunks) * sizeof(ChunkHeader);
}

// Every name the mounted archive holds, by its path in lower case: one walk
// of the directories instead of a lookup from the root per planned name. A
// file wins over a directory of its name, as lookups go.
class VolumeIndex {
 public:
  VolumeIndex() {
    const uint32_t root = volume_state().root_pos;
    walk("\\", root);
    volume_restore_directory(root);
  }
  What what(const std::string& vpath) const {
    if (vpath == "\\") return What::DIRECTORY;
    const auto it = names_.find(lowercase(vpath));
    return it == names_.end() ? What::NOTHING : it->second;
  }
  void add(const std::string& vpath, What what) { names_.emplace(lowercase(vpath), what); }

 private:
  void walk(const std::string& dir, uint32_t position) {
    if (!seen_.insert(position).second || !volume_restore_directory(position)) return;
    const std::vector<DirEntry> entries(volume_state().block.entries,
                                        volume_state().block.entries + DIR_ENTRIES);
    for (const DirEntry& e : entries) {
      if ((e.type != ENTRY_FILE && e.type != ENTRY_DIRECTORY) || entry_is_parent_link(e)) continue;
      const std::string path = join(dir, entry_name(e));
      const What what = e.type == ENTRY_FILE ? What::FILE : What::DIRECTORY;
      if (auto [it, fresh] = names_.emplace(lowercase(path), what); !fresh && what == What::FILE)
        it->second = what;
      if (what == What::DIRECTORY) walk(path, e.position);
    }
  }

  std::unordered_map<std::string, What> names_;
  std::unordered_set<uint32_t> seen_;
};

// How far the mounted archive grows: new directories and files added, the
// files they replace taken away.
int64_t growth(const ImportPlan& plan, const std::vector<Import>& files) {
  const VolumeIndex index;
  int64_t bytes = 0;
  for (const std::string& dir : plan.dirs())
    if (index.what(dir) != What::DIRECTORY) bytes += int64_t(sizeof(DirBlock));
  for (const Import& f : files) {
    bytes += int64_t(sizeof(ChunkHeader) + f.size);
    if (index.what(f.vpath) == What::FILE)
      bytes -= int64_t(chain_bytes(volume_open_file(f.vpath).position));
  }
  return bytes;
}

// Refuses, before anything is written, a change whose archive the format
// cannot hold. Only a change that might not fit is measured exactly, on the
// archive as it is (read-only).
bool fits(const fs::path& archive, const ImportPlan& plan, const std::vector<Import>& files,
          const std::vector<fs::path>& hosts, const Reporter& report) {
  std::error_code ec;
  const uint64_t now = fs::file_size(archive, ec);
  if (ec || too_large(now + plan.most_added()).empty()) return true;
  const Archive a(archive, Access::READ, {}, {}, report, hosts);
  if (!a.ok()) return true;  // the change itself says why
  const std::string why = too_large(uint64_t(int64_t(now) + growth(plan, files)));
  if (why.empty()) return true;
  report.fail("", why);
  return false;
}

// A planned name that the archive (or the plan) holds as the other kind: a
// directory and a file of one name would hide one of them.
bool kinds_clash(const ImportPlan& plan, const std::vector<Import>& files, const VolumeIndex& index,
                 const Reporter& report) {
  std::unordered_set<std::string> planned_dirs;
  for (const std::string& dir : plan.dirs()) {
    planned_dirs.insert(lowercase(dir));
    if (index.what(dir) != What::FILE) continue;
    report.fail(shown(dir), "exists already as a file in the volume");
    return true;
  }
  for (const Import& f : files) {
    if (!planned_dirs.count(lowercase(f.vpath)) && index.what(f.vpath) != What::DIRECTORY) continue;
    report.fail(shown(f.vpath), "is a directory in the volume");
    return true;
  }
  return false;
}

// Every file that is replaced goes first, whole (importing over it would
// keep a longer old tail), with one compaction for all of them.
bool remove_replaced(const std::vector<Import>& files, const VolumeIndex& index,
                     const Reporter& report) {
  std::vector<ChunkSpan> removed;
  for (const Import& f : files) {
    if (index.what(f.vpath) != What::FILE || volume_unlink(f.vpath, removed)) continue;
    report.fail(shown(f.vpath), with_cause("the old file cannot be removed"));
    return false;
  }
  if (volume_compact(std::move(removed))) return true;
  report.fail("", with_cause("cannot be compacted"));
  return false;
}

}  // namespace

int add(const fs::path& archive, const std::vector<fs::path>& inputs, const std::string& into,
        std::chrono::milliseconds wait, const Reporter& report) {
  const std::string target = volume_path(into);
  if (const std::string why = path_problem(target); !why.empty())
    return report.fail(shown(into), why);
  ImportPlan plan(report);
  for (const fs::path& input : inputs)
    if (!plan.add(input, target)) return plan.result();
  const std::vector<Import> files = plan.take_files();
  // The drive holds every file's folder: one file of each run of a folder tells it.
  std::vector<fs::path> hosts;
  std::string_view folder;
  for (const Import& f : files) {
    const std::string& real = f.real.native();
    if (real.compare(0, real.rfind('/'), folder) == 0) continue;
    hosts.push_back(f.real);
    folder = std::string_view(hosts.back().native()).substr(0, real.rfind('/'));
  }
  if (!fits(archive, plan, files, hosts, report)) return EXIT_FAILED;
  Archive a(archive, Access::CHANGE, wait, {}, report, hosts);
  if (!a.ok()) return a.error();
  if (what_is(target) != What::DIRECTORY) return report.fail(shown(into), "no such directory");
  VolumeIndex index;
  if (kinds_clash(plan, files, index, report) || !remove_replaced(files, index, report))
    return EXIT_FAILED;
  for (const std::string& dir : plan.dirs()) {
    if (index.what(dir) == What::DIRECTORY) continue;
    volume_change_directory("\\");
    if (!volume_make_directory(dir))
      return report.fail(shown(dir),
                         with_cause("cannot make the directory (full, or a damaged volume)"));
    index.add(dir, What::DIRECTORY);
  }
  // Each file from the directory it goes into, entered once for the files
  // that go there one after another.
  std::string here;
  uint64_t since_write_out = 0;
  for (const Import& f : files) {
    if ((since_write_out += f.size) >= WRITE_OUT_BYTES) {
      a.write_out();
      since_write_out = 0;
    }
    if (const std::string dir = parent_of(f.vpath); dir != here) {
      if (!enter(dir)) return report.fail(shown(dir), "no such directory");
      here = dir;
    }
    if (!volume_import(a.dos_resolved(f.real), base_of(f.vpath))) {
      const bool full = enter(parent_of(f.vpath)) && dir_find_free() < 0;
      return report.fail(f.host.string(),
                         full ? status_text(STREAM_NO_ENTRY) : with_cause("cannot be imported"));
    }
  }
  return a.commit();
}

}  // namespace tools
