/*
 * Implements the kvvol commands on a volume archive, from parsing the command line to the exit
 * status. The parser fills one CommandLine, and run then calls the function of the command that
 * was given. Reading commands open the archive with READ access. The changing commands here open
 * it for CHANGE, or begin a new one, and publish their work with a commit as the last step, so an
 * early return on an error publishes nothing. Paths are turned into volume paths and checked
 * before they are looked up, and failures go through a Reporter that also supplies the exit
 * status.
 */
#include "tools/kvvol.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "tools/kvvol_archive.h"
#include "tools/kvvol_check.h"
#include "tools/kvvol_extract.h"
#include "tools/kvvol_import.h"
#include "tools/kvvol_paths.h"

#ifndef KV_VERSION
// Must be a string literal, because it is joined to other literals where the version is printed.
#define KV_VERSION "unknown"
#endif

namespace tools {

using namespace storage;
namespace fs = std::filesystem;

namespace {

constexpr double DEFAULT_WAIT_SECONDS = 10;
// The upper end that the parser accepts for --wait; the lower end is 0.
constexpr double MAX_WAIT_SECONDS = 86400;

// Builds the empty volume in the change's working copy, and only the commit makes it the archive.
int create(const fs::path& archive, bool force, std::chrono::milliseconds wait,
           const Reporter& report) {
  ArchiveChange change;
  std::string error;
  if (!change.begin_new(archive, force, wait, error)) return report.fail("", error);
  {
    // This block ends the emulated PC, after the unmount, before the commit takes over the file it
    // was working on.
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

// Prints one entry. The prefix is the path from the listed directory, so a recursive listing shows
// docs/a.txt and not just a.txt.
void list_entry(const DirEntry& e, const std::string& prefix, const ListOptions& o,
                std::ostream& out) {
  const bool dir = e.type == ENTRY_DIRECTORY;
  const std::string name = printable(prefix + entry_name(e) + (dir ? "/" : ""));
  if (!o.long_form) {
    out << name << "\n";
    return;
  }
  if (dir) {
    // Directories get dashes in the same column widths as the numbers of a file, which keeps the
    // names aligned.
    out << "d " << std::setw(10) << "-"
        << " " << std::setw(6) << "-"
        << "  " << name << "\n";
    return;
  }
  // The size is not read from the entry but gathered by following the file's chunks from its first
  // position.
  const ChainSummary chain = chain_summary(e.position);
  out << "- " << std::setw(10) << chain.size << " " << std::setw(6) << chain.chunks << "  " << name;
  // A damaged chain is noted beside its name, and the listing goes on.
  if (!chain.problem.empty()) out << "  (" << chain.problem << ")";
  out << "\n";
}

// Lists the current directory and, with -R, goes down into each directory right after printing its
// name. The caller must have entered the directory first; on return the function has gone back to
// it after every descent.
void list_directory(const std::string& prefix, const ListOptions& o, std::ostream& out,
                    std::unordered_set<uint32_t>& seen) {
  VolumeState& st = volume_state();
  // Marked before its entries are read, so that an entry leading back to this directory is not
  // followed.
  seen.insert(st.cwd_pos);
  // A copy, because going down changes the current directory and with it the block in the shared
  // state.
  const std::vector<DirEntry> entries(st.block.entries, st.block.entries + DIR_ENTRIES);
  for (const DirEntry& e : entries) {
    // Parent links are left out: they are not content, and following one would climb out of the
    // listed tree.
    if ((e.type != ENTRY_FILE && e.type != ENTRY_DIRECTORY) || entry_is_parent_link(e)) continue;
    list_entry(e, prefix, o, out);
    // A directory seen before is printed but not entered again, which ends the recursion even when
    // a damaged volume contains a loop.
    if (!o.recursive || e.type != ENTRY_DIRECTORY || seen.count(e.position)) continue;
    const uint32_t here = st.cwd_pos;
    if (volume_restore_directory(e.position))
      list_directory(prefix + entry_name(e) + "/", o, out, seen);
    // Runs even when the descent failed, so the next entry starts from the right directory.
    volume_restore_directory(here);
  }
}

int list(const fs::path& archive, const std::string& path, const ListOptions& o, std::ostream& out,
         const Reporter& report) {
  const std::string vpath = volume_path(path);
  // A malformed path is refused before the archive is opened at all.
  if (const std::string why = path_problem(vpath); !why.empty())
    return report.fail(shown(path), why);
  Archive a(archive, Access::READ, {}, {}, report);
  if (!a.ok()) return a.error();
  uint16_t status = 0;
  switch (what_is(vpath, &status)) {
    case What::NOTHING: return report.fail(shown(path), status_text(status));
    case What::FILE: {
      // The entry is needed for its position and type, so the file's directory is made current and
      // searched for it.
      enter(parent_of(vpath));
      const int index = dir_find(ENTRY_FILE, base_of(vpath));
      // The empty prefix prints the bare name, whatever path was asked for.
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

// A changed archive the format can hold, `added` bytes longer than now.
bool grows_within_limit(const fs::path& archive, uint64_t added, const Reporter& report) {
  // On an error file_size yields the largest value and the sum wraps: with 100 added it becomes
  // 99. So ec is tested before the verdict is used, and an archive whose size cannot be read
  // passes here and is left to the opening that follows.
  std::error_code ec;
  const std::string why = too_large(fs::file_size(archive, ec) + added);
  if (ec || why.empty()) return true;
  report.fail("", why);
  return false;
}

// Makes one directory whose parent must exist already. The checks run from the cheapest to those
// that need the volume, each with its own message, so the final call is tried only when a name, a
// parent and a free entry are all there.
int make_directory(const fs::path& archive, const std::string& path, std::chrono::milliseconds wait,
                   const Reporter& report) {
  const std::string vpath = volume_path(path);
  if (const std::string why = path_problem(vpath); !why.empty())
    return report.fail(shown(path), why);
  // The new directory adds one directory block, so the size limit is tested before a change is
  // begun.
  if (!grows_within_limit(archive, sizeof(DirBlock), report)) return EXIT_FAILED;
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  // The root is taken as an existing directory without a lookup, so making it is answered with
  // "exists already".
  const What there = vpath == "\\" ? What::DIRECTORY : what_is(vpath);
  if (there == What::DIRECTORY) return report.fail(shown(path), "exists already");
  // A directory beside a file of its name would hide the file.
  if (there == What::FILE) return report.fail(shown(path), "exists already as a file");
  if (!is_valid_name(base_of(vpath))) return report.fail(shown(path), NAME_RULE);
  if (what_is(parent_of(vpath)) != What::DIRECTORY)
    return report.fail(shown(path), "no such directory");
  // Entering the parent serves the search for a free entry, which works on the current directory's
  // block.
  if (!enter(parent_of(vpath)) || dir_find_free() < 0)
    return report.fail(shown(path), status_text(STREAM_NO_ENTRY));
  // The check above left the parent current; the operation starts from the root again.
  volume_change_directory("\\");
  if (!volume_make_directory(vpath))
    return report.fail(shown(path), with_cause("cannot make the directory"));
  return a.commit();
}

// Every file named leaves its directory first; one compaction then closes all the gaps.
int remove(const fs::path& archive, const std::vector<std::string>& paths,
           std::chrono::milliseconds wait, const Reporter& report) {
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  // Positions gathered here stay right through the loop because unlinking moves nothing in the
  // file.
  std::vector<ChunkSpan> removed;
  for (const std::string& path : paths) {
    const std::string vpath = volume_path(path);
    if (const std::string why = path_problem(vpath); !why.empty())
      return report.fail(shown(path), why);
    uint16_t status = 0;
    const What what = what_is(vpath, &status);
    if (what == What::DIRECTORY)
      return report.fail(shown(path), "is a directory (only files are removed)");
    if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
    // The file is gone from its directory at once, so naming the same file twice fails on the
    // second lookup. Any such failure leaves before the commit, and none of the files is removed
    // from the archive.
    if (!volume_unlink(vpath, removed))
      return report.fail(shown(path), with_cause("cannot be removed"));
  }
  // Must come before the commit: until then the volume holds chunks that belong to no entry.
  if (!volume_compact(std::move(removed)))
    return report.fail("", with_cause("cannot be compacted"));
  return a.commit();
}

int rename(const fs::path& archive, const std::string& path, const std::string& new_name,
           std::chrono::milliseconds wait, const Reporter& report) {
  // Needs no archive, so a bad name is refused before waiting for one.
  if (!is_valid_name(new_name))
    return report.fail(new_name, std::string("cannot be a name: ") + NAME_RULE);
  const std::string vpath = volume_path(path);
  if (const std::string why = path_problem(vpath); !why.empty())
    return report.fail(shown(path), why);
  Archive a(archive, Access::CHANGE, wait, {}, report);
  if (!a.ok()) return a.error();
  uint16_t status = 0;
  const What what = what_is(vpath, &status);
  if (what == What::DIRECTORY)
    return report.fail(shown(path), "is a directory (only files are renamed)");
  if (what == What::NOTHING) return report.fail(shown(path), status_text(status));
  // The new name stays in the old directory: renaming \docs\a.txt to b.txt checks \docs\b.txt.
  const std::string other = join(parent_of(vpath), new_name);
  const What there = what_is(other);
  // Equal positions mean that both paths lead to the same file, as when the new name is the old
  // one; that is no conflict.
  if (there == What::FILE && volume_open_file(other).position != volume_open_file(vpath).position)
    return report.fail(shown(other), "exists already");
  // A file beside a directory of its name could not be reached.
  if (there == What::DIRECTORY) return report.fail(shown(other), "exists already as a directory");
  if (!volume_rename(vpath, new_name))
    return report.fail(shown(path), with_cause("cannot be renamed"));
  return a.commit();
}

int check(const fs::path& archive, std::ostream& out, const Reporter& report) {
  Archive a(archive, Access::READ, {}, {}, report);
  if (!a.ok()) return a.error();
  const std::string label = printable(archive.string());
  // What the check finds is written to out as the command's result, while the reporter is used for
  // an archive that cannot be opened.
  const int problems = check_current_volume(label, out);
  if (problems > 0) {
    out << label << ": " << problems << (problems == 1 ? " problem\n" : " problems\n");
    return EXIT_FAILED;
  }
  out << label << ": no problems\n";
  return EXIT_OK;
}

// ---- the command line

// Every value a command line can give.
struct CommandLine {
  std::string archive, path, output, into = "/", new_name, extract_into;
  std::vector<std::string> paths;
  std::vector<fs::path> files;
  ListOptions list_options;
  bool force = false;
  double wait_seconds = DEFAULT_WAIT_SECONDS;
};

// The pointers belong to the CLI::App they were made from and are valid only while it lives.
struct Commands {
  CLI::App *create, *ls, *add, *get, *mkdir, *rm, *mv, *check;
};

// Declares every command and binds its options to fields of c by reference, so c must stay in
// place until parsing is done. Commands share fields such as path and wait_seconds, which works
// because at most one command is accepted per run.
Commands define_commands(CLI::App& app, CommandLine& c) {
  // The changing commands wait for one another, a bounded time.
  const auto add_wait = [&](CLI::App* command) {
    command
        ->add_option("--wait", c.wait_seconds,
                     "seconds to wait while another kvvol changes the archive (default 10)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, MAX_WAIT_SECONDS));
  };
  // Adds the archive before any other positional, so it is the first operand of every command.
  const auto with_archive = [&](const char* name, const char* help) {
    CLI::App* command = app.add_subcommand(name, help);
    command->add_option("ARCHIVE", c.archive, "the volume file")->required();
    return command;
  };
  Commands k{};
  k.create = with_archive("create", "make a new, empty volume (4521 bytes)");
  k.create->add_flag("-f,--force", c.force, "replace an existing archive (a regular file)");
  add_wait(k.create);

  k.ls = with_archive("ls", "list a directory: type, size (sum of chunks), chunk count");
  k.ls->add_flag("-l", c.list_options.long_form, "type, size and chunk count with each name");
  k.ls->add_flag("-R", c.list_options.recursive, "the directories below too");
  k.ls->add_option("PATH", c.path, "a directory or file inside the volume (default: the root)");

  k.add = with_archive("add", "import host files and directory trees");
  k.add->add_option("FILE", c.files, "host files or directories")->required();
  k.add->add_option("-C,--directory", c.into,
                    "the volume directory to import into (default: the root)");
  add_wait(k.add);

  // No PATH is required here, and an empty list later means everything in the volume.
  k.get = with_archive(
      "get", "export a file, or extract files and directories (all with none named) as tar does");
  k.get->add_option("PATH", c.paths, "files or directories inside the volume");
  k.get->add_option("-o,--output", c.output, "one file to this host file (- for standard output)");
  k.get->add_option(
      "-C,--directory", c.extract_into,
      "extract under this host directory with the paths in the volume (default: here)");

  k.mkdir = with_archive("mkdir", "make a directory inside the volume");
  k.mkdir->add_option("PATH", c.path, "the new directory")->required();
  add_wait(k.mkdir);

  k.rm = with_archive("rm", "remove files; the volume is compacted once");
  k.rm->add_option("PATH", c.paths, "files inside the volume")->required();
  add_wait(k.rm);

  k.mv = with_archive("mv", "rename a file within its directory");
  k.mv->add_option("PATH", c.path, "the file inside the volume")->required();
  k.mv->add_option("NEWNAME", c.new_name, "its new name")->required();
  add_wait(k.mv);

  k.check = with_archive("check", "walk every directory and chain; exit 1 on any problem");
  return k;
}

// Command-line errors are one line each, naming the command they belong to.
int usage(std::ostream& err, const std::string& command, const std::string& problem) {
  const std::string help = command.empty() ? "kvvol --help" : "kvvol " + command + " --help";
  err << printable("kvvol: " + (command.empty() ? "" : command + ": ") + problem + " (see " + help +
                   ")")
      << "\n";
  return EXIT_USAGE;
}

std::string command_names(CLI::App& app) {
  std::string names;
  // The empty filter selects every defined subcommand; called without an argument, get_subcommands
  // gives only those that were parsed.
  for (const CLI::App* c : app.get_subcommands({}))
    names += (names.empty() ? "" : ", ") + c->get_name();
  return names;
}

// The exit status when the command line ends the run (help, version, an
// error), or -1 when a command is to run.
int parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The first word is checked before the library parses, so a mistyped command gets a message that
  // lists the real ones. No argument, or one starting with a dash, is left to the parser.
  bool known = argc < 2 || argv[1][0] == '-';
  for (const CLI::App* c : app.get_subcommands({})) known = known || c->get_name() == argv[1];
  if (!known)
    return usage(
        err, "",
        "unknown command '" + std::string(argv[1]) + "'; the commands are " + command_names(app));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The library reports help and version by exception as well, with exit code 0, so these are
    // not errors.
    if (e.get_exit_code() == 0) {
      if (dynamic_cast<const CLI::CallForVersion*>(&e)) out << "kvvol " KV_VERSION "\n";
      else app.exit(e, out, err);
      return EXIT_OK;
    }
    std::string command;
    // Finds the command the parser had reached, so that the message can point to that command's
    // help.
    for (const CLI::App* c : app.get_subcommands({}))
      if (c->parsed()) command = c->get_name();
    return usage(err, command, e.what());
  }
  if (app.get_subcommands().empty())
    return usage(err, "", "a command is required: " + command_names(app));
  // Exit statuses are 0 or more, so a negative value cannot be mistaken for one.
  return -1;
}

// A quiet question asked before the real work. A bad path or an archive that cannot be opened
// gives false and prints nothing, because get_file then meets the same problem and reports it.
bool names_a_directory(const fs::path& archive, const std::string& path, const Reporter& report) {
  const std::string vpath = volume_path(path);
  if (!path_problem(vpath).empty()) return false;
  std::ostringstream quiet;
  const Reporter silent{quiet, report.archive};
  const Archive a(archive, Access::READ, {}, {}, silent);
  return a.ok() && what_is(vpath) == What::DIRECTORY;
}

// One file to -o or to its name here; several, a directory or -C DIR: as tar extracts.
int get(const CommandLine& c, std::ostream& out, std::ostream& err, const Reporter& report) {
  // With -o there must be exactly one path, which is what makes the use of paths[0] below valid.
  if (!c.output.empty() && (c.paths.size() != 1 || !c.extract_into.empty()))
    return usage(err, "get", "-o writes one file; -C DIR extracts several");
  if (!c.output.empty()) return get_file(c.archive, c.paths[0], c.output, out, report);
  // Without any PATH the size is 0, so the call goes on to extract the whole volume.
  if (c.extract_into.empty() && c.paths.size() == 1 &&
      !names_a_directory(c.archive, c.paths[0], report))
    return get_file(c.archive, c.paths[0], "", out, report);
  return extract(c.archive, c.paths,
                 c.extract_into.empty() ? fs::path(".") : fs::path(c.extract_into), report);
}

int run(const Commands& k, const CommandLine& c, std::ostream& out, std::ostream& err) {
  const Reporter report{err, c.archive};
  // Rounded to whole milliseconds: 2.5 seconds become 2500, and 0.0004 seconds become 0.
  const auto wait = std::chrono::milliseconds(std::llround(c.wait_seconds * 1000));
  // A host error that nothing above turned into a line of its own (a path
  // the system refuses to resolve) is still one line, and the archive is
  // unchanged: a working copy is removed on the way out.
  try {
    if (k.create->parsed()) return create(c.archive, c.force, wait, report);
    if (k.ls->parsed()) return list(c.archive, c.path, c.list_options, out, report);
    if (k.add->parsed()) return add(c.archive, c.files, c.into, wait, report);
    if (k.get->parsed()) return get(c, out, err, report);
    if (k.mkdir->parsed()) return make_directory(c.archive, c.path, wait, report);
    if (k.rm->parsed()) return remove(c.archive, c.paths, wait, report);
    if (k.mv->parsed()) return rename(c.archive, c.path, c.new_name, wait, report);
    // The parser has made sure that one command was given, so check is the only one left.
    return check(c.archive, out, report);
  } catch (const fs::filesystem_error& e) {
    return report.fail(e.path1().string(), e.code().message());
  } catch (const std::exception& e) {
    return report.fail("", e.what());
  }
}

}  // namespace

// Takes its streams as parameters, so all that a command prints goes where the caller chooses. The
// commands must be defined before parsing, and c must outlive both, since the options refer to it.
int kvvol_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"kvvol: create, list, fill, extract and check volume archives", "kvvol"};
  // Zero commands are accepted here so that parse can answer a missing one with its own line
  // naming the choices.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "kvvol " KV_VERSION);
  CommandLine c;
  const Commands commands = define_commands(app, c);
  if (const int status = parse(app, argc, argv, out, err); status >= 0) return status;
  return run(commands, c, out, err);
}

}  // namespace tools
