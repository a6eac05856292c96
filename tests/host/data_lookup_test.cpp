// Where kvdemo's C: drive is without --dir: the current directory when it
// holds the volume, else the program's own directory, the installed data
// directory beside the executable, then the XDG base directories, in that
// order.
#include <gtest/gtest.h>

#include <fstream>

#include "host/data_lookup.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(VolumeSearchDirs, TheProgramsDirectoryAndBesideItThenDataHomeThenDataDirs) {
  struct Case {
    const char* what;
    DataSearch search;
    std::vector<fs::path> dirs;
  } cases[] = {
      {"every source set",
       {"/cur", "/opt/kv/bin/kvdemo", "/xdg/home", "/home/u", "/a:/b/"},
       {"/opt/kv/bin", "/opt/kv/share/kvdemo", "/xdg/home/kvdemo", "/a/kvdemo", "/b/kvdemo"}},
      {"the defaults of the XDG base directories",
       {"/cur", "/usr/bin/kvdemo", "", "/home/u", ""},
       {"/usr/bin", "/usr/share/kvdemo", "/home/u/.local/share/kvdemo", "/usr/local/share/kvdemo",
        "/usr/share/kvdemo"}},
      {"relative and empty entries are ignored",
       {"/cur", "", "data", "/home/u", "rel::/c/./d/../e"},
       {"/home/u/.local/share/kvdemo", "/c/e/kvdemo"}},
      {"no home at all",
       {"/cur", "/p/bin/kvdemo", "", "", "/x"},
       {"/p/bin", "/p/share/kvdemo", "/x/kvdemo"}},
  };
  for (const Case& c : cases) EXPECT_EQ(volume_search_dirs(c.search), c.dirs) << c.what;
}

// A tree of the test's own: files are made where a case names them, and the
// lookup runs with the current directory, the executable and the XDG
// directories inside it.
class CDriveLookup : public ::testing::Test {
 protected:
  void make(const std::string& file) {
    fs::create_directories((root_ / file).parent_path());
    if (file.ends_with('/')) return;
    std::ofstream(root_ / file) << "volume";
  }
  // "@" in a case's directories stands for the root of the tree.
  DataSearch search(std::string data_home, std::string data_dirs) const {
    for (std::string* s : {&data_home, &data_dirs})
      for (size_t at; (at = s->find('@')) != std::string::npos;)
        s->replace(at, 1, root_.path().string());
    return {root_ / "cur", root_ / "prefix/bin/kvdemo", data_home, "", data_dirs};
  }
  fs::path at(const std::string& dir) const { return root_ / dir; }

  kvtest::TempDir root_;
};

TEST_F(CDriveLookup, TheFirstPlaceThatHoldsTheVolumeWins) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string data_home, data_dirs;  // XDG_DATA_HOME, XDG_DATA_DIRS
    std::string drive;
  } cases[] = {
      {"the current directory first",
       {"cur/kvdemo.vol", "prefix/share/kvdemo/kvdemo.vol"},
       "@/home/share",
       "@/a:@/b",
       "cur"},
      {"in any case, as the program opens it",
       {"cur/KVDEMO.VOL", "prefix/share/kvdemo/kvdemo.vol"},
       "home/share",
       "a:b",
       "cur"},
      {"a directory of that name is no volume",
       {"cur/kvdemo.vol/", "prefix/share/kvdemo/kvdemo.vol"},
       "home/share",
       "a:b",
       "prefix/share/kvdemo"},
      {"the program's own directory, as in a build tree",
       {"cur/", "prefix/bin/kvdemo.vol", "prefix/share/kvdemo/kvdemo.vol"},
       "@/home/share",
       "@/a:@/b",
       "prefix/bin"},
      {"beside the executable",
       {"cur/", "prefix/share/kvdemo/kvdemo.vol", "home/share/kvdemo/kvdemo.vol"},
       "@/home/share",
       "@/a:@/b",
       "prefix/share/kvdemo"},
      {"then the data home",
       {"cur/", "home/share/kvdemo/kvdemo.vol", "a/kvdemo/kvdemo.vol"},
       "@/home/share",
       "@/a:@/b",
       "home/share/kvdemo"},
      {"then the data directories in order",
       {"cur/", "a/kvdemo/", "b/kvdemo/kvdemo.vol"},
       "@/home/share",
       "@/a:@/b",
       "b/kvdemo"},
      {"never a relative entry",
       {"cur/rel/kvdemo/kvdemo.vol", "b/kvdemo/kvdemo.vol"},
       "rel",
       "rel:@/b",
       "b/kvdemo"},
      {"nowhere: the current directory, where the program says so",
       {"cur/"},
       "@/home/share",
       "@/a:@/b",
       "cur"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_.path());
    fs::create_directories(root_.path());
    for (const std::string& f : c.files) make(f);
    EXPECT_EQ(find_c_drive(search(c.data_home, c.data_dirs)), at(c.drive)) << c.what;
  }
}

}  // namespace
}  // namespace host
