#include "tools/kvvol.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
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

const char* const NAME_RULE = "a volume name is 1 to 12 letters, digits and . _ # ! $ &";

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
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path[0] != '\\') path.insert(path.begin(), '\\');
  return path;
}

// The same path as kvvol shows it.
std::string shown(const std::string& path) {
  std::string s = volume_path(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string parent_of(const std::string& vpath) {
  const size_t cut = vpath.find_last_of('\\');
  return cut == 0 ? "\\" : vpath.substr(0, cut);
}

std::string base_of(const std::string& vpath) { return vpath.substr(vpath.find_last_of('\\') + 1); }

std::string join(const std::string& dir, const std::string& name) {
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

// One error line: the archive, the path, the reason.
struct Reporter {
  std::ostream& err;
  std::string archive;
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
    config.profile = &profile_;
    config.c_drive = binding_.root();
    machine_ = std::make_unique<pc::Machine>(config);
  }
  std::string dos(const fs::path& host) const { return binding_.dos_path(host); }

 private:
  HostBinding binding_;
  pc::Profile profile_ = pc::default_profile();
  std::unique_ptr<pc::Machine> machine_;
};

enum class What { NOTHING, FILE, DIRECTORY };

// What a volume path names, from the root; the current directory is left at the root.
What what_is(const std::string& vpath, uint16_t* status = nullptr) {
  volume_change_directory("\\");
  if (vpath == "\\") return What::DIRECTORY;
  const VolumeLookup found = volume_open_file(vpath);
  if (status) *status = found.status;
  if (found.status == STREAM_OK) return What::FILE;
  const uint32_t root = volume_state().cwd_pos;
  std::string_view last;
  What what = What::NOTHING;
  if (volume_walk(vpath, last, false) == STREAM_OK && dir_find(ENTRY_DIRECTORY, last) >= 0) what = What::DIRECTORY;
  volume_restore_directory(root);
  return what;
}

// Makes the directory `vpath` current; false when it is not one.
bool enter(const std::string& vpath) {
  volume_change_directory("\\");
  if (vpath == "\\") return true;
  std::string_view last;
  if (volume_walk(vpath, last, false) != STREAM_OK) return false;
  const int dir = dir_find(ENTRY_DIRECTORY, last);
  return dir >= 0 && volume_enter(dir) == STREAM_OK;
}

// A mounted archive; a changing command mounts a copy that replaces the
// archive only when commit() is called.
class Archive {
 public:
  Archive(const fs::path& archive, bool changing, std::vector<fs::path> others, const Reporter& report)
      : host_(archive), report_(report) {
    if (!fs::is_regular_file(archive)) {
      error_ = report.fail("", "no such archive");
      return;
    }
    fs::path target = archive;
    if (changing) {
      if (::access(archive.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        error_ = report.fail("", "the archive is read-only");
        return;
      }
      copy_ = archive.parent_path() / ("." + archive.filename().string() + ".kvvol-new");
      std::error_code ec;
      fs::copy_file(archive, copy_, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        error_ = report.fail("", "cannot make a working copy: " + ec.message());
        copy_.clear();
        return;
      }
      target = copy_;
    }
    others.push_back(target);
    pc_.emplace(others);
    handle_ = changing ? volume_mount(pc_->dos(target)) : volume_mount_read_only(pc_->dos(target));
    if (handle_ == 0) error_ = report.fail("", "not a volume, or it cannot be opened");
  }
  ~Archive() {
    if (handle_ != 0) volume_unmount(handle_);
    pc_.reset();
    if (!copy_.empty()) {
      std::error_code ec;
      fs::remove(copy_, ec);
    }
  }
  bool ok() const { return handle_ != 0; }
  int error() const { return error_; }
  std::string dos(const fs::path& host) const { return pc_->dos(host); }
  // Unmounts and puts the changed copy in place of the archive.
  int commit() {
    volume_unmount(handle_);
    handle_ = 0;
    pc_.reset();
    // An exchange of the two names is as atomic as a rename over the archive,
    // and spares file systems that write a replacing file out at once.
    if (::renameat2(AT_FDCWD, copy_.c_str(), AT_FDCWD, host_.c_str(), RENAME_EXCHANGE) != 0) {
      std::error_code ec;
      fs::rename(copy_, host_, ec);
      if (ec) return report_.fail("", "cannot replace the archive: " + ec.message());
      copy_.clear();
    }
    return EXIT_OK;
  }

 private:
  fs::path host_, copy_;
  const Reporter& report_;
  std::optional<Pc> pc_;
  int16_t handle_ = 0;
  int error_ = EXIT_FAILED;
};

// ---- the commands

int create(const fs::path& archive, bool force, const Reporter& report) {
  if (fs::exists(archive) && !force) return report.fail("", "exists already (--force replaces it)");
  Pc pc({archive});
  const int16_t handle = volume_create(pc.dos(archive));
  if (handle == 0) return report.fail("", "cannot be created");
  volume_unmount(handle);
  return EXIT_OK;
}

struct ListOptions {
  bool long_form = false;
  bool recursive = false;
};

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

void list_directory(const std::string& prefix, const ListOptions& o, std::ostream& out,
                    std::unordered_set<uint32_t>& seen) {
  VolumeState& st = volume_state();
  seen.insert(st.cwd_pos);
  const std::vector<DirEntry> entries(st.block.entries, st.block.entries + DIR_ENTRIES);
  for (const DirEntry& e : entries) {
    if ((e.type != ENTRY_FILE && e.type != ENTRY_DIRECTORY) || entry_is_parent_link(e)) continue;
    list_entry(e, prefix, o, out);
    if (!o.recursive || e.type != ENTRY_DIRECTORY || seen.count(e.position)) continue;
    const uint32_t here = st.cwd_pos;
    if (volume_restore_directory(e.position)) list_directory(prefix + entry_name(e) + "/", o, out, seen);
    volume_restore_directory(here);
  }
}

int list(const fs::path& archive, const std::string& path, const ListOptions& o, std::ostream& out,
         const Reporter& report) {
  Archive a(archive, false, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  uint16_t status = 0;
  switch (what_is(vpath, &status)) {
    case What::NOTHING:
      return report.fail(shown(path), status_text(status));
    case What::FILE: {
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

// Host names become volume names as they are; one that cannot be stored is refused.
bool plan_imports(const fs::path& host, const std::string& into, std::vector<std::string>& dirs,
                  std::vector<Import>& files, const Reporter& report, int& result) {
  const std::string name = host_absolute(host).filename().string();
  if (!is_valid_name(name)) {
    result = report.fail(host.string(), std::string("cannot be stored: ") + NAME_RULE);
    return false;
  }
  const std::string vpath = join(into, name);
  if (fs::is_directory(host)) {
    dirs.push_back(vpath);
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(host)) children.push_back(entry.path());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
      if (!plan_imports(child, vpath, dirs, files, report, result)) return false;
    return true;
  }
  if (!fs::is_regular_file(host)) {
    result = report.fail(host.string(), "no such file");
    return false;
  }
  files.push_back({host, vpath});
  return true;
}

int add(const fs::path& archive, const std::vector<fs::path>& inputs, const std::string& into,
        const Reporter& report) {
  std::vector<std::string> dirs;
  std::vector<Import> files;
  const std::string target = volume_path(into);
  int result = EXIT_OK;
  for (const fs::path& input : inputs)
    if (!plan_imports(input, target, dirs, files, report, result)) return result;
  std::vector<fs::path> hosts;
  for (const Import& f : files) hosts.push_back(f.host);
  Archive a(archive, true, hosts, report);
  if (!a.ok()) return a.error();
  if (what_is(target) != What::DIRECTORY) return report.fail(shown(into), "no such directory");
  for (const std::string& dir : dirs) {
    if (what_is(dir) == What::DIRECTORY) continue;
    if (!volume_make_directory(dir))
      return report.fail(shown(dir), "cannot make the directory (full, or a damaged volume)");
  }
  for (const Import& f : files) {
    // A file that exists is replaced whole: importing over it would keep a longer old tail.
    const What there = what_is(f.vpath);
    if (there == What::DIRECTORY) return report.fail(shown(f.vpath), "is a directory in the volume");
    if (there == What::FILE && !volume_delete(f.vpath))
      return report.fail(shown(f.vpath), "the old file cannot be removed");
    volume_change_directory("\\");
    if (!volume_import(a.dos(f.host), f.vpath)) {
      const bool full = enter(parent_of(f.vpath)) && dir_find_free() < 0;
      return report.fail(f.host.string(), full ? status_text(STREAM_NO_ENTRY) : "cannot be imported");
    }
  }
  return a.commit();
}

// Why a host file cannot be written, or "".
std::string unwritable(const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return "it is a directory";
  if (fs::exists(file, ec)) return ::access(file.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::exists(dir, ec)) return "no such directory " + dir.string();
  if (!fs::is_directory(dir, ec)) return dir.string() + " is not a directory";
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

int get(const fs::path& archive, const std::string& path, const std::string& output, std::ostream& out,
        const Reporter& report) {
  const std::string vpath = volume_path(path);
  const bool to_stdout = output == "-";
  std::vector<fs::path> others;
  fs::path target;
  if (!to_stdout) {
    target = output.empty() ? fs::path(base_of(vpath)) : fs::path(output);
    others.push_back(target);
  }
  Archive a(archive, false, others, report);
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
    const auto cannot_write = [&](const std::string& why) {
      return report.fail(shown(path), "cannot write the output " + target.string() + ": " + why);
    };
    if (const std::string why = unwritable(target); !why.empty()) return cannot_write(why);
    if (!volume_export(vpath, a.dos(target))) {
      std::error_code ec;
      fs::remove(target, ec);
      const ChainSummary chain = chain_summary(volume_open_file(vpath).position);
      if (!chain.problem.empty()) return report.fail(shown(path), "cannot be exported: " + chain.problem);
      return cannot_write("the write failed");
    }
    return EXIT_OK;
  }
  Stream stream;
  stream_open(&stream, vpath, STREAM_READ);
  MemoryBlock buffer{};
  uint32_t size = stream_size(stream);
  bool sound = stream.status == STREAM_OK && block_alloc(buffer, VOLUME_COPY_PIECE, MEM_PREFER_CONVENTIONAL);
  std::vector<char> bytes(VOLUME_COPY_PIECE);
  while (sound && size > 0) {
    const uint16_t n = uint16_t(std::min(size, VOLUME_COPY_PIECE));
    sound = stream.read(buffer, 0, n) == 1;
    if (!sound) break;
    pc::machine().mem.load(buffer.window, {reinterpret_cast<uint8_t*>(bytes.data()), n});
    out.write(bytes.data(), n);
    size -= n;
  }
  const uint16_t final_status = stream.status;
  block_free(buffer);
  stream_close(&stream, 0);
  if (!sound) return report.fail(shown(path), status_text(final_status));
  out.flush();
  return EXIT_OK;
}

int make_directory(const fs::path& archive, const std::string& path, const Reporter& report) {
  Archive a(archive, true, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  if (vpath == "\\" || what_is(vpath) == What::DIRECTORY) return report.fail(shown(path), "exists already");
  if (!is_valid_name(base_of(vpath))) return report.fail(shown(path), NAME_RULE);
  if (what_is(parent_of(vpath)) != What::DIRECTORY) return report.fail(shown(path), "no such directory");
  if (!enter(parent_of(vpath)) || dir_find_free() < 0) return report.fail(shown(path), status_text(STREAM_NO_ENTRY));
  volume_change_directory("\\");
  if (!volume_make_directory(vpath)) return report.fail(shown(path), "cannot make the directory");
  return a.commit();
}

int remove(const fs::path& archive, const std::vector<std::string>& paths, const Reporter& report) {
  Archive a(archive, true, {}, report);
  if (!a.ok()) return a.error();
  for (const std::string& path : paths) {
    const std::string vpath = volume_path(path);
    uint16_t status = 0;
    const What what = what_is(vpath, &status);
    if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory (only files are removed)");
    if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
    if (!volume_delete(vpath)) return report.fail(shown(path), "cannot be removed: a damaged chain or volume");
  }
  return a.commit();
}

int rename(const fs::path& archive, const std::string& path, const std::string& new_name, const Reporter& report) {
  if (!is_valid_name(new_name)) return report.fail(new_name, std::string("cannot be a name: ") + NAME_RULE);
  Archive a(archive, true, {}, report);
  if (!a.ok()) return a.error();
  const std::string vpath = volume_path(path);
  uint16_t status = 0;
  const What what = what_is(vpath, &status);
  if (what == What::DIRECTORY) return report.fail(shown(path), "is a directory (only files are renamed)");
  if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
  const std::string other = join(parent_of(vpath), new_name);
  if (what_is(other) == What::FILE && volume_open_file(other).position != volume_open_file(vpath).position)
    return report.fail(shown(other), "exists already");
  if (!volume_rename(vpath, new_name)) return report.fail(shown(path), "cannot be renamed");
  return a.commit();
}

int check(const fs::path& archive, std::ostream& out, const Reporter& report) {
  Archive a(archive, false, {}, report);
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
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "kvvol " KV_VERSION);

  std::string archive, path, output, into = "/", new_name;
  std::vector<std::string> paths;
  std::vector<fs::path> files;
  ListOptions list_options;
  bool force = false;

  CLI::App* c_create = app.add_subcommand("create", "make a new, empty volume (4521 bytes)");
  c_create->add_option("ARCHIVE", archive, "the volume file")->required();
  c_create->add_flag("-f,--force", force, "replace an existing file");

  CLI::App* c_ls = app.add_subcommand("ls", "list a directory: type, size (sum of chunks), chunk count");
  c_ls->add_flag("-l", list_options.long_form, "type, size and chunk count with each name");
  c_ls->add_flag("-R", list_options.recursive, "the directories below too");
  c_ls->add_option("ARCHIVE", archive, "the volume file")->required();
  c_ls->add_option("PATH", path, "a directory or file inside the volume (default: the root)");

  CLI::App* c_add = app.add_subcommand("add", "import host files and directory trees");
  c_add->add_option("ARCHIVE", archive, "the volume file")->required();
  c_add->add_option("FILE", files, "host files or directories")->required();
  c_add->add_option("-C,--directory", into, "the volume directory to import into (default: the root)");

  CLI::App* c_get = app.add_subcommand("get", "export a file of the volume");
  c_get->add_option("ARCHIVE", archive, "the volume file")->required();
  c_get->add_option("PATH", path, "the file inside the volume")->required();
  c_get->add_option("-o,--output", output, "the host file to write (default: the file's name here; - for standard output)");

  CLI::App* c_mkdir = app.add_subcommand("mkdir", "make a directory inside the volume");
  c_mkdir->add_option("ARCHIVE", archive, "the volume file")->required();
  c_mkdir->add_option("PATH", path, "the new directory")->required();

  CLI::App* c_rm = app.add_subcommand("rm", "remove files; the volume is compacted");
  c_rm->add_option("ARCHIVE", archive, "the volume file")->required();
  c_rm->add_option("PATH", paths, "files inside the volume")->required();

  CLI::App* c_mv = app.add_subcommand("mv", "rename a file within its directory");
  c_mv->add_option("ARCHIVE", archive, "the volume file")->required();
  c_mv->add_option("PATH", path, "the file inside the volume")->required();
  c_mv->add_option("NEWNAME", new_name, "its new name")->required();

  CLI::App* c_check = app.add_subcommand("check", "walk every directory and chain; exit 1 on any problem");
  c_check->add_option("ARCHIVE", archive, "the volume file")->required();

  // Command-line errors are one line each, naming the command they belong to.
  const auto usage = [&](const std::string& command, const std::string& problem) {
    const std::string help = command.empty() ? "kvvol --help" : "kvvol " + command + " --help";
    err << "kvvol: " << (command.empty() ? "" : command + ": ") << problem << " (see " << help << ")\n";
    return EXIT_USAGE;
  };
  std::string commands;
  bool known = argc < 2 || argv[1][0] == '-';
  for (const CLI::App* c : app.get_subcommands({})) {
    commands += (commands.empty() ? "" : ", ") + c->get_name();
    known = known || c->get_name() == argv[1];
  }
  if (!known) return usage("", "unknown command '" + std::string(argv[1]) + "'; the commands are " + commands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      if (dynamic_cast<const CLI::CallForVersion*>(&e)) out << "kvvol " KV_VERSION "\n";
      else app.exit(e, out, err);
      return EXIT_OK;
    }
    std::string command;
    for (const CLI::App* c : app.get_subcommands({}))
      if (c->parsed()) command = c->get_name();
    return usage(command, e.what());
  }
  if (app.get_subcommands().empty()) return usage("", "a command is required: " + commands);
  const Reporter report{err, archive};
  if (c_create->parsed()) return create(archive, force, report);
  if (c_ls->parsed()) return list(archive, path, list_options, out, report);
  if (c_add->parsed()) return add(archive, files, into, report);
  if (c_get->parsed()) return get(archive, path, output, out, report);
  if (c_mkdir->parsed()) return make_directory(archive, path, report);
  if (c_rm->parsed()) return remove(archive, paths, report);
  if (c_mv->parsed()) return rename(archive, path, new_name, report);
  return check(archive, out, report);
}

}  // namespace tools
