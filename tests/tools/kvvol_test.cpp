/*
 * Runs kvvol against real files in a temporary directory and compares exit codes, printed text and
 * bytes on disk. Most checks call the command in-process through the fixture and capture its
 * streams; those about permissions, signals, size limits or parallel runs start the built program
 * as a child. Tests that damage an archive rely on a fixed layout: the root directory block starts
 * at byte 21, a block takes 4500 bytes, and a chunk has a 10-byte header before its data. Such a
 * test creates and fills the archive first, since its patch offsets follow from the order and
 * sizes of what was added.
 */
#include "tools/kvvol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Byte i is (i * 7 + seed) % 253, so seed 1 gives 1, 8, 15 and so on. Since 7 and 253 share no
// factor, a run repeats only after 253 bytes, a length that does not divide 256 or 4096, so data
// shifted by such a block compares unequal. A different seed makes the content of two files of
// equal length distinguishable.
Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed) % 253);
  return b;
}

// The helpers are public because the damage functions further down are plain functions that take a
// KvvolTest& and call read, write, patch32 and truncate from outside the class.
class KvvolTest : public ::testing::Test {
 public:
  // The outcome of one call. In the cases below, code is 0 for success, 1 for a command that was
  // understood but refused or failed, and 2 for a wrong command line.
  struct Run {
    int code;
    std::string out, err;
  };
  // Runs the command inside the test process, which keeps a call cheap but means that it shares
  // the user, the working directory and the open descriptors of the test. What needs other rights
  // or limits goes through kvvol_process instead.
  Run kvvol(std::vector<std::string> args) {
    args.insert(args.begin(), "kvvol");
    std::vector<const char*> argv;
    // argv only borrows the characters of args, so args must not change between this loop and the
    // return of kvvol_main. That is why the program name is inserted before the pointers are
    // taken.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = tools::kvvol_main(int(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
  }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  // Creates missing parent folders, so a name such as "t/sub/deep.txt" builds its tree by itself.
  // An existing file is truncated and rewritten under the same name; tests use this to put a saved
  // or patched archive back.
  void write(const std::string& name, const Bytes& b) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // A file that is missing or cannot be opened reads as empty, so a comparison with an expected
  // empty file does not prove that the file exists.
  Bytes read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Cuts the file to its first size bytes by reading it and writing it back. A size beyond the
  // present length would extend it with zero bytes instead.
  void truncate(const std::string& name, size_t size) {
    Bytes b = read(name);
    b.resize(size);
    write(name, b);
  }
  // Overwrites four bytes in the byte order of the host. The offset is not checked, so offset + 4
  // must lie within the file; the length of the file stays the same.
  void patch32(const std::string& name, uint32_t offset, uint32_t value) {
    Bytes b = read(name);
    std::memcpy(b.data() + offset, &value, 4);
    write(name, b);
  }
  // The files of a fresh archive "a.vol" made by create and add.
  void make_archive(const std::vector<std::string>& files) {
    // create refuses a file that exists, so a test that calls this in a loop removes a.vol first.
    // The function returns void because the ASSERT macros need it; a failed one leaves this helper
    // only, and the calling test goes on with its next statement.
    ASSERT_EQ(kvvol({"create", at("a.vol")}).code, 0);
    std::vector<std::string> args{"add", at("a.vol")};
    for (const std::string& f : files) args.push_back(at(f));
    const Run r = kvvol(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // googletest builds a new fixture object for each test, so tests do not see each other's a.vol
  // and may all use the same names.
  kvtest::TempDir dir_;
};

// The built kvvol as a separate process, for what only a process shows:
// permissions, signals, its standard output, several at once.
kvtest::ChildResult kvvol_process(std::vector<std::string> args,
                                  const kvtest::ChildOptions& options = {}) {
  // A child under another user has to be able to reach and execute the program file, so that case
  // takes its path from reachable_program instead of the build location.
  const fs::path program =
      options.unprivileged ? kvtest::reachable_program("kvvol") : kvtest::built_program("kvvol");
  args.insert(args.begin(), program.string());
  return kvtest::run_child(args, options);
}

// Finds files such as ".a.vol.kvvol-Zz9Zz9" by the ".kvvol-" in their name. Only dir itself is
// searched, not its subfolders, which is enough because the archives of these tests lie directly
// in it. An empty result after a command means that it cleaned up after itself.
std::vector<std::string> working_copies(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".kvvol-") != std::string::npos)
      found.push_back(e.path().filename());
  return found;
}

// Takes the write permission from the archive and, for everyone but the owner, from its folder
// too. The folder matters as much as the file: with write access there, a user could still put a
// working copy beside the archive. Read and execute stay open so that the other user can reach the
// file, and the owner can still add files for the test.
void make_readable_only(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
}

// The sizes are picked for their edges: an empty file, small ones and one of 100000 bytes, at two
// depths. The listing expects a folder's subfolders before its files, with the content of a
// subfolder directly after it.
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
  EXPECT_EQ(kvvol({"ls", at("a.vol"), "tree"}).out,
            "sub/\nbig.bin\nempty.txt\nmiddle.dat\nz_last.dat\n");
  for (const auto& [name, bytes] : files) {
    const Run r = kvvol({"get", at("a.vol"), name, "-o", at("out.bin")});
    ASSERT_EQ(r.code, 0) << name << r.err;
    EXPECT_EQ(read("out.bin"), bytes) << name;
  }
  const uint64_t before = fs::file_size(at("a.vol"));
  ASSERT_EQ(kvvol({"rm", at("a.vol"), "tree/middle.dat"}).code, 0);
  // Removing a file compacts the archive: middle.dat gives back its 5000 data bytes and its
  // 10-byte chunk header, and nothing else changes size. The loop below then reads the remaining
  // files again, since files stored after the gap have moved.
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
  // The three spellings reach the two stored copies: a leading slash is optional and names match
  // in any case.
  for (const char* path : {"x.dat", "/d/x.dat", "D/X.DAT"}) {
    const Run r = kvvol({"get", at("a.vol"), path, "-o", "-"});
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), pattern(10, 2)) << path;
  }
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
  // The sum is the bytes up to the end of the root block (4521), the block of d (4500) and two
  // chunks of 10 header plus 10 data bytes. The first x.dat had 3000 bytes, so the exact total
  // also proves that the replaced chunk is gone from the file.
  EXPECT_EQ(fs::file_size(at("a.vol")), 4521u + 4500 + 2 * 20);
  // A tree named twice in one command, and a file beside it: each name once, the last copy kept.
  write("t/inner.dat", pattern(30, 3));
  const Run twice = kvvol({"add", at("a.vol"), at("t"), at("x.dat"), at("t"), at("x.dat")});
  ASSERT_EQ(twice.code, 0) << twice.err;
  // x.dat was the first entry of the root, yet it is expected last: a replaced file does not keep
  // its old place in the directory.
  EXPECT_EQ(kvvol({"ls", "-R", at("a.vol")}).out, "d/\nd/x.dat\nt/\nt/inner.dat\nx.dat\n");
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
}

// An archive reached through a link is changed where it lies: the link stays a link.
TEST_F(KvvolTest, AnArchiveBehindALinkIsChangedInPlace) {
  write("a.dat", pattern(10, 1));
  ASSERT_EQ(kvvol({"create", at("real.vol")}).code, 0);
  // The link target is relative, so it is resolved from the folder that holds the link and not
  // from the working directory of the test.
  fs::create_symlink("real.vol", dir_ / "link.vol");
  ASSERT_EQ(kvvol({"add", at("link.vol"), at("a.dat")}).code, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.vol"));
  EXPECT_EQ(kvvol({"ls", at("real.vol")}).out, "a.dat\n");
}

TEST_F(KvvolTest, RenameAndDirectories) {
  write("a.dat", pattern(10, 1));
  write("b.dat", pattern(20, 2));
  make_archive({"a.dat", "b.dat"});
  EXPECT_EQ(kvvol({"mv", at("a.vol"), "a.dat", "c.dat"}).code, 0);
  // The renamed file stays first in the listing, so mv changes the name within the entry's place
  // and does not remove and add the file.
  EXPECT_EQ(kvvol({"ls", at("a.vol")}).out, "c.dat\nb.dat\n");
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub"}).code, 0);
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub/inner"}).code, 0);
  EXPECT_EQ(kvvol({"ls", "-R", at("a.vol")}).out, "c.dat\nb.dat\nsub/\nsub/inner/\n");
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
}

// One refused command. The message is searched for as a part of the error output, so a case may
// give only the piece that matters; the exact form of the line is checked in the loop for all
// cases alike.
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
  // Makes a host folder named b.dat while the archive holds a file of that name, so adding the
  // folder would need a directory and a file under one name in the root.
  write("tree/b.dat/inner.txt", pattern(5, 5));
  // The link is made after mkdir, the last change that succeeds here, so both names lead to the
  // file whose bytes are saved in before. A comparison of path strings could not tell that
  // hard.vol is the archive; the files themselves have to be compared.
  fs::create_hard_link(at("a.vol"), at("hard.vol"));
  // The link points to its own name, so resolving it never ends and the system reports an error.
  fs::create_symlink("loop", dir_ / "loop");
  // 300 characters exceed the 255 bytes that Linux file systems commonly allow for one name, so
  // the system refuses the path itself, whether or not such a file exists.
  const std::string long_name = at(std::string(300, 'x'));
  const Bytes before = read("a.vol");
  const RefusalCase cases[] = {
      {"a name with a space",
       {"add", "@", at("a name with spaces")},
       1,
       "a name with spaces: cannot be stored"},
      {"a name too long",
       {"add", "@", at("much_too_long_name.dat")},
       1,
       "much_too_long_name.dat: cannot be stored"},
      {"a missing host file", {"add", "@", at("a.dat"), at("missing")}, 1, "missing: no such file"},
      {"a missing target directory",
       {"add", "@", at("a.dat"), "-C", "nodir"},
       1,
       "/nodir: no such directory"},
      {"get a missing file", {"get", "@", "missing", "-o", "-"}, 1, "/missing: no such file"},
      {"get a directory", {"get", "@", "sub", "-o", "-"}, 1, "/sub: is a directory"},
      {"get through a missing directory",
       {"get", "@", "x/y", "-o", "-"},
       1,
       "/x/y: no such directory"},
      {"rm a directory", {"rm", "@", "sub"}, 1, "/sub: is a directory"},
      {"rm stops at the first failure",
       {"rm", "@", "a.dat", "missing"},
       1,
       "/missing: no such file"},
      {"mv onto another file", {"mv", "@", "a.dat", "B.DAT"}, 1, "/B.DAT: exists already"},
      {"mv to a bad name", {"mv", "@", "a.dat", "x/y"}, 1, "cannot be a name"},
      {"mv a directory", {"mv", "@", "sub", "other"}, 1, "/sub: is a directory"},
      {"mkdir of an existing one", {"mkdir", "@", "SUB"}, 1, "/SUB: exists already"},
      {"mkdir with a long name", {"mkdir", "@", "abcdefghijklm"}, 1, "1 to 12 letters"},
      {"create over a file", {"create", "@"}, 1, "exists already"},
      {"an unknown command", {"frobnicate", "@"}, 2, "kvvol: unknown command 'frobnicate'"},
      {"no command", {}, 2, "kvvol: a command is required"},
      {"an unknown option",
       {"--bogus"},
       2,
       "kvvol: The following argument was not expected: --bogus"},
      {"a missing argument", {"mv", "@", "a.dat"}, 2, "kvvol: mv: NEWNAME is required"},
      {"an unknown option of a command", {"ls", "-z", "@"}, 2, "kvvol: ls: "},
      {"too many arguments", {"mv", "@", "a.dat", "c.dat", "d.dat"}, 2, "kvvol: mv: "},
      {"get into a directory",
       {"get", "@", "a.dat", "-o", at("outdir")},
       1,
       ("/a.dat: cannot write the output " + at("outdir") + ": it is a directory")},
      {"get into a missing directory",
       {"get", "@", "a.dat", "-o", at("no/such/x")},
       1,
       ("/a.dat: cannot write the output " + at("no/such/x") + ": no such directory")},
      {"get below a file",
       {"get", "@", "a.dat", "-o", at("b.dat") + "/x"},
       1,
       "is not a directory"},
      {"get onto the archive",
       {"get", "@", "a.dat", "-o", "@"},
       1,
       "cannot write the output " + at("a.vol") + ": it is the archive itself"},
      {"get onto the archive by another path",
       {"get", "@", "a.dat", "-o", (dir_ / "." / "a.vol").string()},
       1,
       "it is the archive itself"},
      {"get onto a hard link of the archive",
       {"get", "@", "a.dat", "-o", at("hard.vol")},
       1,
       "it is the archive itself"},
      {"check a directory",
       {"check", at("outdir")},
       1,
       at("outdir") + ": is a directory, not an archive"},
      {"ls a missing archive",
       {"ls", at("missing.vol")},
       1,
       at("missing.vol") + ": no such archive"},
      {"a missing file whose name could not be stored",
       {"add", "@", at("My Picture.gif")},
       1,
       "My Picture.gif: no such file"},
      {"an empty host name", {"add", "@", ""}, 1, "an empty name names no file"},
      {"ls a link that loops", {"ls", at("loop")}, 1, "loop: Too many levels of symbolic links"},
      {"add a link that loops", {"add", "@", at("loop")}, 1, "loop: a link that loops"},
      {"ls a name too long", {"ls", long_name}, 1, "File name too long"},
      {"create a name too long", {"create", long_name}, 1, "File name too long"},
      {"add a name too long", {"add", "@", long_name}, 1, "File name too long"},
      {"get into a name too long", {"get", "@", "a.dat", "-o", long_name}, 1, "File name too long"},
      {"an archive name too long", {"add", long_name, at("a.dat")}, 1, "File name too long"},
      // A file and a directory of one name would hide one of them.
      {"mkdir over a file", {"mkdir", "@", "A.DAT"}, 1, "/A.DAT: exists already as a file"},
      {"mv onto a directory's name",
       {"mv", "@", "a.dat", "SUB"},
       1,
       "/SUB: exists already as a directory"},
      {"add a tree over a file",
       {"add", "@", at("tree/b.dat")},
       1,
       "/b.dat: exists already as a file"},
      {"mkdir .", {"mkdir", "@", "."}, 1, "\".\" and \"..\" are not names in a volume"},
      {"mkdir through ..", {"mkdir", "@", "sub/../d2"}, 1, "\".\" and \"..\" are not names"},
      {"add into ..",
       {"add", "@", at("a.dat"), "-C", "sub/.."},
       1,
       "\".\" and \"..\" are not names"},
      {"get through ..",
       {"get", "@", "sub/../a.dat", "-o", "-"},
       1,
       "\".\" and \"..\" are not names"},
      {"rm ..", {"rm", "@", ".."}, 1, "\".\" and \"..\" are not names"},
      {"mv to ..", {"mv", "@", "a.dat", ".."}, 1, "cannot be a name"},
      {"a control character", {"mkdir", "@", "red\x1b[31m"}, 1, "/red\\x1b[31m: a volume name is"},
      {"a control character in a host name",
       {"add", "@", at("bell\a")},
       1,
       "bell\\x07: no such file"},
      {"-o with two files",
       {"get", "@", "a.dat", "b.dat", "-o", "-"},
       2,
       "kvvol: get: -o writes one file"},
      {"extract into a missing directory",
       {"get", "@", "-C", at("nowhere")},
       1,
       "cannot extract into " + at("nowhere") + ": No such file or directory"},
      {"extract a missing file",
       {"get", "@", "a.dat", "nothing", "-C", at("outdir")},
       1,
       "/nothing: no such file or directory"},
  };
  for (const RefusalCase& c : cases) {
    std::vector<std::string> args = c.args;
    // Only an argument that is exactly "@" is replaced. The cases can therefore use it both for
    // the archive and for an output that names the archive.
    for (std::string& a : args)
      if (a == "@") a = at("a.vol");
    const Run r = kvvol(args);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // Names given by the user or read from a file may hold escape sequences that a terminal would
    // obey. The error text has to show them in written form, as \x1b or \x07, and must not pass on
    // the raw byte.
    EXPECT_EQ(r.err.find_first_of("\x1b\a"), std::string::npos)
        << c.name << ": a control character reached the terminal";
    if (c.code != 0) {
      // A refusal is one line on the error stream that starts with the program's name, with
      // nothing on standard output, so that scripts can rely on its form.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
      EXPECT_TRUE(r.err.starts_with("kvvol: ")) << c.name << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.name;
    }
    if (c.code != 0) {
      // Comparing the whole file shows that a command with several arguments is all or nothing.
      // For "rm a.dat missing" the first name exists and could be removed, yet the failure of the
      // second must leave a.dat in the archive.
      EXPECT_EQ(read("a.vol"), before) << c.name;
    }
  }
  const Run not_volume = kvvol({"ls", at("not_a_volume")});
  EXPECT_EQ(not_volume.code, 1);
  EXPECT_NE(not_volume.err.find("not a volume"), std::string::npos);
  EXPECT_EQ(kvvol({"ls", at("missing.vol")}).code, 1);
  // A refused output is left as it was: the directory stays.
  EXPECT_TRUE(fs::is_directory(dir_ / "outdir"));
  EXPECT_TRUE(fs::is_empty(dir_ / "outdir"));  // a refused extraction writes nothing
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  // No working copy is left behind.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".kvvol"), std::string::npos) << entry.path();
}

// One way to damage the archive and the text that check must print for it. The damage is a plain
// function pointer, so the lambdas can capture nothing and reach the archive only through the
// fixture they are given.
struct DamageCase {
  const char* name;
  void (*damage)(KvvolTest&);
  const char* finding;
  int problems = 0;  // how many problems check counts; 0: not asserted
};

// The offsets used here follow from the sizes: a.dat takes 10 + 100 bytes from 4521, which ends at
// 4631, and b.dat takes 10 + 20, which ends at 4661. Within a chunk the marker comes first, the
// length lies at +2, the position of the next chunk at +6 and the data from +10. Changing the size
// or the order of the two files moves every one of these numbers.
TEST_F(KvvolTest, CheckFindsDamage) {
  // a.dat's chunk lies at 4521 (100 bytes), b.dat's at 4631, sub's block at 4661.
  const DamageCase cases[] = {
      {"a chain that returns", [](KvvolTest& t) { t.patch32("a.vol", 4521 + 6, 4521); },
       "returns to the chunk at 4521"},
      {"a next past the end", [](KvvolTest& t) { t.patch32("a.vol", 4521 + 6, 1 << 24); },
       "lies outside the volume file"},
      {"a length past the end", [](KvvolTest& t) { t.patch32("a.vol", 4631 + 2, 1 << 20); },
       "runs past the end"},
      {"a directory reached twice",
       [](KvvolTest& t) {
         Bytes b = t.read("a.vol");
         // An entry is 18 bytes: a kind byte, the name from +1 and a position at +14. With a.dat,
         // b.dat and sub in entries 0 to 2, entry 3 at byte 21 + 54 = 75 is the first free one. It
         // becomes a second directory that shares the block of sub.
         const uint32_t entry = 21 + 3 * 18;
         b[entry] = 1;
         // Six bytes are copied so that the closing zero of the name goes along.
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
      {"a missing marker", [](KvvolTest& t) { t.patch32("a.vol", 4521, 0); },
       "has no chunk marker"},
      {"a file and a directory of one name",
       [](KvvolTest& t) {
         Bytes b = t.read("a.vol");
         // The patched name differs from "sub" in case only. Names match in any case, so check
         // must count the two as the same name, although one is a file and the other a directory.
         std::memcpy(b.data() + 21 + 18 + 1, "SUB",
                     4);  // b.dat becomes SUB beside the directory sub
         t.write("a.vol", b);
       },
       "directory /: entry 2: a second entry named \"sub\"", 1},
      {"a control character in a name",
       [](KvvolTest& t) {
         Bytes b = t.read("a.vol");
         // The seven bytes are an escape sequence of six characters and its closing zero. The
         // expected finding shows the first and the last of the six in written form.
         std::memcpy(b.data() + 21 + 1, "\x1b]0;x\a", 7);
         t.write("a.vol", b);
       },
       "directory /: entry 0: \"\\x1b]0;x\\x07\" is not a volume name", 1},
      {"a block cut short", [](KvvolTest& t) { t.truncate("a.vol", 4661 + 100); },
       "directory /sub/: its block at 4661 runs past the end of the volume file", 1},
      {"a block cut off", [](KvvolTest& t) { t.truncate("a.vol", 4661); },
       "directory /sub/: its block at 4661 lies outside the volume file", 1},
      // The bytes of a chunk cut short are its own, not a second problem.
      {"a chunk cut short", [](KvvolTest& t) { t.truncate("a.vol", 4631 + 15); },
       "file /b.dat: the chunk at 4631 runs past the end of the volume file", 2},
      {"a chunk header cut off", [](KvvolTest& t) { t.truncate("a.vol", 4631 + 4); },
       "file /b.dat: the chunk at 4631 runs past the end of the volume file", 2},
      {"a chunk header cut short",
       [](KvvolTest& t) { t.patch32("a.vol", 4631 + 6, 4661 + 4500 - 4); },
       "the chunk at 9157 runs past the end of the volume file"},
  };
  for (const DamageCase& c : cases) {
    write("a.dat", pattern(100, 1));
    write("b.dat", pattern(20, 2));
    // Each case starts from a newly made archive, so one damage cannot hide or cause the finding
    // of the next.
    fs::remove(at("a.vol"));
    make_archive({"a.dat", "b.dat"});
    ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "sub"}).code, 0);
    // The archive has to pass before it is damaged; otherwise a finding could come from the way it
    // was made.
    ASSERT_EQ(kvvol({"check", at("a.vol")}).code, 0) << c.name;
    c.damage(*this);
    const Run r = kvvol({"check", at("a.vol")});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << c.name << ":\n" << r.out;
    EXPECT_EQ(r.out.find_first_of("\x1b\a"), std::string::npos) << c.name;
    // The count guards against follow-up reports. Cutting the file at 4631 + 15 leaves b.dat with
    // 5 of its 20 data bytes and removes the block of sub at 4661, which makes two problems; the
    // bytes that are left of the chunk must not add a third.
    if (c.problems > 0) {
      const std::string count =
          std::to_string(c.problems) + (c.problems == 1 ? " problem\n" : " problems\n");
      EXPECT_TRUE(r.out.ends_with(": " + count)) << c.name << ":\n" << r.out;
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
  EXPECT_NE(damaged.err.find(
                "/a.dat: cannot be exported: the chunk at 16777216 lies outside the volume file\n"),
            std::string::npos)
      << damaged.err;
  // The first chunk of a.dat is intact and only the one after it cannot be found, but the failed
  // export must not leave a file with that first part.
  EXPECT_FALSE(fs::exists(at("out.bin")));
  fs::create_directory(dir_ / "out");
  const Run unwritable = kvvol({"get", at("a.vol"), "a.dat", "-o", at("out")});
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.err.find("cannot write the output " + at("out") + ": it is a directory\n"),
            std::string::npos)
      << unwritable.err;
}

TEST_F(KvvolTest, CreateMakesAnEmptyVolume) {
  ASSERT_EQ(kvvol({"create", at("n.vol")}).code, 0);
  // An empty volume is the 21 bytes before the root block and the 4500 bytes of the block itself,
  // with no chunk.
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

// A user who may read an archive but not write it lists, checks and
// extracts it; the changing commands say that it is read-only.
TEST_F(KvvolTest, AReadOnlyArchiveIsReadAndNotChanged) {
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  write("a.dat", pattern(3000, 1));
  write("b.dat", pattern(10, 2));
  make_archive({"a.dat"});
  // This comes after make_archive, because the changing commands refuse an archive they may not
  // write.
  make_readable_only(at("a.vol"));
  const Bytes before = read("a.vol");
  // The output of get is expected to equal the archive from byte 4521 + 10 to its end: a.dat is
  // the only file, so its single chunk is the last thing in the archive and its data starts after
  // the 10-byte header. The three changing commands must print nothing on standard output.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"ls", "-l", at("a.vol")}, 0, "-       3000      1  a.dat\n", ""},
      {{"check", at("a.vol")}, 0, at("a.vol") + ": no problems\n", ""},
      {{"get", at("a.vol"), "a.dat", "-o", "-"},
       0,
       std::string(before.begin() + 4521 + 10, before.end()),
       ""},
      {{"add", at("a.vol"), at("b.dat")},
       1,
       "",
       "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
      {{"rm", at("a.vol"), "a.dat"},
       1,
       "",
       "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
      {{"mkdir", at("a.vol"), "d"},
       1,
       "",
       "kvvol: " + at("a.vol") + ": the archive is read-only\n"},
  };
  for (const auto& c : cases) {
    const kvtest::ChildResult r = kvvol_process(c.args, kvtest::unprivileged());
    EXPECT_EQ(r.status, c.code) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_EQ(read("a.vol"), before);
}

// Host files the user may not read, or an output it may not write: one line
// naming the path and the system's reason, and the archive as it was.
TEST_F(KvvolTest, HostFilesTheUserMayNotReach) {
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  write("a.dat", pattern(30, 1));
  make_archive({"a.dat"});
  // A readable file lies beside the closed one, so the folder could be imported in part. The
  // archive is compared at the end to show that one unreadable file refuses the whole add.
  write("t/open.txt", pattern(5, 2));
  write("t/secret.txt", pattern(5, 3));
  write("u/private/inner.txt", pattern(5, 4));
  fs::create_directory(dir_ / "locked");
  for (const char* closed : {"t/secret.txt", "u/private"})
    fs::permissions(dir_ / closed, fs::perms::owner_all);
  make_readable_only(at("a.vol"));
  const Bytes before = read("a.vol");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"add", at("a.vol"), at("t")}, at("t/secret.txt") + ": cannot be read: Permission denied"},
      {{"add", at("a.vol"), at("u")}, at("u/private") + ": cannot be read: Permission denied"},
      {{"get", at("a.vol"), "a.dat", "-o", at("locked/a.dat")},
       "/a.dat: cannot write the output " + at("locked/a.dat") + ": Permission denied"},
  };
  for (const auto& c : cases) {
    const kvtest::ChildResult r = kvvol_process(c.args, kvtest::unprivileged());
    EXPECT_EQ(r.status, 1) << c.args[0];
    // The whole line is compared, including the archive's path in front, so text added before or
    // after the system's reason would fail the test.
    EXPECT_EQ(r.err, "kvvol: " + at("a.vol") + ": " + c.err + "\n") << c.args[0];
  }
  EXPECT_EQ(read("a.vol"), before);
  EXPECT_FALSE(fs::exists(dir_ / "locked/a.dat"));
}

// Links inside an imported tree are stored under their own names with their
// targets' content; one that leads out of the tree, loops or points nowhere
// is refused before the archive is touched.
TEST_F(KvvolTest, LinksInAnImportedTree) {
  write("t/real.txt", pattern(50, 1));
  write("t/sub/deep.txt", pattern(70, 2));
  fs::create_symlink("real.txt", dir_ / "t/alias.txt");
  fs::create_symlink("../real.txt", dir_ / "t/sub/up.txt");
  // A link to a folder is stored as a folder with content of its own, so deep.txt and up.txt
  // appear under both t/again and t/sub. The link up.txt points to ../real.txt, which still lies
  // inside t when it is reached through again.
  fs::create_directory_symlink("sub", dir_ / "t/again");
  make_archive({"t"});
  EXPECT_EQ(kvvol({"ls", "-R", at("a.vol")}).out,
            "t/\nt/again/\nt/again/deep.txt\nt/again/up.txt\nt/sub/\nt/sub/deep.txt\nt/sub/"
            "up.txt\nt/alias.txt\n"
            "t/real.txt\n");
  for (const auto& [stored, bytes] :
       {std::pair{"t/alias.txt", pattern(50, 1)}, std::pair{"t/sub/up.txt", pattern(50, 1)},
        std::pair{"t/again/deep.txt", pattern(70, 2)}}) {
    const Run r = kvvol({"get", at("a.vol"), stored, "-o", "-"});
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), bytes) << stored;
  }
  write("outside.txt", pattern(5, 3));
  const struct {
    const char* name;
    std::string link, target, message;
  } refusals[] = {
      {"a link out of the tree", "u/out.txt", "../outside.txt",
       "u/out.txt: a link that leads out of the imported tree"},
      {"a link to an absolute path", "u/abs.txt", at("outside.txt"),
       "u/abs.txt: a link that leads out of the imported tree"},
      {"a link to the tree itself", "u/sub/top", "..",
       "u/sub/top: a link to a directory that holds it, which loops"},
      {"a link to itself", "u/self", "self", "u/self: a link that loops"},
      {"a link to nothing", "u/gone.txt", "nothing.txt", "u/gone.txt: a link to nothing"},
  };
  const Bytes before = read("a.vol");
  for (const auto& c : refusals) {
    // The folder is built anew for each case, so it holds exactly one bad link. The ordinary file
    // in u/sub could be stored, and it would show up in the comparison with before if links were
    // examined only during the import.
    fs::remove_all(dir_ / "u");
    write("u/sub/plain.txt", pattern(5, 4));
    fs::create_symlink(c.target, dir_ / c.link);
    const Run r = kvvol({"add", at("a.vol"), at("u")});
    EXPECT_EQ(r.code, 1) << c.name;
    // The message in the table starts with the short name of the link. substr cuts that off and
    // at() puts the full path in its place, so message has to begin with exactly the text of link.
    EXPECT_EQ(r.err,
              "kvvol: " + at("a.vol") + ": " + at(c.link) + c.message.substr(c.link.size()) + "\n")
        << c.name;
    EXPECT_EQ(read("a.vol"), before) << c.name;
  }
}

// A changing command refuses an archive that is damaged, naming the first
// problem: compacting or appending to it would spread the damage.
TEST_F(KvvolTest, ADamagedArchiveIsNotChanged) {
  write("a.dat", pattern(100, 1));
  write("b.dat", pattern(20, 2));
  write("c.dat", pattern(7, 3));
  make_archive({"a.dat", "b.dat"});
  // With the length raised from 100 to 105, the chunk claims the bytes up to 4521 + 10 + 105 =
  // 4636, while b.dat starts at 4631. The two share 5 bytes, and the error has to name 4631 as the
  // place.
  patch32("a.vol", 4521 + 2, 105);  // a.dat's chunk length reaches into b.dat's chunk
  const Bytes before = read("a.vol");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"rm", at("a.vol"), "b.dat"},
                                               {"add", at("a.vol"), at("c.dat")},
                                               {"mkdir", at("a.vol"), "d"},
                                               {"mv", at("a.vol"), "b.dat", "e.dat"}}) {
    const Run r = kvvol(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.err, "kvvol: " + at("a.vol") +
                         ": is damaged, so it is left unchanged: file /b.dat overlaps file /a.dat "
                         "at 4631 (kvvol check " +
                         at("a.vol") + " lists it)\n")
        << args[0];
    EXPECT_EQ(read("a.vol"), before) << args[0];
  }
}

// A change waits for another one on the same archive a bounded time, then
// gives up with one line; it takes no part of a change that is not done.
TEST_F(KvvolTest, AChangeWaitsForAnotherABoundedTime) {
  write("a.dat", pattern(10, 1));
  ASSERT_EQ(kvvol({"create", at("a.vol")}).code, 0);
  const Bytes before = read("a.vol");
  {
    // A flock lock belongs to the open file and not to the process. kvvol runs in this same
    // process but opens the archive itself, so its request conflicts with the lock held here just
    // as one from another process would.
    const int holder = ::open(at("a.vol").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The short wait keeps the test quick, and the error text has to repeat the value given.
    const Run r = kvvol({"add", "--wait", "0.2", at("a.vol"), at("a.dat")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kvvol: " + at("a.vol") +
                         ": another kvvol is changing the archive; gave up after 0.2 s "
                         "(--wait gives more time)\n");
    EXPECT_EQ(read("a.vol"), before);
    ::close(holder);
  }
  // A working copy left by a process that was killed is stale once the lock is had.
  write(".a.vol.kvvol-Zz9Zz9", pattern(5000, 2));
  ASSERT_EQ(kvvol({"add", at("a.vol"), at("a.dat")}).code, 0);
  EXPECT_FALSE(fs::exists(dir_ / ".a.vol.kvvol-Zz9Zz9"));
  EXPECT_EQ(kvvol({"ls", at("a.vol")}).out, "a.dat\n");
}

// Several kvvol processes changing one archive at once: every change lands,
// each reader sees a whole archive, and the result passes check.
TEST_F(KvvolTest, ConcurrentChangesAllLand) {
  // The order in which the processes run is left to the system, so several rounds are played to
  // meet different interleavings. Each file has its own length and seed, so content stored under
  // the wrong name would be noticed.
  constexpr int WRITERS = 6, READERS = 2, ROUNDS = 6;
  for (int i = 0; i < WRITERS; ++i)
    write("f" + std::to_string(i) + ".dat", pattern(2000 + 300 * i, i));
  for (int round = 0; round < ROUNDS; ++round) {
    fs::remove(at("a.vol"));
    write("old.dat", pattern(900, 9));
    make_archive({"old.dat"});
    std::vector<kvtest::RunningChild> writers, readers;
    for (int i = 0; i < WRITERS; ++i) {
      // One round removes a file while the others import theirs.
      std::vector<std::string> args{kvtest::built_program("kvvol").string(), "add", at("a.vol"),
                                    at("f" + std::to_string(i) + ".dat")};
      // In rounds 1, 3 and 5 writer 0 removes old.dat and does not add f0.dat. A removal moves the
      // data behind it, which tests the other writers harder than appending alone. The loop that
      // examines the result repeats this condition, and the two must stay the same.
      if (i == 0 && round % 2 == 1)
        args = {kvtest::built_program("kvvol").string(), "rm", at("a.vol"), "old.dat"};
      writers.push_back(kvtest::start_child(args, dir_.path()));
    }
    for (int i = 0; i < READERS; ++i)
      readers.push_back(kvtest::start_child(
          {kvtest::built_program("kvvol").string(), "check", at("a.vol")}, dir_.path()));
    // All children are waited for before the result is read, since a change that is still running
    // would make the checks below meaningless. A reader may run before, between or after the
    // changes and must find a sound archive each time.
    for (const kvtest::RunningChild& c : writers) {
      const kvtest::ChildResult r = kvtest::wait_child(c);
      EXPECT_EQ(r.status, 0) << "round " << round << ": " << r.err;
    }
    for (const kvtest::RunningChild& c : readers) {
      const kvtest::ChildResult r = kvtest::wait_child(c);
      EXPECT_EQ(r.status, 0) << "round " << round << ": " << r.out << r.err;
    }
    const Run check = kvvol({"check", at("a.vol")});
    ASSERT_EQ(check.code, 0) << "round " << round << ":\n" << check.out;
    for (int i = 0; i < WRITERS; ++i) {
      const bool removed_instead = i == 0 && round % 2 == 1;
      const std::string name = removed_instead ? "old.dat" : "f" + std::to_string(i) + ".dat";
      const Run r = kvvol({"get", at("a.vol"), name, "-o", "-"});
      if (removed_instead) {
        EXPECT_EQ(r.code, 1) << "round " << round << ": old.dat was not removed";
        continue;
      }
      EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), pattern(2000 + 300 * i, i))
          << "round " << round << ": " << name;
    }
    EXPECT_TRUE(working_copies(dir_.path()).empty()) << "round " << round;
  }
}

// A kvvol killed at any moment of a change leaves the archive as it was; the
// next change clears its working copy away.
TEST_F(KvvolTest, AKilledChangeLeavesTheArchiveAsItWas) {
  write("small.dat", pattern(100, 1));
  // Eight million bytes make the change last long enough for some of the delays to hit it while it
  // is still writing.
  write("big.dat", pattern(8'000'000, 2));
  make_archive({"small.dat"});
  const Bytes before = read("a.vol");
  for (const int delay_ms : {0, 2, 10, 30}) {
    const kvtest::RunningChild child = kvtest::start_child(
        {kvtest::built_program("kvvol").string(), "add", at("a.vol"), at("big.dat")}, dir_.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(child.pid, SIGKILL);
    const kvtest::ChildResult r = kvtest::wait_child(child);
    // wait_child reports a death by signal as 128 plus its number, so SIGKILL gives 137. On a fast
    // machine the child may finish before the signal, and then its status is 0; both are accepted.
    EXPECT_TRUE(r.status == 0 || r.status == 128 + SIGKILL) << r.status;
    // The archive may hold the old bytes or the complete new ones, and nothing between them. The
    // status does not decide which, because the signal can also arrive after the change took
    // effect but before the process ended.
    if (read("a.vol") == before) continue;
    // The change was whole before the signal came: the new archive, complete.
    EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0) << delay_ms << " ms";
    const Run big = kvvol({"get", at("a.vol"), "big.dat", "-o", "-"});
    EXPECT_EQ(Bytes(big.out.begin(), big.out.end()), pattern(8'000'000, 2)) << delay_ms << " ms";
    // From here on the archive is no longer equal to before, so further rounds could not be judged
    // by that comparison.
    break;
  }
  // The killed children may have left working copies. This successful change has to clear them
  // away, although it did not make them itself.
  ASSERT_EQ(kvvol({"mkdir", at("a.vol"), "d"}).code, 0);
  EXPECT_TRUE(working_copies(dir_.path()).empty());
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
}

// A disk that fills up (a limit on the size of the files kvvol writes) fails
// the command with the system's reason and leaves no partial file: not the
// archive, not a working copy, not an output.
TEST_F(KvvolTest, AFullDiskFailsCleanly) {
  write("a.dat", pattern(100, 1));
  write("big.dat", pattern(200'000, 2));
  make_archive({"a.dat"});
  ASSERT_EQ(kvvol({"create", at("b.vol")}).code, 0);
  ASSERT_EQ(kvvol({"add", at("b.vol"), at("big.dat")}).code, 0);
  const Bytes before = read("a.vol"), b_before = read("b.vol");
  // The limits are chosen to fail at different steps. a.vol is 4521 + 110 = 4631 bytes, so under
  // 65536 its working copy fits and only the import of 200000 bytes fails, while under 4000 the
  // copy itself fails. A new volume needs 4521 bytes and cannot be created under 4000 either.
  const struct {
    const char* name;
    uint64_t limit;
    std::vector<std::string> args;
    std::string err;
    const char* left_out;  // a file the command must not leave behind
  } cases[] = {
      {"add",
       64 * 1024,
       {"add", at("a.vol"), at("big.dat")},
       at("a.vol") + ": " + at("big.dat") + ": cannot be imported: File too large",
       nullptr},
      {"the working copy",
       4000,
       {"add", at("a.vol"), at("a.dat")},
       at("a.vol") + ": cannot make a working copy beside it: File too large",
       nullptr},
      {"create",
       4000,
       {"create", at("new.vol")},
       at("new.vol") + ": cannot be created: File too large",
       "new.vol"},
      {"get to a file",
       64 * 1024,
       {"get", at("b.vol"), "big.dat", "-o", at("out.dat")},
       at("b.vol") + ": /big.dat: cannot write the output " + at("out.dat") +
           ": the write failed: File too large",
       "out.dat"},
  };
  for (const auto& c : cases) {
    kvtest::ChildOptions options;
    options.file_size_limit = c.limit;
    const kvtest::ChildResult r = kvvol_process(c.args, options);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "kvvol: " + c.err + "\n") << c.name;
    if (c.left_out) {
      EXPECT_FALSE(fs::exists(dir_ / c.left_out)) << c.name;
    }
    // Both archives are compared after each case, also the one that the command did not name.
    EXPECT_EQ(read("a.vol"), before) << c.name;
    EXPECT_EQ(read("b.vol"), b_before) << c.name;
    EXPECT_TRUE(working_copies(dir_.path()).empty()) << c.name;
  }
  // Standard output on a disk that fills up, and on one that is full.
  kvtest::ChildOptions limited;
  // Here the limit acts on the file that receives standard output. The first 64 KiB of big.dat can
  // be written and the rest cannot, so the command has to notice a failure in the middle of its
  // output.
  limited.file_size_limit = 64 * 1024;
  limited.stdout_file = at("stdout.bin");
  const kvtest::ChildResult cut =
      kvvol_process({"get", at("b.vol"), "big.dat", "-o", "-"}, limited);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err,
            "kvvol: " + at("b.vol") + ": /big.dat: cannot write the output -: File too large\n");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write standard output to";
  kvtest::ChildOptions full;
  full.stdout_file = "/dev/full";
  // Most of these outputs are short enough to stay in a stream's buffer, where writing them
  // appears to succeed. The device refuses them only when the buffer is flushed, so a status of 1
  // requires the command to flush and look at the result before it ends.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls", "-l", at("a.vol")},
                                               {"check", at("a.vol")},
                                               {"get", at("a.vol"), "a.dat", "-o", "-"},
                                               {"get", at("b.vol"), "big.dat", "-o", "-"},
                                               {"--version"}}) {
    const kvtest::ChildResult r = kvvol_process(args, full);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(r.err.ends_with(": No space left on device\n")) << args[0] << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args[0] << ": " << r.err;
  }
}

}  // namespace

namespace {

// Lists a folder with all its levels as relative names and contents. A directory gets a "/" at the
// end of its name and no bytes, which keeps an empty folder apart from an empty file. The map
// returns the names in sorted order, whatever order the file system gives.
std::map<std::string, Bytes> tree_files(const fs::path& dir) {
  std::map<std::string, Bytes> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      found[name + "/"] = {};
      continue;
    }
    std::ifstream f(e.path(), std::ios::binary);
    found[name] = Bytes(std::istreambuf_iterator<char>(f), {});
  }
  return found;
}

// Extraction as tar does it: the whole archive, or the files and folders
// named, under a folder with their paths in the volume and their stored names.
TEST_F(KvvolTest, ExtractionRebuildsTheTree) {
  write("t/one.dat", pattern(70000, 1));
  write("t/Sub/two.txt", pattern(10, 2));
  write("t/Sub/deeper/three", {});
  write("top.dat", pattern(300, 3));
  make_archive({"t", "top.dat"});
  // The paths to extract are written in other cases than the stored names, while the expected
  // results carry the stored spelling. A folder that is named brings its content along, and the
  // folders above it are created, but their other files are not: T/SUB does not bring t/one.dat.
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
  } cases[] = {
      {"the whole archive",
       {},
       {"t/", "t/one.dat", "t/Sub/", "t/Sub/two.txt", "t/Sub/deeper/", "t/Sub/deeper/three",
        "top.dat"}},
      {"a folder in any case",
       {"T/SUB"},
       {"t/", "t/Sub/", "t/Sub/two.txt", "t/Sub/deeper/", "t/Sub/deeper/three"}},
      {"a file and a folder",
       {"/top.dat", "t/sub/deeper"},
       {"top.dat", "t/", "t/Sub/", "t/Sub/deeper/", "t/Sub/deeper/three"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    std::vector<std::string> args{"get", at("a.vol")};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    args.insert(args.end(), {"-C", at("out")});
    const Run r = kvvol(args);
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    const std::map<std::string, Bytes> found = tree_files(dir_ / "out");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : found) names.push_back(name);
    std::vector<std::string> expected = c.expected;
    // The names found come out of a map and are sorted, so the table can keep a readable order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.name;
    for (const auto& [name, bytes] : found) {
      if (!name.ends_with("/")) {
        // Extracted files have the same relative path as the files they were made from, so the
        // originals serve as the expected content. This works only because the stored names keep
        // their upper and lower case.
        EXPECT_EQ(bytes, read(name)) << name;
      }
    }
  }
  // An output over an older file replaces it; several files are removed with one compaction.
  write("out/top.dat", pattern(900000, 9));
  ASSERT_EQ(kvvol({"get", at("a.vol"), "top.dat", "-C", at("out")}).code, 0);
  EXPECT_EQ(read("out/top.dat"), pattern(300, 3));
  ASSERT_EQ(kvvol({"rm", at("a.vol"), "t/one.dat", "top.dat", "t/sub/two.txt"}).code, 0);
  EXPECT_EQ(kvvol({"check", at("a.vol")}).code, 0);
  // The folder t/Sub stays after its own file is removed, and so does the empty file three, which
  // none of the three paths named.
  EXPECT_EQ(kvvol({"ls", "-R", at("a.vol")}).out,
            "t/\nt/Sub/\nt/Sub/deeper/\nt/Sub/deeper/three\n");
}

// Whatever names a damaged archive holds, an extraction writes nothing
// outside the folder it was given, and nothing at all when a name is not
// one; links and special files found in the folder are left as they are.
TEST_F(KvvolTest, ExtractionStaysInsideItsFolder) {
  write("d/x.dat", pattern(10, 1));
  write("y.dat", pattern(20, 2));
  make_archive({"d", "y.dat"});
  // The root holds d (entry 0) and y.dat (entry 1); d's block holds x.dat in entry 1.
  const Bytes sound = read("a.vol");
  const struct {
    const char* name;
    uint32_t entry;  // where the name field is patched
    const char* stored;
  } damaged[] = {
      {"a directory named ..", 21 + 0 * 18, ".."},
      {"a file named ..", 21 + 1 * 18, ".."},
      {"a name with a slash", 21 + 1 * 18, "../../y"},
      {"a name with a control character", 4521 + 1 * 18, "x\x1b.dat"},
  };
  fs::create_directory(dir_ / "box");
  for (const auto& c : damaged) {
    Bytes b = sound;
    // The closing zero is copied as well, because the old name may be longer than the new one.
    // Starting at entry + 1 leaves the kind byte as it was, so d is still a directory and y.dat
    // still a file. The longest name here, "../../y", takes 8 bytes and ends before the position
    // at +14.
    std::memcpy(b.data() + c.entry + 1, c.stored, std::strlen(c.stored) + 1);
    // The patch is applied to a copy of the sound bytes each time, so the cases do not add up.
    write("a.vol", b);
    const Run r = kvvol({"get", at("a.vol"), "-C", at("box")});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find("which is not a volume name (a damaged archive)"), std::string::npos)
        << c.name << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
    // Other entries of the archive still have good names, but nothing may be extracted before all
    // the names have been examined. An empty box shows that the refusal came first.
    EXPECT_TRUE(fs::is_empty(dir_ / "box")) << c.name;
  }
  write("a.vol", sound);
  const Run one = kvvol({"get", at("a.vol"), "y.dat"});  // the stored name, here
  EXPECT_EQ(one.code, 0) << one.err;
  // Links and special files in the folder stay; so does what they point at.
  write("outside/x.dat", pattern(5, 7));
  // Both links lead to the same file, outside/x.dat: the folder link because d holds an x.dat, the
  // file link directly. One comparison after the loop therefore shows whether either of them was
  // followed.
  fs::create_directory_symlink(dir_ / "outside", dir_ / "box/d");
  fs::create_symlink(dir_ / "outside/x.dat", dir_ / "box/y.dat");
  for (const auto& [paths, message] :
       {std::pair{std::vector<std::string>{"d"}, "box/d: is a link or not a folder here"},
        std::pair{std::vector<std::string>{"y.dat"}, "box/y.dat: is a link here"}}) {
    std::vector<std::string> args{"get", at("a.vol")};
    args.insert(args.end(), paths.begin(), paths.end());
    args.insert(args.end(), {"-C", at("box")});
    const Run r = kvvol(args);
    EXPECT_EQ(r.code, 1) << paths[0];
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read("outside/x.dat"), pattern(5, 7));
  EXPECT_TRUE(fs::is_symlink(dir_ / "box/d"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "box/y.dat"));
}

// Device nodes of the test's own: outputs that are not regular files are
// written in place or refused, never replaced or removed.
TEST_F(KvvolTest, DeviceNodesAreNeverReplacedOrRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes (mknod) needs root";
  write("a.dat", pattern(100, 1));
  make_archive({"a.dat"});
  const Bytes before = read("a.vol");
  fs::create_directory(dir_ / "dev");
  ASSERT_EQ(::mknod(at("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
      << std::strerror(errno);
  ASSERT_EQ(::mknod(at("dev/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0)
      << std::strerror(errno);
  // This node bears the name of the stored file, so extracting the archive into dev meets a device
  // where it would write a.dat.
  ASSERT_EQ(::mknod(at("dev/a.dat").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
      << std::strerror(errno);
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"get", at("a.vol"), "a.dat", "-o", at("dev/null")}, 0, ""},
      {{"get", at("a.vol"), "a.dat", "-o", at("dev/full")},
       1,
       "/a.dat: cannot write the output " + at("dev/full") +
           ": the write failed: No space left on device"},
      {{"create", "-f", at("dev/null")},
       1,
       at("dev/null") + ": is not a regular file, so it is not replaced"},
      {{"get", at("a.vol"), "-C", at("dev")},
       1,
       at("dev/a.dat") + ": is not a regular file here, so it is left as it is"},
  };
  for (const auto& c : cases) {
    const Run r = kvvol(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back();
    if (c.code != 0) {
      // Errors of get carry the archive's path in front of the reason. For create the table's text
      // already begins with the path, so nothing is put before it.
      EXPECT_EQ(r.err, "kvvol: " + (c.args[0] == "create" ? std::string() : at("a.vol") + ": ") +
                           c.err + "\n");
    }
    for (const char* node : {"dev/null", "dev/full", "dev/a.dat"})
      EXPECT_TRUE(fs::is_character_file(dir_ / node))
          << node << " after " << c.args[0] << " " << c.args.back();
  }
  EXPECT_EQ(read("a.vol"), before);
}

// The format is 32-bit: a file or a resulting archive past 4 GiB less one
// byte is refused before anything is written (sparse files: no 4 GiB is written).
TEST_F(KvvolTest, FilesAndArchivesPastTheFormatsLimitAreRefused) {
  // The file is created empty and then extended, which gives it the full size without data blocks
  // on file systems that support holes.
  const auto sparse = [&](const std::string& name, uint64_t size) {
    write(name, {});
    fs::resize_file(dir_ / name, size);
  };
  constexpr uint64_t GIB = 1ull << 30;
  sparse("four.bin", 4 * GIB);
  sparse("four_1.bin", 4 * GIB + 1);
  sparse("two_1.bin", 2 * GIB + 1);
  // An archive that holds 3 GiB: one chunk whose data is a hole.
  write("empty.dat", {});
  make_archive({"empty.dat"});
  // The empty file's chunk is told that it holds 3 GiB, and the archive is then extended to fit:
  // 4521 bytes, the 10-byte header and the data. Length and file size must agree, or the check
  // below would report damage. 3 GiB is 3221225472 and still fits the 32-bit length field.
  patch32("a.vol", 4521 + 2, uint32_t(3 * GIB));
  fs::resize_file(dir_ / "a.vol", 4521 + 10 + 3 * GIB);
  ASSERT_EQ(kvvol({"check", at("a.vol")}).code, 0);
  ASSERT_EQ(kvvol({"create", at("b.vol")}).code, 0);
  // four.bin is one byte larger than the limit, and both large sizes would become 0 and 1 if cut
  // to 32 bits. two_1.bin is small enough alone, but with a.vol the total is 5368713662 bytes. In
  // 32 bits that would wrap to 1073746366 and seem to fit, so the sum has to be made in 64 bits.
  const struct {
    std::string archive, file, err;
  } cases[] = {
      {"b.vol", "four.bin", at("four.bin") + ": is 4294967296 bytes, too large: "},
      {"b.vol", "four_1.bin", at("four_1.bin") + ": is 4294967297 bytes, too large: "},
      {"a.vol", "two_1.bin",
       "the archive would be " + std::to_string(4521 + 10 + 3 * GIB + 10 + 2 * GIB + 1) +
           " bytes; "},
  };
  for (const auto& c : cases) {
    // Only the size is compared, because reading an archive of 3 GiB into memory would cost far
    // more than the rest of the test.
    const uint64_t size = fs::file_size(dir_ / c.archive);
    const Run r = kvvol({"add", at(c.archive), at(c.file)});
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_EQ(r.err, "kvvol: " + at(c.archive) + ": " + c.err +
                         "a volume holds at most 4294967295 bytes (4 GiB less one byte)\n");
    EXPECT_EQ(fs::file_size(dir_ / c.archive), size) << c.file;
    EXPECT_TRUE(working_copies(dir_.path()).empty()) << c.file;
  }
  EXPECT_EQ(kvvol({"ls", at("b.vol")}).out, "");
}

}  // namespace
