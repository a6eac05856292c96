// An installation into a prefix of the test's own, through the build's
// install rules: every file where Debian users look for it, kvdemo playing
// from any directory with the installed read-only volume (also once the
// prefix has moved), and bash finding the completions there.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "dist_test_support.h"
#include "support/machine_fixture.h"

namespace disttest {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests share one installation, made once for the suite, so a test that changes it has to put
// it back before it ends.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kvtest::TempDir;
    // The result is only kept here: SetUp asserts it, so that a failed installation stops each
    // test with cmake's error output.
    installed_ = install_into(prefix(), install_error_);
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << install_error_; }
  // Below root_ rather than root_ itself, which leaves room beside it for the move. Valid only
  // while the suite runs, as root_ is null before and after.
  static fs::path prefix() { return *root_ / "prefix"; }

  static kvtest::TempDir* root_;
  static bool installed_;
  static std::string install_error_;
};
kvtest::TempDir* Installed::root_ = nullptr;
bool Installed::installed_ = false;
std::string Installed::install_error_;

TEST_F(Installed, EveryFileAndNothingElse) {
  std::set<std::string> expected(std::begin(INSTALLED_FILES), std::end(INSTALLED_FILES));
  // The documents are read from the source tree, so a new .md or .png there is expected without a
  // change here. Comparing whole sets finds a missing file as well as one too many.
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "docs"))
    if (e.path().extension() == ".md" || e.path().extension() == ".png")
      expected.insert("share/doc/kvdemo/docs/" + e.path().filename().string());
  std::set<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix()))
    if (!e.is_directory()) found.insert(fs::relative(e.path(), prefix()).string());
  EXPECT_EQ(found, expected);
  for (const char* program : {"kvdemo", "kvvol", "kvbuild"})
    EXPECT_NE(fs::status(prefix() / "bin" / program).permissions() & fs::perms::others_exec,
              fs::perms::none)
        << program;
  EXPECT_EQ(bytes_of(prefix() / "share/kvdemo/kvdemo.vol"),
            bytes_of(fs::path(KV_BINARY_DIR) / "kvdemo.vol"));
}

// Every link of the installed documents to a file of their own ("docs/x.md",
// "art-contact-sheet.png", "#a" aside) leads to an installed file.
TEST_F(Installed, TheDocumentsLinksLeadToInstalledFiles) {
  static const std::regex link(R"(\]\(([^)\s]+)\))");
  const fs::path docs = prefix() / "share/doc/kvdemo";
  int local_links = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(docs)) {
    if (e.path().extension() != ".md") continue;
    const std::string text = bytes_of(e.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it) {
      std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.starts_with("#") ||
          target.starts_with("mailto:"))
        continue;
      // "x.md#a" becomes "x.md"; with no # in it, find gives npos and substr keeps it all. The
      // rest is taken relative to the folder of the document that holds the link.
      target = target.substr(0, target.find('#'));
      ++local_links;
      EXPECT_TRUE(fs::is_regular_file(e.path().parent_path() / target))
          << fs::relative(e.path(), docs) << " links " << target << ", which is not installed";
    }
  }
  EXPECT_GT(local_links, 0) << "no document links another: the pattern finds nothing";
}

// Run as a user who may not write the volume, its directory or the
// current directory, as an installed volume is to everyone but root.
TEST_F(Installed, PlaysFromAnyDirectoryWithTheReadOnlyVolumeAlsoAfterTheMove) {
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> args = {"--display", "none", "--timeline"};
  std::vector<std::string> in_build = {kvtest::built_program("kvdemo").string(), "--dir",
                                       KV_BINARY_DIR};
  in_build.insert(in_build.end(), args.begin(), args.end());
  const kvtest::ChildResult expected = kvtest::run_child(in_build);
  ASSERT_EQ(expected.status, 0) << expected.err;
  // The output of this run is what the installed program has to match, so it must come from a run
  // that found its volume; two runs that both missed it could otherwise agree.
  ASSERT_EQ(expected.out.find("Can't open file kvdemo.vol"), std::string::npos) << expected.out;

  const fs::path data = prefix() / "share/kvdemo";
  constexpr fs::perms WRITE =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(data / "kvdemo.vol", WRITE, fs::perm_options::remove);
  fs::permissions(data, WRITE, fs::perm_options::remove);
  kvtest::TempDir elsewhere;
  kvtest::ChildOptions as_user = kvtest::unprivileged();
  // No --dir is passed and this directory is empty, so the program has to find the volume from its
  // own place.
  as_user.working_directory = elsewhere.path();
  const fs::path moved = *root_ / "moved";
  // The second pass runs after the rename, when a data path fixed at installation would no longer
  // exist.
  for (const fs::path& at : {prefix(), moved}) {
    if (at == moved) fs::rename(prefix(), moved);
    std::vector<std::string> installed = {(at / "bin/kvdemo").string()};
    installed.insert(installed.end(), args.begin(), args.end());
    const kvtest::ChildResult r = kvtest::run_child(installed, as_user);
    EXPECT_EQ(r.status, 0) << at << ": " << r.err;
    EXPECT_EQ(r.out, expected.out) << at;
  }
  // Moved back before the permissions are restored, since data is a path under the old prefix. The
  // other tests use this tree, and removing it as a plain user needs writable directories.
  fs::rename(moved, prefix());
  fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(data / "kvdemo.vol", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(Installed, HelpNamesTheInstalledDataDirectory) {
  const kvtest::ChildResult r = kvtest::run_child({(prefix() / "bin/kvdemo").string(), "--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  // canonical resolves links in the temporary path, as the printed path must be resolved too; the
  // blanks and the line break around it demand a line of its own.
  EXPECT_NE(r.out.find("  " + (fs::canonical(prefix()) / "share/kvdemo").string() + "\n"),
            std::string::npos)
      << r.out;
}

// bash-completion loads a command's completion on first use from the
// bash-completion/completions folder of each XDG data directory.
TEST_F(Installed, BashCompletionLoadsTheInstalledCompletions) {
  // An empty folder, so that no completion of the user's own is found ahead of the installed one.
  kvtest::TempDir no_user_data;
  for (const std::string program : {"kvdemo", "kvvol", "kvbuild"}) {
    // The program is $0 of bash -c. complete -p prints the registration, and under extdebug
    // declare -F adds the file a function came from, which shows that the installed copy was
    // loaded. The steps are joined by &&, so status 0 means that each succeeded.
    const kvtest::ChildResult r = run({"XDG_DATA_DIRS=" + (prefix() / "share").string(),
                                       "XDG_DATA_HOME=" + no_user_data.path().string(),
                                       "BASH_COMPLETION_USER_DIR=", "bash", "-c",
                                       "source /usr/share/bash-completion/bash_completion && "
                                       "__load_completion \"$0\" && complete -p \"$0\" && "
                                       "shopt -s extdebug && declare -F \"_$0\"",
                                       program});
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    EXPECT_NE(r.out.find("complete -F _" + program + " " + program + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find((prefix() / "share/bash-completion/completions" / program).string()),
              std::string::npos)
        << r.out;
  }
}

TEST_F(Installed, DesktopEntryIsValid) {
  const fs::path entry = prefix() / "share/applications/kvdemo.desktop";
  const kvtest::ChildResult r = run({"desktop-file-validate", entry.string()});
  EXPECT_EQ(r.status, 0);
  // The validator can print warnings and still end with status 0; demanding no output catches
  // these.
  EXPECT_EQ(r.out + r.err, "");
  const std::string text = bytes_of(entry);
  // The line breaks pin the whole line: a bare command name, found through PATH, and an icon name,
  // looked up in the icon theme.
  EXPECT_NE(text.find("\nExec=kvdemo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=kvdemo\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace disttest
