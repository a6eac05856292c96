// The Debian packages that `make package` makes, kvdemo and kvdemo-tools,
// built here into a folder of the test's own: their names, files, fields and
// dependencies, kvdemo playing once unpacked, and lintian's verdict; and no
// package without a Maintainer. One test for the packages: making them and
// running lintian take seconds each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dist_test_support.h"
#include "support/machine_fixture.h"

namespace disttest {
namespace {

namespace fs = std::filesystem;

// Strips only newlines and spaces, and only at the end, so a command's output can be compared with
// a bare value. The empty check stops back() from being called on a string that was all blanks,
// which comes out as "".
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The shared libraries a program was linked with (its NEEDED entries).
std::vector<std::string> needed_libraries(const fs::path& program) {
  // LC_ALL=C keeps readelf's words "Shared library:" untranslated, since the pattern below matches
  // them literally. The status is not looked at here: a failed run gives an empty list, which the
  // caller reports.
  const kvtest::ChildResult r = run({"LC_ALL=C", "readelf", "-d", program.string()});
  // Group 1 is the text between the brackets, so "(NEEDED) Shared library: [libc.so.6]" gives
  // "libc.so.6".
  static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> names;
  // The iterators point into r.out, so r has to outlive the loop.
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), needed);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// The packages of this system that hold a library of that name.
std::set<std::string> packages_holding(const std::string& library) {
  const kvtest::ChildResult r = run({"dpkg-query", "-S", "*/" + library});
  std::set<std::string> packages;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // Cutting at the first colon drops both the architecture and the path: "libc6:amd64:
    // /usr/lib/x86_64-linux-gnu/libc.so.6" becomes "libc6".
    const std::string package = line.substr(0, line.find(':'));
    if (line.ends_with("/" + library)) packages.insert(package);
  }
  return packages;
}

// "libc6 (>= 2.34), libx11-6 | libx11-dev": the packages a Depends field names.
std::set<std::string> package_names(const std::string& field) {
  // A name counts only at the start of the field or after a comma or a bar, so in "libc6 (>=
  // 2.34)" the version is passed over. Both sides of an alternative are taken.
  static const std::regex name(R"((^|[,|]\s*)([a-z0-9][a-z0-9+.-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(field.begin(), field.end(), name);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[2]);
  return names;
}

// The packages as distributors make them: the Maintainer field is theirs to give.
constexpr const char* MAINTAINER = "Package Tester <tester@example.net>";

// The -D setting replaces the contact held in the configuration file, so one build folder serves
// both the refused and the accepted case. Failure is left for the caller to find in the status.
kvtest::ChildResult make_packages(const fs::path& out, const std::string& maintainer) {
  return kvtest::run_child({KV_CPACK, "-G", "DEB", "-B", out.string(), "-D",
                            "CPACK_PACKAGE_CONTACT=" + maintainer, "--config",
                            KV_BINARY_DIR "/CPackConfig.cmake"});
}

// Which package holds an installed file: kvdemo-tools holds kvvol and kvbuild
// with their manual pages, completions and a documents folder of its own.
std::string package_of(std::string_view file) {
  // Paths are relative to /usr. The tools are found by name anywhere in the path, so
  // "share/man/man1/kvvol.1.gz" goes to kvdemo-tools without a rule for each folder. A path that
  // matches none of the three falls to kvdemo.
  const bool tool = file.find("kvvol") != std::string_view::npos ||
                    file.find("kvbuild") != std::string_view::npos ||
                    file.starts_with("share/doc/kvdemo-tools/");
  return tool ? "kvdemo-tools" : "kvdemo";
}

TEST(Package, IsNotMadeWithoutAMaintainer) {
  kvtest::TempDir out;
  const kvtest::ChildResult made = make_packages(out.path(), "");
  EXPECT_NE(made.status, 0);
  // Both streams are searched, so it does not matter which of them carries the message.
  EXPECT_NE((made.out + made.err).find("the package needs a Maintainer"), std::string::npos)
      << made.out << made.err;
  // A refusal must also leave nothing behind in the output folder.
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(Package, NamedFilesDependenciesAndNoLintianError) {
  kvtest::TempDir out;
  const kvtest::ChildResult made = make_packages(out.path(), MAINTAINER);
  // Everything below reads the two packages, so the test stops here if they were not made.
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  // dpkg ends its answer with a newline, which would otherwise become part of the file names
  // below.
  const std::string arch = trimmed(run({"dpkg", "--print-architecture"}).out);
  const std::map<std::string, fs::path> debs = {
      {"kvdemo", out / ("kvdemo_" KV_VERSION "_" + arch + ".deb")},
      {"kvdemo-tools", out / ("kvdemo-tools_" KV_VERSION "_" + arch + ".deb")}};
  for (const auto& [name, deb] : debs)
    ASSERT_TRUE(fs::is_regular_file(deb)) << name << "\n" << made.out;

  {
    SCOPED_TRACE("each file in its package, under /usr, owned by root, the programs executable");
    // Each package is listed once and its lines kept, rather than running dpkg-deb again for each
    // installed file.
    std::map<std::string, std::vector<std::string>> lines;
    for (const auto& [name, deb] : debs) {
      std::istringstream in(run({"dpkg-deb", "--contents", deb.string()}).out);
      for (std::string line; std::getline(in, line);) lines[name].push_back(line);
    }
    for (std::string_view file : INSTALLED_FILES) {
      // The leading space and "./" tie the match to the whole path column. A symbolic link, listed
      // as "path -> target", would not match.
      const std::string path = " ./usr/" + std::string(file);
      for (const auto& [name, deb] : debs) {
        const auto& in = lines[name];
        const auto line = std::find_if(in.begin(), in.end(),
                                       [&](const std::string& l) { return l.ends_with(path); });
        // Each file is looked up in both packages, because a file shipped in both would make them
        // clash when installed together.
        if (name != package_of(file)) {
          EXPECT_EQ(line, in.end()) << path << " is also in " << name;
          continue;
        }
        ASSERT_NE(line, in.end()) << path << " not in " << name;
        EXPECT_NE(line->find(" root/root "), std::string::npos) << *line;
        if (file.starts_with("bin/")) {
          EXPECT_TRUE(line->starts_with("-rwxr-xr-x")) << *line;
        }
      }
    }
  }
  {
    SCOPED_TRACE("the fields");
    // Asking for a single field prints its value without the name. A field the package lacks reads
    // as "", which is how the empty Recommends of kvdemo is checked.
    auto field = [&](const std::string& package, const char* name) {
      return trimmed(run({"dpkg-deb", "--field", debs.at(package).string(), name}).out);
    };
    for (const auto& [name, deb] : debs) {
      EXPECT_EQ(field(name, "Package"), name);
      EXPECT_EQ(field(name, "Version"), KV_VERSION);
      EXPECT_EQ(field(name, "Architecture"), arch);
      EXPECT_EQ(field(name, "Maintainer"), MAINTAINER);
      // The package's path is handed to the shell as $0 instead of being pasted into the script,
      // so it needs no escaping there.
      const std::string changelog =
          run({"sh", "-c",
               "dpkg-deb --fsys-tarfile \"$0\" | tar -xO ./usr/share/doc/" + name +
                   "/changelog.gz | zcat",
               deb.string()})
              .out;
      // A changelog entry closes with " -- ", the maintainer, two spaces and the date. Including
      // the two spaces makes the maintainer match to its end.
      EXPECT_NE(changelog.find("\n -- " + std::string(MAINTAINER) + "  "), std::string::npos)
          << changelog;
    }
    EXPECT_EQ(field("kvdemo", "Suggests"), "ffmpeg");
    EXPECT_EQ(field("kvdemo", "Recommends"), "");
    EXPECT_EQ(field("kvdemo-tools", "Suggests"), "kvdemo");
    EXPECT_EQ(field("kvdemo-tools", "Recommends"),
              "povray, fonts-dejavu-core, fonts-urw-base35, fonts-liberation2");
    const std::map<std::string, std::string> package_of_program = {
        {"kvdemo", "kvdemo"}, {"kvvol", "kvdemo-tools"}, {"kvbuild", "kvdemo-tools"}};
    for (const auto& [program, package] : package_of_program) {
      const std::string depends = field(package, "Depends");
      const std::set<std::string> depended = package_names(depends);
      const std::vector<std::string> libraries = needed_libraries(kvtest::built_program(program));
      // With an empty list the loop below would check nothing and pass.
      EXPECT_FALSE(libraries.empty()) << program;
      for (const std::string& library : libraries) {
        const std::set<std::string> holders = packages_holding(library);
        // One holder among the dependencies is enough, as several packages may hold a library of
        // the same name. With no holder at all any_of is false, so an unknown library fails too.
        const bool depended_on =
            std::any_of(holders.begin(), holders.end(),
                        [&](const std::string& p) { return depended.count(p) > 0; });
        EXPECT_TRUE(depended_on) << program << " links " << library << " of "
                                 << ::testing::PrintToString(holders) << ", but " << package
                                 << " depends on: " << depends;
      }
    }
    // Watching pulls in none of the art's renderers.
    for (const std::string& name : package_names(field("kvdemo", "Depends")))
      for (const char* renderer : {"libcairo", "libpango", "librsvg", "libimagequant"})
        EXPECT_FALSE(name.starts_with(renderer)) << "kvdemo depends on " << name;
  }
  {
    SCOPED_TRACE("unpacked anywhere, its kvdemo plays its volume");
    kvtest::TempDir unpacked, elsewhere;
    ASSERT_EQ(run({"dpkg-deb", "-x", debs.at("kvdemo").string(), unpacked.path().string()}).status,
              0);
    // The program starts in an empty folder apart from the unpacked tree, so it cannot find its
    // volume through the working directory.
    kvtest::ChildOptions in_elsewhere;
    in_elsewhere.working_directory = elsewhere.path();
    const kvtest::ChildResult r = kvtest::run_child(
        {(unpacked / "usr/bin/kvdemo").string(), "--display", "none", "--timeline"}, in_elsewhere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Can't open file kvdemo.vol"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(" exit\n")) << r.out;
  }
  for (const auto& [name, deb] : debs) {
    SCOPED_TRACE("lintian on " + name);
    // Only errors make lintian's status nonzero here; warnings leave the test passing.
    const kvtest::ChildResult lint = run({"lintian", "--fail-on", "error", deb.string()});
    // Its warnings, if any, are shown in the test's output.
    std::cout << lint.out;
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
  }
}

}  // namespace
}  // namespace disttest
