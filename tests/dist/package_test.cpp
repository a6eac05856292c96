// The Debian package that `make package` makes, built here into a folder
// of the test's own: its name, files, dependencies, its kvdemo playing once
// unpacked, and lintian's verdict.
// One test: making the package and running lintian take seconds each.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "dist_test_support.h"
#include "support/machine_fixture.h"

namespace disttest {
namespace {

namespace fs = std::filesystem;

// Command output ends in a newline, which would spoil the file name and the field comparisons:
// "amd64\n" becomes "amd64".
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The shared libraries a program was linked with (its NEEDED entries).
std::vector<std::string> needed_libraries(const fs::path& program) {
  // LC_ALL=C keeps readelf's wording in English, which the pattern below matches; its group takes
  // the name between the brackets, libX11.so.6 from "[libX11.so.6]".
  const kvtest::ChildResult r = run({"LC_ALL=C", "readelf", "-d", program.string()});
  static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), needed); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// The packages of this system that hold a library of that name.
std::set<std::string> packages_holding(const std::string& library) {
  const kvtest::ChildResult r = run({"dpkg-query", "-S", "*/" + library});
  std::set<std::string> packages;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // From a line such as "libx11-6:amd64: /usr/lib/x86_64-linux-gnu/libX11.so.6" the cut at the
    // first colon leaves libx11-6, without the architecture. The ends_with test keeps exact file
    // names; no match gives an empty set.
    const std::string package = line.substr(0, line.find(':'));
    if (line.ends_with("/" + library)) packages.insert(package);
  }
  return packages;
}

// "libc6 (>= 2.34), libx11-6 | libx11-dev": the packages a Depends field names.
std::set<std::string> package_names(const std::string& field) {
  // A name counts at the start or after a comma or bar, so the version in parentheses is passed
  // over: the example above gives libc6, libx11-6 and libx11-dev.
  static const std::regex name(R"((^|[,|]\s*)([a-z0-9][a-z0-9+.-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
    names.insert((*it)[2]);
  return names;
}

TEST(Package, NamedFilesDependenciesAndNoLintianError) {
  kvtest::TempDir out;
  // -B puts the package into the temporary folder. The blocks below read that one .deb, so the
  // asserts up to its existence have to come first.
  const kvtest::ChildResult made =
      kvtest::run_child({KV_CPACK, "-G", "DEB", "-B", out.path().string(), "--config", KV_BINARY_DIR "/CPackConfig.cmake"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string arch = trimmed(run({"dpkg", "--print-architecture"}).out);
  const fs::path deb = out / ("kvdemo_" KV_VERSION "_" + arch + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << made.out;

  {
    SCOPED_TRACE("the files, under /usr, owned by root, the programs executable");
    const std::string contents = run({"dpkg-deb", "--contents", deb.string()}).out;
    std::vector<std::string> lines;
    std::istringstream in(contents);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::string_view file : INSTALLED_FILES) {
      // The leading space pins the match to the start of the path column. The search goes from the
      // list to the package, so further files, such as the documents of docs/, are let through.
      const std::string path = " ./usr/" + std::string(file);
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(path); });
      // Fatal, because line is dereferenced next.
      ASSERT_NE(line, lines.end()) << path << " not in\n" << contents;
      EXPECT_NE(line->find(" root/root "), std::string::npos) << *line;
      if (file.starts_with("bin/")) {
        EXPECT_TRUE(line->starts_with("-rwxr-xr-x")) << *line;
      }
    }
  }
  {
    SCOPED_TRACE("the fields");
    auto field = [&](const char* name) { return trimmed(run({"dpkg-deb", "--field", deb.string(), name}).out); };
    EXPECT_EQ(field("Package"), "kvdemo");
    EXPECT_EQ(field("Version"), KV_VERSION);
    EXPECT_EQ(field("Architecture"), arch);
    EXPECT_EQ(field("Suggests"), "ffmpeg");
    EXPECT_EQ(field("Recommends"), "povray, fonts-dejavu-core, fonts-urw-base35, fonts-liberation2");
    const std::string depends = field("Depends");
    const std::set<std::string> depended = package_names(depends);
    for (const char* program : {"kvdemo", "kvvol", "kvbuild"}) {
      const std::vector<std::string> libraries = needed_libraries(kvtest::built_program(program));
      // Without a library the loop below would pass having compared nothing.
      EXPECT_FALSE(libraries.empty()) << program;
      for (const std::string& library : libraries) {
        const std::set<std::string> holders = packages_holding(library);
        // Several packages may hold a file of that name, so one of them in Depends is enough; an
        // alternative after a bar counts as well, since package_names lists both.
        const bool depended_on = std::any_of(holders.begin(), holders.end(),
                                             [&](const std::string& p) { return depended.count(p) > 0; });
        EXPECT_TRUE(depended_on) << program << " links " << library << " of " << ::testing::PrintToString(holders)
                                 << ", but the package depends on: " << depends;
      }
    }
  }
  {
    SCOPED_TRACE("unpacked anywhere, its kvdemo plays its volume");
    // kvdemo starts in a second, empty folder, so a volume in the current directory cannot help
    // it; it has to find the unpacked one.
    kvtest::TempDir unpacked, elsewhere;
    ASSERT_EQ(run({"dpkg-deb", "-x", deb.string(), unpacked.path().string()}).status, 0);
    kvtest::ChildOptions in_elsewhere;
    in_elsewhere.working_directory = elsewhere.path();
    const kvtest::ChildResult r =
        kvtest::run_child({(unpacked / "usr/bin/kvdemo").string(), "--display", "none", "--timeline"}, in_elsewhere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Can't open file kvdemo.vol"), std::string::npos) << r.out;
    // A run cut short would lack the closing exit line.
    EXPECT_TRUE(r.out.ends_with(" exit\n")) << r.out;
  }
  {
    SCOPED_TRACE("lintian");
    // With --fail-on error, warnings leave the status at zero; the search for "E: " looks at the
    // printed tags as well.
    const kvtest::ChildResult lint = run({"lintian", "--fail-on", "error", deb.string()});
    // Its warnings, if any, are shown in the test's output.
    std::cout << lint.out;
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
  }
}

}  // namespace
}  // namespace disttest
