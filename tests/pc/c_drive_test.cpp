/*
 * Checks how DOS path names turn into host files: splitting the text into components, finding a
 * name in a host folder without regard to case, and resolving or opening a whole path below a root
 * folder. The tests build files, folders and symbolic links in temporary directories and call the
 * path code directly, with no machine around it. Several of them change a folder between two
 * lookups through the same object, so nothing kept from the first lookup may hide the change.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "pc/c_drive.h"
#include "pc/dos_path.h"
#include "pc/folder_index.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// A refused path expects an empty list as well as its error, since the test compares both fields
// in every case.
struct SplitCase {
  const char* dos_path;
  uint16_t error;
  std::vector<std::string> names;
};

class DosPathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DosPathSplit, ComponentsOrRefusal) {
  const pc::DosPathComponents got = pc::split_dos_path(GetParam().dos_path);
  EXPECT_EQ(got.error, GetParam().error) << GetParam().dos_path;
  EXPECT_EQ(got.names, GetParam().names) << GetParam().dos_path;
}

// A ".." takes back the component before it, so "a\..\b" leaves only b, while the second ".." of
// "a\..\..\x" has nothing left to take and is refused. "C:\" and "a\.." are well formed but leave
// no component, which gives access denied instead. "Clock$.txt" shows that device names match in
// any case and with an extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosPathSplit,
    ::testing::Values(SplitCase{"C:\\DIR\\FILE.EXT", 0, {"DIR", "FILE.EXT"}},
                      SplitCase{"c:dir/./file", 0, {"dir", "file"}},
                      SplitCase{"a\\\\b//c\\", 0, {"a", "b", "c"}}, SplitCase{"a\\..\\b", 0, {"b"}},
                      SplitCase{"nul\\x", 0, {"nul", "x"}},  // only the last may not be a device
                      SplitCase{"..\\x", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"a\\..\\..\\x", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"D:\\x", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"a*b", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"a\\b:c", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"a\x01", pc::DOS_PATH_NOT_FOUND, {}},
                      SplitCase{"C:\\", pc::DOS_ACCESS_DENIED, {}},
                      SplitCase{"a\\..", pc::DOS_ACCESS_DENIED, {}},
                      SplitCase{"x\\Clock$.txt", pc::DOS_ACCESS_DENIED, {}},
                      SplitCase{"com6", pc::DOS_ACCESS_DENIED, {}}));

// Leaves exactly one byte in the file, which the size check on the opened file relies on. The
// temporary stream closes at the end of the statement, so the file is complete on return.
void touch(const fs::path& p) { std::ofstream(p) << 'x'; }

TEST(FolderIndex, TheExactSpellingWinsElseTheFirstByName) {
  kvtest::TempDir dir;
  for (const char* name : {"readme", "Readme", "README"}) touch(dir / name);
  pc::FolderIndex index;
  EXPECT_EQ(index.find(dir.path(), "Readme")->name, "Readme");
  // No file is spelled "ReadMe", so all three match equally; capitals sort before small letters,
  // which puts "README" first.
  EXPECT_EQ(index.find(dir.path(), "ReadMe")->name, "README");
  EXPECT_EQ(index.find(dir.path(), "readme.txt"), nullptr);
}

// A folder changed a moment ago and one unchanged for an hour (whose listing
// is kept): both must show every change made after a lookup.
class FolderIndexChanges : public ::testing::TestWithParam<bool> {
 protected:
  // Must come before the first lookup. Adding or removing an entry later moves the folder's time
  // from an hour ago to the present.
  void SetUp() override {
    if (GetParam())
      fs::last_write_time(dir_.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  kvtest::TempDir dir_;
  pc::FolderIndex index_;
};

TEST_P(FolderIndexChanges, AddedRemovedAndReplacedEntriesShow) {
  // Each step is looked up in another case and as the host spells it.
  const auto find = [&](const char* name) { return index_.find(dir_.path(), name); };
  // The misses come first on purpose: a listing without the name may now be kept, and the file
  // made next must still be found.
  EXPECT_EQ(find("NEW.DAT"), nullptr);
  EXPECT_EQ(find("new.dat"), nullptr);
  touch(dir_ / "new.dat");
  for (const char* name : {"NEW.DAT", "new.dat"}) {
    // Fatal on failure, because the lines below dereference the result.
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_FALSE(find(name)->directory);
    EXPECT_EQ(find(name)->name, "new.dat");
  }
  fs::remove(dir_ / "new.dat");
  EXPECT_EQ(find("new.dat"), nullptr);
  EXPECT_EQ(find("NEW.DAT"), nullptr);
  fs::create_directory(dir_ / "New.Dat");
  for (const char* name : {"NEW.DAT", "New.Dat"}) {
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_TRUE(find(name)->directory);
    EXPECT_EQ(find(name)->name, "New.Dat");
  }
  fs::remove(dir_ / "New.Dat");
  fs::create_directory_symlink(".", dir_ / "New.Dat");
  // The link points to ".", a folder, so following it would look just like the directory removed
  // above; only the link flag tells them apart.
  EXPECT_TRUE(find("New.Dat")->link);
  EXPECT_TRUE(find("NEW.DAT")->link);
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderIndexChanges, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unchanged" : "JustChanged"; });

class CDriveLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "sub");
    fs::create_directories(root_ / "hops");
    touch(root_ / "sub" / "in.txt");
    touch(outside_ / "secret");
  }
  kvtest::TempDir root_, outside_;
};

TEST_F(CDriveLinks, LinksThatStayOnTheDriveAreFollowed) {
  fs::create_directory_symlink(root_ / "sub", root_ / "alias");
  const pc::ResolvedPath path = pc::CDrive(root_.path()).resolve("ALIAS\\IN.TXT");
  EXPECT_EQ(path.error, 0);
  EXPECT_TRUE(path.exists);
  // The host path is the real one, with the alias already replaced by the folder it points to.
  EXPECT_EQ(path.host, fs::canonical(root_ / "sub" / "in.txt"));
}

TEST_F(CDriveLinks, AFileIsNoFolderAndALinkOutIsRefused) {
  // A relative target starts from the folder holding the link, root/sub: one ".." reaches the root
  // and the second its parent, where the other temporary folder lies.
  fs::create_directory_symlink("../../" + outside_.path().filename().string(),
                               root_ / "sub" / "up");
  const pc::CDrive drive(root_.path());
  EXPECT_EQ(drive.resolve("sub\\in.txt\\x").error, pc::DOS_PATH_NOT_FOUND);
  EXPECT_EQ(drive.resolve("sub\\up\\secret").error, pc::DOS_ACCESS_DENIED);
}

// The one-call open takes only what resolve() would find without a listing
// or a link; every other name is left to resolve().
TEST_F(CDriveLinks, OnlyAFileSpelledExactlyAndReachedWithoutALinkOpensInOneCall) {
  fs::create_directory_symlink(root_ / "sub", root_ / "alias");
  fs::create_symlink("sub/in.txt", root_ / "direct");
  const pc::CDrive drive(root_.path());
  struct stat st {};
  // On success the caller owns the descriptor and st describes the opened file.
  const int fd = drive.open_existing("C:\\sub\\in.txt", O_RDONLY | O_CLOEXEC, st);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(st.st_size, 1);
  ::close(fd);
  // In order: wrong case, a link on the way, a link at the end, a folder, a missing file, a file
  // used as a folder, a path above the root, and a device name.
  for (const char* other : {"SUB\\IN.TXT", "alias\\in.txt", "direct", "sub", "sub\\none",
                            "sub\\in.txt\\x", "..\\sub\\in.txt", "sub\\con"})
    EXPECT_EQ(drive.open_existing(other, O_RDONLY | O_CLOEXEC, st), -1) << other;
}

TEST_F(CDriveLinks, ALinkIsLookedAtAgainOnEveryUse) {
  // root/data -> hops/hop/in.txt, hops/hop -> ../sub: re-pointing hop changes
  // the hops folder only, never the root whose listing is kept.
  fs::create_directory_symlink("../sub", root_ / "hops" / "hop");
  fs::create_symlink("hops/hop/in.txt", root_ / "data");
  // Has to follow the creation of "data", which would set the root's time back to the present.
  fs::last_write_time(root_.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  const pc::CDrive drive(root_.path());
  ASSERT_EQ(drive.resolve("DATA").error, 0);
  fs::remove(root_ / "hops" / "hop");
  fs::create_directory_symlink(outside_.path(), root_ / "hops" / "hop");
  // The file exists behind the new target too, so the error can only come from where the link
  // leads, not from a missing name.
  touch(outside_ / "in.txt");
  EXPECT_EQ(drive.resolve("DATA").error, pc::DOS_ACCESS_DENIED);
}

}  // namespace
