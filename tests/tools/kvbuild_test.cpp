// kvbuild: the volume it makes is the same every time, holds every file of
// its steps, and the presentation plays its scenes from it in the times the
// machine of each profile would take.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "art/art_files.h"
#include "built_files/built_files.h"
#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "scenes/scene_table.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"
#include "tools/kvbuild.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string text(const fs::path& path) {
  const std::vector<uint8_t> bytes = file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

fs::path build(const kvtest::TempDir& dir, const char* name = "kvdemo.vol") {
  std::string error, output;
  EXPECT_TRUE(tools::build_volume(dir / name, error, output)) << error;
  EXPECT_EQ(output, "");  // the generators print only on failure
  return dir / name;
}

// The volume of the test run (built once, built_files.h), copied to dir.
fs::path copy_built(const kvtest::TempDir& dir) {
  fs::copy_file(kvtest::built_files() / "kvdemo.vol", dir / "kvdemo.vol",
                fs::copy_options::overwrite_existing);
  return dir / "kvdemo.vol";
}

// What builds leave in a folder: staging folders, POV-Ray's folders.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".kvbuild-") != std::string::npos || name.starts_with("kvbuild-povray-"))
      found.push_back(name);
  }
  return found;
}

// Another process made the shared volume: its POV-Ray renders, fonts and
// quantisation ran apart from these.
TEST(Kvbuild, SameBytesEveryTime) {
  kvtest::TempDir dir;
  const std::vector<uint8_t> first = file_bytes(kvtest::built_files() / "kvdemo.vol");
  const std::vector<uint8_t> second = file_bytes(build(dir, "b.vol"));
  ASSERT_GT(first.size(), 200000u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(Kvbuild, RefusesAPlaceItCannotWrite) {
  kvtest::TempDir dir;
  std::ofstream(dir / "file") << "not a directory";
  std::string error, output;
  EXPECT_FALSE(tools::build_volume(dir / "file" / "kvdemo.vol", error, output));
  EXPECT_FALSE(error.empty());
  // A directory that is not there is not made.
  EXPECT_FALSE(tools::build_volume(dir / "missing" / "kvdemo.vol", error, output));
  EXPECT_EQ(error, (dir / "missing" / "kvdemo.vol").string() + ": no such directory " +
                       (dir / "missing").string());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The program: --help and --version answer on standard output; every
// refusal is one line on standard error.
TEST(Kvbuild, CommandLine) {
  const fs::path program = fs::path(KV_BINARY_DIR) / "kvbuild";
  if (!fs::exists(program)) GTEST_SKIP() << "kvbuild is not built";
  kvtest::TempDir dir;
  struct Case {
    std::string args;
    int status;
    std::string out_starts, err_starts;
  } cases[] = {
      {"--version", 0, "kvbuild ", ""},
      {"--help", 0,
       "usage: kvbuild [--art DIR] [--picture NAME=FILE.png]... [--contact-sheet FILE.png] "
       "OUT.vol\n",
       ""},
      {"-h", 0, "usage: kvbuild [--art DIR]", ""},
      {"--art " + (dir / "none").string() + " x.vol", 2, "",
       "kvbuild: --art: " + (dir / "none").string() + ": "},
      {"--export-art", 2, "", "kvbuild: --export-art takes one directory"},
      {"--export-art " + dir.path().string(), 1, "",
       "kvbuild: --export-art: " + dir.path().string() + ": exists"},
      {"", 2, "", "kvbuild: expected one argument"},
      {"a.vol b.vol", 2, "", "kvbuild: expected one argument"},
      {"--bogus", 2, "", "kvbuild: unknown option '--bogus'"},
      // A control character reaches the terminal escaped, not raw.
      {"\"$(printf -- '--bo\\033[31mgus')\"", 2, "", "kvbuild: unknown option '--bo\\x1b[31mgus'"},
      {(dir / "missing" / "x.vol").string(), 1, "",
       "kvbuild: " + (dir / "missing" / "x.vol").string() + ": no such directory"},
  };
  for (const Case& c : cases) {
    const std::string command = program.string() + " " + c.args + " >" + (dir / "out").string() +
                                " 2>" + (dir / "err").string();
    const int raw = std::system(command.c_str());
    const std::string out = text(dir / "out"), err = text(dir / "err");
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.args << ": " << err;
    EXPECT_TRUE(out.starts_with(c.out_starts)) << c.args << ": " << out;
    EXPECT_TRUE(err.starts_with(c.err_starts)) << c.args << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.err_starts.empty() ? 0 : 1)
        << c.args << ": " << err;
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The sources written by --export-art build the same volume with --art
// (edits that are refused: tests/art/edited_art_test.cpp).
TEST(Kvbuild, BuildsFromAnExportedCopyOfTheArt) {
  const fs::path program = fs::path(KV_BINARY_DIR) / "kvbuild";
  if (!fs::exists(program)) GTEST_SKIP() << "kvbuild is not built";
  kvtest::TempDir dir;
  const fs::path art = dir / "art";
  auto kvbuild = [&](const std::string& args) {
    const int raw =
        std::system((program.string() + " " + args + " 2>" + (dir / "err").string()).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  ASSERT_EQ(kvbuild("--export-art " + art.string()), 0) << text(dir / "err");
  EXPECT_TRUE(fs::exists(art / "palettes" / "plasma.txt"));
  ASSERT_EQ(kvbuild("--art " + art.string() + " " + (dir / "same.vol").string()), 0)
      << text(dir / "err");
  EXPECT_EQ(file_bytes(dir / "same.vol"), file_bytes(kvtest::built_files() / "kvdemo.vol"));
}

// A disk that fills up while the program writes its tables: its own line,
// then kvbuild's with the system's reason, each on a line of its own; a
// standard output that cannot be written fails --version.
TEST(Kvbuild, AFullDiskIsReportedWithItsCause) {
  kvtest::TempDir dir;
  kvtest::ChildOptions limited;
  limited.file_size_limit = 10'000;  // vga.drv and plasma.col fit, plasma2.dat does not
  const kvtest::ChildResult r = kvtest::run_child(
      {kvtest::built_program("kvbuild").string(), (dir / "x.vol").string()}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "\nCan't write file plasma2.dat !\nkvbuild: cannot make plasma2.dat: File too large\n");
  EXPECT_FALSE(fs::exists(dir / "x.vol"));
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write standard output to";
  kvtest::ChildOptions full;
  full.stdout_file = "/dev/full";
  const kvtest::ChildResult version =
      kvtest::run_child({kvtest::built_program("kvbuild").string(), "--version"}, full);
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(version.err, "kvbuild: cannot write the standard output: No space left on device\n");
}

// The processes whose environment names a POV-Ray folder of kvbuild's under `tmp`.
std::vector<pid_t> povray_processes_in(const fs::path& tmp) {
  std::vector<pid_t> found;
  const std::string home = "HOME=" + (tmp / "kvbuild-povray-").string();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<uint8_t> environ = file_bytes(e.path() / "environ");
    const std::string text(environ.begin(), environ.end());
    if (text.find(home) != std::string::npos) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

// kvbuild with TMPDIR set to a folder of the test's own, where its POV-Ray
// folders are made and can be watched.
class KvbuildRun : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::built_files();  // made (when it must be) where every test finds it
    fs::create_directory(tmp_);
    if (const char* saved = std::getenv("TMPDIR")) saved_ = saved;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  kvtest::RunningChild start() const {
    return kvtest::start_child(
        {kvtest::built_program("kvbuild").string(), (dir_ / "x.vol").string()}, dir_.path());
  }
  // Waits until a POV-Ray process of a kvbuild runs.
  bool rendering() const {
    for (int i = 0; i < 2000 && povray_processes_in(tmp_).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !povray_processes_in(tmp_).empty();
  }

  kvtest::TempDir dir_;
  fs::path tmp_ = dir_ / "tmp";
  std::optional<std::string> saved_;
};

// A build ended by a signal it can catch stops its POV-Ray processes and
// leaves no folder behind; one killed outright leaves folders that the next
// build removes.
TEST_F(KvbuildRun, AnInterruptedBuildLeavesNothingBehind) {
  for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
    const kvtest::RunningChild child = start();
    ASSERT_TRUE(rendering()) << "POV-Ray never started";
    ::kill(child.pid, sig);
    EXPECT_EQ(kvtest::wait_child(child).status, 128 + sig);
    if (sig == SIGKILL) break;
    EXPECT_EQ(povray_processes_in(tmp_), std::vector<pid_t>{}) << "signal " << sig;
    EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{}) << "signal " << sig;
    EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{}) << "signal " << sig;
    EXPECT_FALSE(fs::exists(dir_ / "x.vol"));
  }
  EXPECT_EQ(leftovers(dir_.path()).size(), 1u);  // the staging folder SIGKILL left
  EXPECT_EQ(leftovers(tmp_).size(), 1u);         // and POV-Ray's
  // The kernel stops its POV-Ray processes when it dies; they do not render on.
  for (int i = 0; i < 100 && !povray_processes_in(tmp_).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(povray_processes_in(tmp_), std::vector<pid_t>{}) << "after SIGKILL";
  const kvtest::RunningChild next = start();
  ASSERT_TRUE(rendering());
  ::kill(next.pid, SIGTERM);
  kvtest::wait_child(next);
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
}

// Two builds of one volume at once do not disturb each other.
TEST_F(KvbuildRun, TwoBuildsOfOneVolumeAtOnce) {
  const kvtest::RunningChild a = start(), b = start();
  const kvtest::ChildResult ra = kvtest::wait_child(a), rb = kvtest::wait_child(b);
  EXPECT_EQ(ra.status, 0) << ra.err;
  EXPECT_EQ(rb.status, 0) << rb.err;
  EXPECT_EQ(file_bytes(dir_ / "x.vol"), file_bytes(kvtest::built_files() / "kvdemo.vol"));
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
}

// The one rule for links and special files that kvvol follows too: through
// a link the volume is written where it points, and a device is written
// into, never replaced.
TEST(Kvbuild, LinksAndDevicesStayWhatTheyAre) {
  kvtest::TempDir dir;
  fs::create_symlink("real.vol", dir / "link.vol");
  build(dir, "link.vol");
  EXPECT_TRUE(fs::is_symlink(dir / "link.vol"));
  EXPECT_EQ(file_bytes(dir / "real.vol"), file_bytes(kvtest::built_files() / "kvdemo.vol"));
  fs::create_directory(dir / "sub.vol");
  std::string error, output;
  EXPECT_FALSE(tools::build_volume(dir / "sub.vol", error, output));
  EXPECT_EQ(error, (dir / "sub.vol").string() + ": is a directory");
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes (mknod) needs root";
  ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  EXPECT_TRUE(tools::build_volume(dir / "null", error, output)) << error;
  EXPECT_FALSE(tools::build_volume(dir / "full", error, output));
  EXPECT_EQ(error, "cannot write " + (dir / "full").string() + ": No space left on device");
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
  EXPECT_TRUE(fs::is_character_file(dir / "full"));
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// A folder the user may not write: the folder and the system's reason.
TEST(Kvbuild, AReadOnlyFolderIsNamedWithTheReason) {
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  kvtest::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const kvtest::ChildResult r =
      kvtest::run_child({kvtest::reachable_program("kvbuild").string(), (dir / "x.vol").string()},
                        kvtest::unprivileged());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvbuild: cannot make a staging folder in " + dir.path().string() +
                       ": Permission denied\n");
}

class BuiltVolume : public kvtest::MachineTest {
 protected:
  void SetUp() override { copy_built(drive_); }

  // Reads a whole file of the mounted volume through a stream.
  std::vector<uint8_t> read(std::string_view name) {
    storage::Stream* s = storage::stream_open(nullptr, name, storage::STREAM_READ);
    std::vector<uint8_t> bytes;
    if (s && s->status == storage::STREAM_OK) {
      const uint32_t size = storage::stream_size(*s);
      const pc::FarPtr buffer = machine().heap.farmalloc(size);
      storage::MemoryBlock block = storage::conventional_block(buffer, size);
      if (s->read_long(block, 0, size)) {
        const std::span<uint8_t> in = machine().mem.span(buffer, size);
        bytes.assign(in.begin(), in.end());
      }
      machine().heap.farfree(buffer);
    }
    storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
    return bytes;
  }
};

TEST_F(BuiltVolume, HoldsEveryFileOfTheSteps) {
  std::map<std::string, size_t> sizes{{"vga.drv", drivers::write_vga_driver_file().size()},
                                      {"plasma.col", 768},
                                      {"plasma2.dat", 70000},
                                      {"plasma2.col", 768},
                                      {"plasma3.dat", 64000},
                                      {"plasma3.col", 768},
                                      {"watdat01.dat", 128000},
                                      {"watcol.col", 768},
                                      {"lendat01.dat", 39200}};
  for (const art::ArtFile& f : art::art_files()) sizes[f.name] = 0;  // their own tests check them
  machine();
  const int16_t volume = storage::volume_mount("kvdemo.vol");
  ASSERT_NE(volume, 0);
  size_t files = 0;
  for (const tools::BuildStep& step : tools::build_steps())
    for (std::string_view name : step.files) {
      ++files;
      ASSERT_TRUE(sizes.count(std::string(name))) << name;
      const size_t size = read(name).size();
      if (sizes.at(std::string(name))) EXPECT_EQ(size, sizes.at(std::string(name))) << name;
      else EXPECT_GT(size, 0u) << name;
    }
  EXPECT_EQ(files, sizes.size());
  // Spot checks of what the generators made.
  EXPECT_EQ(read("plasma2.dat")[256 * 128 + 128], 175);
  const std::vector<uint8_t> water = read("watdat01.dat");
  EXPECT_EQ(water[2 * (100 * 320 + 160)] | water[2 * (100 * 320 + 160) + 1] << 8, 0);
  const std::vector<uint8_t> cloud = read("plasma3.dat");
  EXPECT_LT(std::count(cloud.begin(), cloud.end(), 0), 640);  // a few pixels at most stay 0
  EXPECT_EQ(read("plasma3.col")[0] | read("plasma3.col")[1] | read("plasma3.col")[2], 0);
  storage::volume_unmount(volume);
}

// The presentation with only these scenes, played from the built volume.
struct TimingCase {
  const char* profile;
  struct Range {
    int order;  // 1 to 10
    const char* routine;
    double min_s, max_s;
  };
  std::vector<Range> scenes;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.profile; }

class SceneTimeline : public kvtest::MachineTest,
                      public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SceneTimeline, EachSceneLastsWhatTheMachineTakes) {
  const TimingCase& c = GetParam();
  copy_built(drive_);
  use_profile(c.profile);
  drivers::install_vga_driver(machine());
  const demo::SceneTable all = scenes::scene_table();
  demo::SceneTable table = demo::empty_scene_table();
  for (const TimingCase::Range& r : c.scenes) table[r.order - 1] = all[r.order - 1];
  demo::run_demo(table);
  const pc::Timeline& t = machine().timeline;
  for (const TimingCase::Range& r : c.scenes) {
    const std::string n = std::to_string(r.order);
    const pc::Mark* begin = t.find("scene " + n + " " + r.routine);
    const pc::Mark* end = t.find("scene " + n + " done");
    ASSERT_TRUE(begin && end) << t.format();
    const double seconds = (end->ns - begin->ns) / 1e9;
    EXPECT_GE(seconds, r.min_s) << r.routine << "\n" << t.format();
    EXPECT_LE(seconds, r.max_s) << r.routine << "\n" << t.format();
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, SceneTimeline,
                         ::testing::Values(
                             // The fast machine: factor 5; the targets of the presentation.
                             TimingCase{"486dx2-66",
                                        {{1, "face_scene", 8, 20},
                                         {2, "dot_objects_scene", 8, 25},
                                         {3, "sprite_objects_scene", 5, 18},
                                         {4, "rotozoom_scene", 4, 14},
                                         {5, "plasma_scene", 5, 10},
                                         {6, "second_plasma_scene", 8, 14},
                                         {7, "third_plasma_scene", 10, 25},
                                         {8, "water_scene", 6, 14},
                                         {9, "lens_scene", 4, 12},
                                         {10, "credits_scene", 12, 35}}},
                             // The ordinary machine: factor 1, fewer frames at a slower pace; the
                             // face and the credits, which move the whole screen over the 8-bit
                             // bus a row or a column at a time, far longer, and the object scenes,
                             // which copy a whole frame over it 903 and 1003 times.
                             TimingCase{"386dx-40",
                                        {{1, "face_scene", 60, 110},
                                         {2, "dot_objects_scene", 50, 85},
                                         {3, "sprite_objects_scene", 40, 65},
                                         {4, "rotozoom_scene", 25, 40},
                                         {5, "plasma_scene", 8, 15},
                                         {6, "second_plasma_scene", 15, 26},
                                         {7, "third_plasma_scene", 3, 7},
                                         {8, "water_scene", 20, 32},
                                         {9, "lens_scene", 18, 30},
                                         {10, "credits_scene", 100, 160}}}));

}  // namespace
