/*
 * Runs the DOS file, console, vector and clock services through the C runtime calls a program
 * would make, with a temporary host folder as drive C. The c_runtime calls take no machine
 * argument, so each test calls machine() before the first of them. File data passes through one
 * block of emulated memory, and results are checked both there and in the host's own files. The
 * console tests compare video memory with the text that reached the host's standard output.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pc/c_runtime.h"
#include "support/machine_fixture.h"

namespace {

namespace c_runtime = pc::c_runtime;

class DosTest : public kvtest::MachineTest {
 protected:
  void write_host(const std::string& name, const std::string& text) {
    std::ofstream(drive_ / name, std::ios::binary) << text;
  }
  // Opens the host file afresh, so it sees only what has really reached the host and nothing a DOS
  // handle may still keep. A missing file reads as an empty string.
  std::string read_host(const std::string& name) {
    std::ifstream in(drive_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Allocated on first use and then shared by reads and writes alike, so each transfer overwrites
  // what the last one left at the start of the block.
  pc::FarPtr buffer() {
    if (buf_.is_null()) buf_ = machine().heap.farmalloc(65536);
    return buf_;
  }
  pc::FarPtr buf_;
};

TEST_F(DosTest, CreateWriteSeekReadRoundTrip) {
  machine();
  uint16_t h = 0, done = 0;
  ASSERT_EQ(c_runtime::dos_create("C:\\OUT.DAT", h), 0);
  EXPECT_GE(h, 5) << "0 to 4 are the standard devices";
  machine().mem.write_cstring(buffer(), "hello, world");
  ASSERT_EQ(c_runtime::dos_write(h, buffer(), 12, done), 0);
  EXPECT_EQ(done, 12);
  uint32_t pos = 0;
  // The third argument is the DOS seek origin: 0 counts from the start of the file and 2 from its
  // end.
  ASSERT_EQ(c_runtime::dos_seek(h, 0, 2, pos), 0);
  EXPECT_EQ(pos, 12u) << "seek from the end gives the length";
  // The position set here is where the empty write cuts: 5 of the 12 bytes stay, which is "hello".
  ASSERT_EQ(c_runtime::dos_seek(h, 5, 0, pos), 0);
  ASSERT_EQ(c_runtime::dos_write(h, buffer(), 0, done), 0) << "a write of nothing sets the size";
  ASSERT_EQ(c_runtime::dos_close(h), 0);
  EXPECT_EQ(read_host("OUT.DAT"), "hello");
  // The first close gave the handle up, so a second one must be refused rather than reach some
  // other file.
  EXPECT_EQ(c_runtime::dos_close(h), pc::DOS_INVALID_HANDLE);
}

TEST_F(DosTest, ReadAheadSeesWhatAnotherHandleWrote) {
  write_host("f.dat", std::string(20000, 'a'));
  pc::Machine& m = machine();
  uint16_t reader = 0, writer = 0, done = 0;
  uint32_t pos = 0;
  ASSERT_EQ(c_runtime::dos_open("f.dat", 0, reader), 0);
  // The access codes are those of the DOS open call: 0 reads, 1 writes and 2 does both.
  ASSERT_EQ(c_runtime::dos_open("f.dat", 1, writer), 0);
  ASSERT_EQ(c_runtime::dos_read(reader, buffer(), 10, done), 0);  // reads ahead past byte 100
  ASSERT_EQ(c_runtime::dos_seek(writer, 100, 0, pos), 0);
  m.mem.write_cstring(buffer(), "zz");
  ASSERT_EQ(c_runtime::dos_write(writer, buffer(), 2, done), 0);
  EXPECT_EQ(read_host("f.dat").substr(99, 4), "azza") << "writes reach the host file at once";
  // Byte 100 lies inside what the reader fetched before the other handle wrote there, so stale
  // data would show as "aaa" instead of "zza".
  ASSERT_EQ(c_runtime::dos_seek(reader, 100, 0, pos), 0);
  ASSERT_EQ(c_runtime::dos_read(reader, buffer(), 3, done), 0);
  EXPECT_EQ(m.mem.read8(buffer()), 'z');
  EXPECT_EQ(m.mem.read8(buffer().plus(2)), 'a');
  ASSERT_EQ(c_runtime::dos_seek(reader, 0, 0, pos), 0);
  ASSERT_EQ(c_runtime::dos_read(reader, buffer(), 20000, done), 0);
  EXPECT_EQ(done, 20000) << "large reads go past the read-ahead buffer";
  c_runtime::dos_close(reader);
  c_runtime::dos_close(writer);
}

// A handle keeps what it wrote and the file's size: reading it back and
// seeking to the end cost no host call, and must give what the file holds.
TEST_F(DosTest, AHandleReadsBackWhatItWroteAndKnowsTheSize) {
  write_host("f.dat", std::string(9000, 'a'));
  pc::Machine& m = machine();
  uint16_t h = 0, done = 0;
  uint32_t pos = 0;
  // Gives only the bytes DOS reports as read, so a read that meets the end of the file returns a
  // shorter string.
  const auto read_at = [&](uint32_t at, uint16_t count) {
    EXPECT_EQ(c_runtime::dos_seek(h, int32_t(at), 0, pos), 0);
    EXPECT_EQ(c_runtime::dos_read(h, buffer(), count, done), 0);
    std::string s;
    for (uint16_t i = 0; i < done; ++i) s.push_back(char(m.mem.read8(buffer().plus(i))));
    return s;
  };
  // An empty text becomes a write of zero bytes, which sets the file's size to the given position.
  const auto write_at = [&](uint32_t at, const std::string& text) {
    EXPECT_EQ(c_runtime::dos_seek(h, int32_t(at), 0, pos), 0);
    m.mem.write_cstring(buffer(), text);
    EXPECT_EQ(c_runtime::dos_write(h, buffer(), uint16_t(text.size()), done), 0);
  };
  // Leaves the handle at the end of the file; the two helpers above seek before each transfer, so
  // they don't depend on where it stands.
  const auto size = [&] {
    EXPECT_EQ(c_runtime::dos_seek(h, 0, 2, pos), 0);
    return pos;
  };
  ASSERT_EQ(c_runtime::dos_open("f.dat", 2, h), 0);
  EXPECT_EQ(read_at(8190, 4), "aaaa") << "reads ahead from 8190 to the end";
  // Bytes 8998 and 8999 are replaced and two more are added, so the size goes from 9000 to 9002.
  write_at(8998, "bcde");
  EXPECT_EQ(size(), 9002u) << "a write past the end grows the file";
  // Ten bytes are asked for but only six exist from 8996 on: two old ones and the four just
  // written.
  EXPECT_EQ(read_at(8996, 10), "aabcde") << "what was read ahead took the write";
  write_at(20, "xyz");
  EXPECT_EQ(read_at(19, 5), "axyza");
  // Byte 22 is the z of "xyz", which began at 20, so only the last letter changes.
  write_at(22, "Q");
  EXPECT_EQ(read_at(20, 3), "xyQ") << "a write over a kept write";
  write_at(9000, "");
  EXPECT_EQ(size(), 9000u) << "a write of nothing cuts the file";
  EXPECT_EQ(read_at(8998, 10), "bc") << "nothing kept past the cut";
  uint16_t other = 0;
  ASSERT_EQ(c_runtime::dos_open("f.dat", 1, other), 0);
  ASSERT_EQ(c_runtime::dos_seek(other, 0, 2, pos), 0);
  // The other handle stands at the end, 9000, so the plus sign becomes byte 9000 and the size
  // 9001. The first handle must notice this although it knew the size as 9000.
  m.mem.write_cstring(buffer(), "+");
  ASSERT_EQ(c_runtime::dos_write(other, buffer(), 1, done), 0);
  EXPECT_EQ(size(), 9001u) << "another handle's write is seen";
  EXPECT_EQ(read_at(8999, 5), "c+");
  c_runtime::dos_close(other);
  c_runtime::dos_close(h);
  // Bytes 8990 to 8997 are still the original letters, followed by "bc" from the write at 8998 and
  // the other handle's plus sign.
  EXPECT_EQ(read_host("f.dat").substr(8990), "aaaaaaaabc+");
}

TEST_F(DosTest, NamesMatchWithoutRegardToCase) {
  write_host("KvDemo.Vol", "abc");
  machine();
  uint16_t h = 0, done = 0;
  ASSERT_EQ(c_runtime::dos_open("kvdemo.vol", 0, h), 0);
  EXPECT_EQ(c_runtime::dos_read(h, buffer(), 100, done), 0);
  EXPECT_EQ(done, 3);
  // Reading at the end of the file is no error in DOS: the call succeeds with a count of zero.
  EXPECT_EQ(c_runtime::dos_read(h, buffer(), 100, done), 0);
  EXPECT_EQ(done, 0) << "end of file";
  c_runtime::dos_close(h);
}

struct PathCase {
  const char* path;
  uint16_t error;
};

// Takes the parameter through the interface class because DosTest already is a gtest fixture;
// TestWithParam would bring in a second Test base.
class DosPaths : public DosTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DosPaths, NoPathLeavesTheDrive) {
  std::filesystem::create_directories(drive_ / "sub");
  write_host("sub/in.txt", "x");
  machine();
  uint16_t h = 0;
  EXPECT_EQ(c_runtime::dos_open(GetParam().path, 0, h), GetParam().error) << GetParam().path;
  if (!GetParam().error) c_runtime::dos_close(h);
}

// A missing file in an existing folder gives file not found, while a missing folder on the way
// gives path not found. "/etc/passwd" falls under the second, since it is looked up from the root
// of the emulated drive, which has no such folder. A folder opened as a file is denied.
INSTANTIATE_TEST_SUITE_P(Cases, DosPaths,
                         ::testing::Values(PathCase{"sub\\in.txt", 0}, PathCase{"SUB/IN.TXT", 0},
                                           PathCase{"sub\\..\\sub\\in.txt", 0},
                                           PathCase{"..\\etc\\passwd", pc::DOS_PATH_NOT_FOUND},
                                           PathCase{"sub\\..\\..\\x", pc::DOS_PATH_NOT_FOUND},
                                           PathCase{"/etc/passwd", pc::DOS_PATH_NOT_FOUND},
                                           PathCase{"D:\\in.txt", pc::DOS_PATH_NOT_FOUND},
                                           PathCase{"CON", pc::DOS_ACCESS_DENIED},
                                           PathCase{"nul.txt", pc::DOS_ACCESS_DENIED},
                                           PathCase{"sub", pc::DOS_ACCESS_DENIED},
                                           PathCase{"missing.dat", pc::DOS_FILE_NOT_FOUND},
                                           PathCase{"nodir\\x.dat", pc::DOS_PATH_NOT_FOUND}));

TEST_F(DosTest, LinksOutOfTheDriveAreRefused) {
  kvtest::TempDir outside;
  std::ofstream(outside / "secret") << "s";
  std::filesystem::create_symlink(outside / "secret", drive_ / "link");
  machine();
  uint16_t h = 0;
  EXPECT_EQ(c_runtime::dos_open("link", 0, h), pc::DOS_ACCESS_DENIED);
}

TEST_F(DosTest, AtMostTwentyHandles) {
  write_host("a", "");
  machine();
  uint16_t h = 0;
  // Handles 0 to 4 belong to the standard devices, so 5 to 19 remain: fifteen opens succeed, even
  // on the same file, and the sixteenth fails.
  for (int i = 5; i < pc::DOS_MAX_HANDLES; ++i) ASSERT_EQ(c_runtime::dos_open("a", 0, h), 0);
  EXPECT_EQ(c_runtime::dos_open("a", 0, h), pc::DOS_TOO_MANY_OPEN_FILES);
  EXPECT_EQ(machine().dos.open_files(), 15);
}

TEST_F(DosTest, StandardOutputGoesToScreenAndHost) {
  machine();
  c_runtime::printf("\nTest %s", "speed");
  EXPECT_EQ(stdout_text(), "\nTest speed");
  // A text row is 80 cells of two bytes, so offset 160 is the start of the second row, where the
  // leading newline put the cursor. The high byte of a cell is its colour, 07h for light grey on
  // black, and the low byte the character.
  EXPECT_EQ(machine().mem.read16_linear(pc::VGA_TEXT_BASE + 160), 0x0700 | 'T');
}

TEST_F(DosTest, NewLinesReturnToTheFirstColumnAndReachTheHostAsLf) {
  pc::Machine& m = machine();
  c_runtime::printf("first line");
  // The cursor stands in column 10 after "first line"; a newline that only moved down would put
  // the s there.
  c_runtime::printf("\nsecond\n");
  c_runtime::printf("a\rb");
  EXPECT_EQ(m.mem.read8_linear(pc::VGA_TEXT_BASE + 160), 's')
      << "the second line starts in column 0";
  // The b lands on top of the a in the third row, at offset 320, yet the host's text keeps both
  // letters and the CR.
  EXPECT_EQ(m.mem.read8_linear(pc::VGA_TEXT_BASE + 320), 'b') << "a CR alone returns to column 0";
  EXPECT_EQ(stdout_text(), "first line\nsecond\na\rb");
}

// A mode set clears the screen, so what is printed after it starts on a
// line of its own in the host's text too; a mode set that keeps video
// memory (AL bit 7) leaves the text running on.
TEST_F(DosTest, TextAfterAClearingModeSetStartsOnAFreshLine) {
  pc::Machine& m = machine();
  // Interrupt 10h with AH 0 sets the video mode in AL, so 83h is mode 3 with the bit that keeps
  // video memory.
  const auto set_mode = [&](uint8_t al) {
    pc::Regs r;
    r.ax = al;
    m.cpu.interrupt(0x10, r);
  };
  c_runtime::printf("\nPlease wait...");
  c_runtime::printf("Ok");
  set_mode(0x13);
  // Two clearing mode sets with nothing printed between them give one line break, not two.
  set_mode(0x03);
  c_runtime::printf("written");
  c_runtime::printf(" in 1994.\n");
  set_mode(0x03);
  c_runtime::printf("next");
  set_mode(0x83);
  c_runtime::printf(" kept");
  set_mode(0x03);
  // The text brings its own newline, so the pending line break must not add an empty line.
  c_runtime::printf("\nown newline");
  EXPECT_EQ(stdout_text(), "\nPlease wait...Ok\nwritten in 1994.\nnext kept\nown newline");
}

TEST_F(DosTest, VectorsAndTimeOfDay) {
  pc::Machine& m = machine();
  const pc::FarPtr old = c_runtime::getvect(8);
  EXPECT_EQ(old, (pc::FarPtr{0xFEA5, pc::BIOS_SEGMENT}));
  c_runtime::setvect(8, {0x1234, 0x5678});
  // Each vector takes four bytes from address 0, offset before segment, so vector 8 lies at
  // 0000:0020.
  EXPECT_EQ(m.mem.read_far({8 * 4, 0}), (pc::FarPtr{0x1234, 0x5678}));
  c_runtime::setvect(8, old);
  // 1994-11-05 18:30:00 at power-on.
  EXPECT_EQ(c_runtime::time(), int32_t(pc::DEFAULT_CLOCK_START));
}

TEST_F(DosTest, ReadBeyondMemoryIsRefusedNotWritten) {
  write_host("a", std::string(100, 'z'));
  machine();
  uint16_t h = 0, done = 0;
  ASSERT_EQ(c_runtime::dos_open("a", 0, h), 0);
  // FFFF:FFF0 is only 16 bytes below the highest address real mode can form, so a 100-byte read
  // can't fit.
  EXPECT_EQ(c_runtime::dos_read(h, {0xFFF0, 0xFFFF}, 100, done), pc::DOS_ACCESS_DENIED);
  // Empties the fault list, so that nothing the refused read recorded there stays behind.
  machine().faults.clear();
}

}  // namespace
