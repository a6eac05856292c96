#include "tools/kvvol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <iterator>
#include <sstream>

#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed) % 253);
  return b;
}

class KvvolTest : public ::testing::Test {
 public:
  struct Run {
    int code;
    std::string out, err;
  };
  Run kvvol(std::vector<std::string> args) {
    args.insert(args.begin(), "kvvol");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = tools::kvvol_main(int(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
  }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const Bytes& b) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void truncate(const std::string& name, size_t size) {
    Bytes b = read(name);
    b.resize(size);
    write(name, b);
  }
  void patch32(const std::string& name, uint32_t offset, uint32_t value) {
    Bytes b = read(name);
    std::memcpy(b.data() + offset, &value, 4);
    write(name, b);
  }
  // The files of a fresh archive "a.vol" made by create and add.
  void make_archive(const std::vector<std::string>& files) {
    ASSERT_EQ(kvvol({"create", at("a.vol")}).code, 0);
    std::vector<std::string> args{"add", at("a.vol")};
    for (const std::string& f : files) args.push_back(at(f));
    const Run r = kvvol(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  kvtest::TempDir dir_;
};

TEST_F(KvvolTest, RoundTripOfATree) {
  const std::map<std::string, Bytes> files = {{"tree/big.bin", pattern(100000, 1)},
                                              {"tree/empty.txt", {}},
                                              {"tree/middle.dat", pattern(5000, 2)},
                                              {"tree/sub/deep.txt", pattern(77, 3)},
                                              {"tree/z_last.dat", pattern(1234, 4)}};
  for (const auto& [name, bytes] : files) write(name, bytes);
  make_archive({"tree"});
  EXPECT_EQ(kvvol({"ls", "-l", "-R", at("a.vol")}).out,
            "d          -      -  tree/\n"
            "d          -      -  tree/sub/\n"
            "-         77      1  tree/sub/deep.txt\n"
            "-     100000      1  tree/big.bin\n"
            "-          0      1  tree/empty.txt\n"
            "-       5000      1  tree/middle.dat\n"
            "-       1234      1  tree/z_last.dat\n");
  EXPECT_EQ(kvvol({"ls", at("a.vol"), "tree"}).out, "sub/\nbig.bin\nempty.txt\nmiddle.dat\nz_last.dat\n");
  for (const auto& [name, bytes] : files) {
    const Run r = kvvol({"get", at("a.vol"), name, "-o", at("out.bin")});
    ASSERT_EQ(r.code, 0) << name << r.err;
    EXPECT_EQ(read("out.bin"), bytes) << name;
  }
  const uint64_t before = fs::file_size(at("a.vol"));
  ASSERT_EQ(kvvol({"rm", at("a.vol"), "tree/middle.dat"}).code, 0);
  EXPECT_EQ(fs::file_size(at("a.vol")), before - 5000 - 10);
  const Run check = kvvol({"check", at("a.vol")});
  EXPECT_EQ(check.code, 0) << check.out;
  for (const auto& [name, bytes] : files) {
    const Run r = kvvol({"get", at("a.vol"), name, "-o", "-"});
    if (name == "tree/middle.dat") {
      EXPECT_EQ(r.code, 1);
      continue;
    }
    ASSERT_EQ(r.code, 0) << name << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), bytes) << name;
  }
}

TEST_F(KvvolTest, AddReplacesAFileWholeAndRespectsTheTargetDirectory) {
  write("x.dat", pattern(3000, 1));
  make_archive({"x.dat"});
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "d"}).code, 0);
  write("x.dat", pattern(10, 2));
  ASSERT_EQ(kvvol({"add", at("a.vol"), at("x.dat")}).code, 0);
  ASSERT_EQ(kvvol({"add", at("a.vol"), at("x.dat"), "-C", "d"}).code, 0);
  for (const char* path : {"x.dat", "/d/x.dat", "D/X.DAT"}) {
    const Run r = kvvol({"get", at("a.vol"), path, "-o", "-"});
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), pattern(10, 2)) << path;
  }
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
  EXPECT_EQ(fs::file_size(at("a.vol")), 4521u + 4500 + 2 * 20);
}

TEST_F(KvvolTest, RenameAndDirectories) {
  write("a.dat", pattern(10, 1));
  write("b.dat", pattern(20, 2));
  make_archive({"a.dat", "b.dat"});
  EXPECT_EQ(kvvol({"mv", at("a.vol"), "a.dat", "c.dat"}).code, 0);
  EXPECT_EQ(kvvol({"ls", at("a.vol")}).out, "c.dat\nb.dat\n");
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub"}).code, 0);
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub/inner"}).code, 0);
  EXPECT_EQ(kvvol({"ls", "-R", at("a.vol")}).out, "c.dat\nb.dat\nsub/\nsub/inner/\n");
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // "@" is replaced by the archive's path
  int code;
  std::string message;
};

TEST_F(KvvolTest, RefusalsLeaveTheArchiveAsItWas) {
  write("a.dat", pattern(10, 1));
  write("b.dat", pattern(20, 2));
  write("a name with spaces", pattern(5, 3));
  write("much_too_long_name.dat", pattern(5, 3));
  write("not_a_volume", pattern(100, 4));
  make_archive({"a.dat", "b.dat"});
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub"}).code, 0);
  fs::create_directory(dir_ / "outdir");
  const Bytes before = read("a.vol");
  const RefusalCase cases[] = {
      {"a name with a space", {"add", "@", at("a name with spaces")}, 1, "a name with spaces: cannot be stored"},
      {"a name too long", {"add", "@", at("much_too_long_name.dat")}, 1, "much_too_long_name.dat: cannot be stored"},
      {"a missing host file", {"add", "@", at("a.dat"), at("missing")}, 1, "missing: no such file"},
      {"a missing target directory", {"add", "@", at("a.dat"), "-C", "nodir"}, 1, "/nodir: no such directory"},
      {"get a missing file", {"get", "@", "missing", "-o", "-"}, 1, "/missing: no such file"},
      {"get a directory", {"get", "@", "sub", "-o", "-"}, 1, "/sub: is a directory"},
      {"get through a missing directory", {"get", "@", "x/y", "-o", "-"}, 1, "/x/y: no such directory"},
      {"rm a directory", {"rm", "@", "sub"}, 1, "/sub: is a directory"},
      {"rm stops at the first failure", {"rm", "@", "a.dat", "missing"}, 1, "/missing: no such file"},
      {"mv onto another file", {"mv", "@", "a.dat", "B.DAT"}, 1, "/B.DAT: exists already"},
      {"mv to a bad name", {"mv", "@", "a.dat", "x/y"}, 1, "cannot be a name"},
      {"mv a directory", {"mv", "@", "sub", "other"}, 1, "/sub: is a directory"},
      {"mkdir of an existing one", {"mkdir", "@", "SUB"}, 1, "/SUB: exists already"},
      {"mkdir with a long name", {"mkdir", "@", "abcdefghijklm"}, 1, "1 to 12 letters"},
      {"create over a file", {"create", "@"}, 1, "exists already"},
      {"an unknown command", {"frobnicate", "@"}, 2, "kvvol: unknown command 'frobnicate'"},
      {"no command", {}, 2, "kvvol: a command is required"},
      {"an unknown option", {"--bogus"}, 2, "kvvol: The following argument was not expected: --bogus"},
      {"a missing argument", {"get", "@"}, 2, "kvvol: get: PATH is required"},
      {"an unknown option of a command", {"ls", "-z", "@"}, 2, "kvvol: ls: "},
      {"too many arguments", {"mv", "@", "a.dat", "c.dat", "d.dat"}, 2, "kvvol: mv: "},
      {"get into a directory", {"get", "@", "a.dat", "-o", at("outdir")}, 1,
       ("/a.dat: cannot write the output " + at("outdir") + ": it is a directory")},
      {"get into a missing directory", {"get", "@", "a.dat", "-o", at("no/such/x")}, 1,
       ("/a.dat: cannot write the output " + at("no/such/x") + ": no such directory")},
      {"get below a file", {"get", "@", "a.dat", "-o", at("b.dat") + "/x"}, 1, "is not a directory"},
  };
  for (const RefusalCase& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "@") a = at("a.vol");
    const Run r = kvvol(args);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    if (c.code != 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
      EXPECT_TRUE(r.err.starts_with("kvvol: ")) << c.name << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.name;
    }
    if (c.code != 0) {
      EXPECT_EQ(read("a.vol"), before) << c.name;
    }
  }
  const Run not_volume = kvvol({"ls", at("not_a_volume")});
  EXPECT_EQ(not_volume.code, 1);
  EXPECT_NE(not_volume.err.find("not a volume"), std::string::npos);
  EXPECT_EQ(kvvol({"ls", at("missing.vol")}).code, 1);
  // A refused output is left as it was: the directory stays.
  EXPECT_TRUE(fs::is_directory(dir_ / "outdir"));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  // No working copy is left behind.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".kvvol"), std::string::npos) << entry.path();
}

struct DamageCase {
  const char* name;
  void (*damage)(KvvolTest&);
  const char* finding;
  bool only = false;  // the finding is the one problem
};

TEST_F(KvvolTest, CheckFindsDamage) {
  // a.dat's chunk lies at 4521 (100 bytes), b.dat's at 4631, sub's block at 4661.
  const DamageCase cases[] = {
      {"a chain that returns", [](KvvolTest& t) { t.patch32("a.vol", 4521 + 6, 4521); }, "returns to the chunk at 4521"},
      {"a next past the end", [](KvvolTest& t) { t.patch32("a.vol", 4521 + 6, 1 << 24); }, "lies outside the volume file"},
      {"a length past the end", [](KvvolTest& t) { t.patch32("a.vol", 4631 + 2, 1 << 20); }, "runs past the end"},
      {"a directory reached twice",
       [](KvvolTest& t) {
         Bytes b = t.read("a.vol");
         const uint32_t entry = 21 + 3 * 18;
         b[entry] = 1;
         std::memcpy(b.data() + entry + 1, "again", 6);
         std::memcpy(b.data() + entry + 14, b.data() + 21 + 2 * 18 + 14, 4);  // sub's position
         t.write("a.vol", b);
       },
       "a directory reached twice"},
      {"bytes that belong to nothing",
       [](KvvolTest& t) {
         Bytes b = t.read("a.vol");
         b.resize(b.size() + 7, 0xEE);
         t.write("a.vol", b);
       },
       "belong to nothing"},
      {"a missing marker", [](KvvolTest& t) { t.patch32("a.vol", 4521, 0); }, "has no chunk marker"},
      {"a block cut short", [](KvvolTest& t) { t.truncate("a.vol", 4661 + 100); },
       "directory /sub/: its block at 4661 runs past the end of the volume file", true},
      {"a block cut off", [](KvvolTest& t) { t.truncate("a.vol", 4661); },
       "directory /sub/: its block at 4661 lies outside the volume file", true},
      {"a chunk header cut short", [](KvvolTest& t) { t.patch32("a.vol", 4631 + 6, 4661 + 4500 - 4); },
       "the chunk at 9157 runs past the end of the volume file"},
  };
  for (const DamageCase& c : cases) {
    write("a.dat", pattern(100, 1));
    write("b.dat", pattern(20, 2));
    fs::remove(at("a.vol"));
    make_archive({"a.dat", "b.dat"});
    ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub"}).code, 0);
    ASSERT_EQ(kvvol({"check", at("a.vol")}).code, 0) << c.name;
    c.damage(*this);
    const Run r = kvvol({"check", at("a.vol")});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << c.name << ":\n" << r.out;
    if (c.only) {
      EXPECT_TRUE(r.out.ends_with(": 1 problem\n")) << c.name << ":\n" << r.out;
    }
  }
}

// get tells a chain it cannot follow from an output it cannot write.
TEST_F(KvvolTest, GetTellsADamagedChainFromAnUnwritableOutput) {
  write("a.dat", pattern(100, 1));
  make_archive({"a.dat"});
  patch32("a.vol", 4521 + 6, 1 << 24);  // a.dat's next chunk: far past the end
  const Run damaged = kvvol({"get", at("a.vol"), "a.dat", "-o", at("out.bin")});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("/a.dat: cannot be exported: the chunk at 16777216 lies outside the volume file\n"),
            std::string::npos)
      << damaged.err;
  EXPECT_FALSE(fs::exists(at("out.bin")));
  fs::create_directory(dir_ / "out");
  const Run unwritable = kvvol({"get", at("a.vol"), "a.dat", "-o", at("out")});
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.err.find("cannot write the output " + at("out") + ": it is a directory\n"), std::string::npos)
      << unwritable.err;
}

TEST_F(KvvolTest, CreateMakesAnEmptyVolume) {
  ASSERT_EQ(kvvol({"create", at("n.vol")}).code, 0);
  EXPECT_EQ(fs::file_size(at("n.vol")), 4521u);
  EXPECT_EQ(kvvol({"ls", at("n.vol")}).out, "");
  EXPECT_EQ(kvvol({"create", "--force", at("n.vol")}).code, 0);
  const Run help = kvvol({"add", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("-C"), std::string::npos);
  const Run version = kvvol({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.starts_with("kvvol ")) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  EXPECT_EQ(version.err, "");
}

// The built kvvol as a separate process, for what only a process shows:
// permissions, signals, its standard output, several at once.
kvtest::ChildResult kvvol_process(std::vector<std::string> args, const kvtest::ChildOptions& options = {}) {
  args.insert(args.begin(), kvtest::built_program("kvvol").string());
  return kvtest::run_child(args, options);
}

void make_readable_only(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
}

// A user who may read an archive but not write it lists, checks and
// extracts it; the changing commands say that it is read-only.
TEST_F(KvvolTest, AReadOnlyArchiveIsReadAndNotChanged) {
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  write("a.dat", pattern(3000, 1));
  write("b.dat", pattern(10, 2));
  make_archive({"a.dat"});
  make_readable_only(at("a.vol"));
  const Bytes before = read("a.vol");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"ls", "-l", at("a.vol")}, 0, "-       3000      1  a.dat\n", ""},
      {{"check", at("a.vol")}, 0, at("a.vol") + ": no problems\n", ""},
      {{"get", at("a.vol"), "a.dat", "-o", "-"}, 0, std::string(before.begin() + 4521 + 10, before.end()), ""},
      {{"add", at("a.vol"), at("b.dat")}, 1, "", "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
      {{"rm", at("a.vol"), "a.dat"}, 1, "", "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
      {{"mkdir", at("a.vol"), "d"}, 1, "", "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
  };
  for (const auto& c : cases) {
    const kvtest::ChildResult r = kvvol_process(c.args, kvtest::unprivileged());
    EXPECT_EQ(r.status, c.code) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_EQ(read("a.vol"), before);
}

}  // namespace
