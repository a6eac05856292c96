/*
 * Mounts small volume images on the emulated machine's drive and checks how volumes are selected,
 * how paths resolve and what creating a file changes on disk. A test builds a VolumeImage, mounts
 * it, calls the volume functions and compares the outcome with volume_state() or with the bytes of
 * the volume file. Paths are resolved in the current volume, which volume_state() describes, so
 * the order of mount, select and change-directory calls decides what a check sees. A successful
 * mount makes the new volume current; a handle of 0 means the mount failed.
 */
#include "storage/volume.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/c_runtime.h"
#include "storage/stream.h"
#include "storage/volume_maintenance.h"
#include "storage_fixture.h"
#include "support/child_process.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;
using kvtest::VolumeImage;

class MountTest : public kvtest::VolumeTest {};

struct MountCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*damage)(VolumeImage&);
  bool mounts;
};

TEST_F(MountTest, MountChecksSignatureVersionAndRootBlock) {
  // The edits pin the header layout: the signature starts at byte 0, its zero byte is byte 14 and
  // the version is byte 15. Keeping 10 bytes cuts the file inside the signature, while
  // VOLUME_EMPTY_SIZE - 1 drops just the last byte of an empty volume.
  const MountCase cases[] = {
      {"valid", [](VolumeImage&) {}, true},
      {"version 99", [](VolumeImage& v) { v.bytes()[15] = 99; }, false},
      {"signature without its zero byte", [](VolumeImage& v) { v.bytes()[14] = '!'; }, false},
      {"other signature", [](VolumeImage& v) { v.bytes()[0] = 'k'; }, false},
      {"cut inside the root block", [](VolumeImage& v) { v.truncate(VOLUME_EMPTY_SIZE - 1); },
       false},
      {"cut inside the header", [](VolumeImage& v) { v.truncate(10); }, false},
  };
  // Counted before the first mount here, so that each case can show that a refused mount leaves no
  // file open.
  const int files = machine().dos.open_files();
  for (const MountCase& c : cases) {
    VolumeImage image;
    c.damage(image);
    const int16_t h = mount(image, "case.vol");
    EXPECT_EQ(h != 0, c.mounts) << c.name;
    if (h != 0) {
      EXPECT_EQ(volume_current(), h);
      EXPECT_STREQ(volume_state().path, "case.vol");
      EXPECT_EQ(volume_state().cwd_pos, VOLUME_ROOT_POS);
      EXPECT_EQ(volume_unmount(h), 1);
    }
    EXPECT_EQ(volume_mounted_count(), 0) << c.name;
    EXPECT_EQ(machine().dos.open_files(), files) << c.name;
  }
  // Every slot is free again: three mounts succeed, a fourth does not.
  VolumeImage image;
  int16_t handles[3];
  for (int i = 0; i < 3; ++i) {
    handles[i] = mount(image, "v" + std::to_string(i) + ".vol");
    EXPECT_NE(handles[i], 0);
  }
  EXPECT_EQ(mount(image, "v3.vol"), 0);
  EXPECT_EQ(volume_mounted_count(), 3);
  for (int16_t h : handles) EXPECT_EQ(volume_unmount(h), 1);
  // The handle went stale with the first unmount, so a second one reports 0.
  EXPECT_EQ(volume_unmount(handles[0]), 0);
}

TEST_F(MountTest, SelectionKeepsEachVolumesDirectory) {
  VolumeImage a;
  // append_directory returns the position of the new block; the entry that names it in the root is
  // written separately with that position.
  const uint32_t sub = a.append_directory(VOLUME_ROOT_POS);
  a.set_entry(VOLUME_ROOT_POS, 0, ENTRY_DIRECTORY, "sub", sub);
  a.add_file(sub, 1, "in_a.dat", {pattern(5, 1)});
  VolumeImage b;
  b.add_file(VOLUME_ROOT_POS, 0, "in_b.dat", {pattern(6, 2)});
  const int16_t ha = mount(a, "a.vol");
  // Moves a out of its root before b is mounted, so that selecting a again has something other
  // than the default directory to bring back.
  ASSERT_EQ(volume_change_directory("sub"), 1);
  const int16_t hb = mount(b, "b.vol");
  EXPECT_EQ(volume_current(), hb);
  EXPECT_EQ(read_volume_file("in_b.dat"), pattern(6, 2));
  ASSERT_EQ(volume_select(ha), 1);
  EXPECT_EQ(volume_state().cwd_pos, sub);
  EXPECT_EQ(read_volume_file("in_a.dat"), pattern(5, 1));
  EXPECT_EQ(volume_select(4711), 0);
  EXPECT_EQ(volume_current(), ha);
  // A stream stays readable while another volume is current.
  Stream* s = stream_open(nullptr, "in_a.dat", STREAM_READ);
  ASSERT_EQ(volume_select(hb), 1);
  MemoryBlock buf = heap_block(5);
  EXPECT_EQ(s->read(buf, 0, 5), 1);
  EXPECT_EQ(load(buf.base, 5), pattern(5, 1));
  stream_close(s, STREAM_CLOSE_AND_FREE);
  block_free(buf);

  // b is current at this point, so unmounting it leaves no volume selected, although a is still
  // mounted.
  ASSERT_EQ(volume_unmount(hb), 1);
  EXPECT_EQ(volume_current(), -1);
  EXPECT_STREQ(volume_state().path, NO_VOLUME_PATH);
  // -1 is accepted as a selection and means no volume, whereas an unknown handle such as 4711 is
  // refused and leaves the selection alone.
  EXPECT_EQ(volume_select(-1), 1);
  EXPECT_EQ(volume_current(), -1);
  ASSERT_EQ(volume_select(ha), 1);
  EXPECT_EQ(volume_state().cwd_pos, sub);
  EXPECT_EQ(volume_unmount(ha), 1);
}

// A volume with root files Vga.Drv and top.dat, and a directory sub holding
// pic.gif and a directory deeper.
class LookupTest : public kvtest::VolumeTest {
 protected:
  // The image has to be complete before the mount at the end. Root slots 0, 1 and 2 and slots 1
  // and 2 of sub are filled here, and later checks count on these numbers.
  void SetUp() override {
    VolumeTest::SetUp();
    image_.add_file(VOLUME_ROOT_POS, 0, "Vga.Drv", {pattern(30, 1)});
    sub_ = image_.append_directory(VOLUME_ROOT_POS);
    image_.set_entry(VOLUME_ROOT_POS, 1, ENTRY_DIRECTORY, "sub", sub_);
    image_.add_file(sub_, 1, "pic.gif", {pattern(40, 2)});
    deeper_ = image_.append_directory(sub_);
    image_.set_entry(sub_, 2, ENTRY_DIRECTORY, "deeper", deeper_);
    image_.add_file(VOLUME_ROOT_POS, 2, "top.dat", {pattern(7, 3)});
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_NE(mount(image_), 0);
  }
  VolumeImage image_;
  uint32_t sub_ = 0, deeper_ = 0;
};

struct LookupCase {
  const char* path;
  uint16_t status;
  int file;  // 0 Vga.Drv, 1 pic.gif, 2 top.dat, -1 none
};

TEST_F(LookupTest, PathsResolveFromTheRootOrTheCurrentDirectory) {
  // Case does not matter, the backslash separates, and each part of a path may have twelve
  // characters (abcdefghijklm has thirteen). A space, a slash or a byte above 7Fh gives
  // STREAM_BAD_ARGUMENT. A path that ends at sub or deeper gives STREAM_VOLUME_ERROR; a part
  // before the last that is missing or is a file gives STREAM_NO_DIRECTORY, and a doubled
  // backslash counts as such a part with an empty name.
  const LookupCase from_root[] = {
      {"vga.drv", STREAM_OK, 0},
      {"VGA.DRV", STREAM_OK, 0},
      {"Vga.Drv", STREAM_OK, 0},
      {"sub\\pic.gif", STREAM_OK, 1},
      {"\\sub\\PIC.GIF", STREAM_OK, 1},
      {"sub", STREAM_VOLUME_ERROR, -1},
      {"sub\\", STREAM_VOLUME_ERROR, -1},
      {"sub\\deeper", STREAM_VOLUME_ERROR, -1},
      {"nodir\\x.dat", STREAM_NO_DIRECTORY, -1},
      {"top.dat\\x", STREAM_NO_DIRECTORY, -1},
      {"unknown.dat", STREAM_NOT_FOUND, -1},
      {"", STREAM_NOT_FOUND, -1},
      {"\\", STREAM_NOT_FOUND, -1},
      {"a b", STREAM_BAD_ARGUMENT, -1},
      {"sub/pic.gif", STREAM_BAD_ARGUMENT, -1},
      {"caf\xe9.dat", STREAM_BAD_ARGUMENT, -1},
      {"abcdefghijklm", STREAM_BAD_ARGUMENT, -1},
      {"abcdefghijklm\\x", STREAM_BAD_ARGUMENT, -1},
      {"sub\\abcdefghijklm", STREAM_BAD_ARGUMENT, -1},
      {"sub\\\\pic.gif", STREAM_NO_DIRECTORY, -1},
  };
  for (const LookupCase& c : from_root) {
    const VolumeLookup r = volume_open_file(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // Looking up sub\pic.gif goes through sub, so the current directory must be back at the root
    // afterwards, on failure too.
    EXPECT_EQ(volume_state().cwd_pos, VOLUME_ROOT_POS) << c.path;
    const char* names[] = {"Vga.Drv", "pic.gif", "top.dat"};
    if (c.file >= 0) {
      const uint32_t dir = c.file == 1 ? sub_ : VOLUME_ROOT_POS;
      // Read from the volume file itself, so the returned position is checked against the disk and
      // not against the state in memory.
      const DirBlock block = kvtest::read_dir_block(volume_bytes(), dir);
      bool found = false;
      // strcmp is exact on purpose: the entry is found by its stored spelling, whatever case the
      // path used.
      for (const DirEntry& e : block.entries)
        if (std::strcmp(e.name, names[c.file]) == 0) found = e.position == r.position;
      EXPECT_TRUE(found) << c.path;
    }
  }
  // From inside sub: relative names are sub's, absolute ones the root's.
  ASSERT_EQ(volume_change_directory("sub"), 1);
  const uint32_t here = volume_state().cwd_pos;
  EXPECT_EQ(here, sub_);
  for (const LookupCase c : {LookupCase{"pic.gif", STREAM_OK, 1},
                             {"\\sub\\pic.gif", STREAM_OK, 1},
                             {"\\vga.drv", STREAM_OK, 0},
                             {"vga.drv", STREAM_NOT_FOUND, -1}}) {
    EXPECT_EQ(volume_open_file(c.path).status, c.status) << c.path;
    EXPECT_EQ(volume_state().cwd_pos, here) << c.path;
    // Slot 1 tells the two blocks apart: in sub it is the file pic.gif, in the root it is the
    // directory sub. A correct cwd_pos with the root's block still loaded would fail here.
    EXPECT_EQ(volume_state().block.entries[1].type, ENTRY_FILE) << c.path;  // sub's own block again
  }
}

TEST_F(LookupTest, NamesKeepTheirStoredSpelling) {
  Stream* s = stream_open(nullptr, "VGA.DRV", STREAM_READ);
  EXPECT_EQ(s->status, STREAM_OK);
  stream_close(s, STREAM_CLOSE_AND_FREE);
  EXPECT_STREQ(volume_state().block.entries[0].name, "Vga.Drv");
}

TEST_F(LookupTest, CreatingAFileTakesOneEntryAndTenBytes) {
  const Bytes before = volume_bytes();
  const VolumeLookup r = volume_create_file("sub\\new.dat");
  ASSERT_EQ(r.status, STREAM_OK);
  // The new chunk goes to the old end of the file, so its position equals the old size.
  EXPECT_EQ(r.position, before.size());
  const Bytes after = volume_bytes();
  ASSERT_EQ(after.size(), before.size() + 10);
  const DirBlock block = kvtest::read_dir_block(after, sub_);
  EXPECT_EQ(block.entries[3].type, ENTRY_FILE);
  EXPECT_STREQ(block.entries[3].name, "new.dat");
  EXPECT_EQ(block.entries[3].position, before.size());
  // Nothing else of the file changed but that entry and the new chunk.
  Bytes expected = before;
  // Entries start at the beginning of a directory block, so slot 3 lies 3 * sizeof(DirEntry) after
  // sub_. Patching the new entry into the old bytes leaves every other difference to show up in
  // the comparison.
  std::memcpy(expected.data() + sub_ + 3 * sizeof(DirEntry), &block.entries[3], sizeof(DirEntry));
  EXPECT_EQ(Bytes(after.begin(), after.begin() + before.size()), expected);
  const ChunkHeader chunk = kvtest::read_chunk(after, r.position);
  EXPECT_EQ(chunk.marker, CHUNK_MARKER);
  EXPECT_EQ(chunk.length, 0u);
  EXPECT_EQ(chunk.next, 0u);
  // An existing file is reused as it stands.
  EXPECT_EQ(volume_create_file("SUB\\NEW.DAT").position, r.position);
  EXPECT_EQ(volume_bytes().size(), after.size());
}

TEST_F(LookupTest, CreatingByAnAbsolutePathFromASubdirectoryWritesTheRoot) {
  ASSERT_EQ(volume_change_directory("sub"), 1);
  // Taken with sub as the current directory: the entry for \made.dat must go into the root's block
  // although sub's is the one in use.
  const Bytes before = volume_bytes();
  ASSERT_EQ(volume_create_file("\\made.dat").status, STREAM_OK);
  const Bytes after = volume_bytes();
  const DirBlock sub = kvtest::read_dir_block(after, sub_);
  EXPECT_EQ(std::memcmp(&sub, before.data() + sub_, sizeof sub), 0);  // sub's block untouched
  // Back in the root, a relative name is enough to find the new file.
  ASSERT_EQ(volume_change_directory(".."), 1);
  EXPECT_EQ(volume_open_file("made.dat").status, STREAM_OK);
}

TEST_F(LookupTest, NamesThatCannotBeStoredAreRefused) {
  const Bytes before = volume_bytes();
  for (const char* path : {"abcdefghijklm", "sub\\", "", "\\"}) {
    EXPECT_NE(volume_create_file(path).status, STREAM_OK) << path;
  }
  EXPECT_EQ(volume_create_file("abcdefghijkl").status, STREAM_OK);  // twelve fit
  // Ten bytes for the one accepted file: the four refused names before it must not have left a
  // chunk behind.
  EXPECT_EQ(volume_bytes().size(), before.size() + 10);
}

TEST_F(MountTest, CreatingInAFullDirectoryChangesNothing) {
  VolumeImage image;
  // The entries have position 0, which is harmless here because none of these files is opened.
  for (int i = 0; i < DIR_ENTRIES; ++i)
    image.set_entry(VOLUME_ROOT_POS, i, ENTRY_FILE, "f" + std::to_string(i), 0);
  ASSERT_NE(mount(image), 0);
  // Comparing the whole volume afterwards shows that no chunk is appended for a file that gets no
  // entry.
  EXPECT_EQ(volume_create_file("another.dat").status, STREAM_NO_ENTRY);
  EXPECT_EQ(volume_bytes(), image.bytes());
}

struct BadEntryCase {
  const char* name;
  uint8_t type;
  uint32_t position;  // 0xFFFFFFFF: one past the end of the file
  uint16_t status;
};

TEST_F(MountTest, DirectoryEntriesThatPointNowhereAreVolumeErrors) {
  for (const BadEntryCase c :
       {BadEntryCase{"file at 0", ENTRY_FILE, 0, STREAM_VOLUME_ERROR},
        {"file past the end", ENTRY_FILE, 0xFFFFFFFF, STREAM_VOLUME_ERROR},
        {"directory at 0", ENTRY_DIRECTORY, 0, STREAM_VOLUME_ERROR},
        {"directory past the end", ENTRY_DIRECTORY, 0xFFFFFFFF, STREAM_VOLUME_ERROR}}) {
    VolumeImage image;
    // The table cannot hold the size of an image that is built in the loop, so the marker is
    // turned into a position here.
    image.set_entry(VOLUME_ROOT_POS, 0, c.type, "x",
                    c.position == 0xFFFFFFFF ? image.size() + 1 : c.position);
    const int16_t h = mount(image);
    // A bad directory entry is followed only when the path goes on past it, hence the extra part
    // y, which does not exist.
    const char* path = c.type == ENTRY_FILE ? "x" : "x\\y";
    // A failed open still returns a stream that carries the status, and it has to be closed like
    // any other.
    Stream* s = stream_open(nullptr, path, STREAM_READ);
    EXPECT_EQ(s->status, c.status) << c.name;
    stream_close(s, STREAM_CLOSE_AND_FREE);
    EXPECT_EQ(volume_state().cwd_pos, VOLUME_ROOT_POS) << c.name;
    // With three slots and four cases, a volume left mounted would make a later mount fail.
    ASSERT_EQ(volume_unmount(h), 1);
  }
}

TEST_F(MountTest, AppendingAChunkLandsAtTheEnd) {
  VolumeImage image;
  const int16_t h = mount(image);
  // Each append adds an empty chunk of 10 bytes, so the second lands 10 after the first and the
  // file grows by 20.
  EXPECT_EQ(volume_append_chunk(h), image.size());
  EXPECT_EQ(volume_append_chunk(h), image.size() + 10);
  EXPECT_EQ(volume_bytes().size(), image.size() + 20);
  // 0 can stand for failure because the volume's signature begins there, so no chunk can have that
  // position.
  EXPECT_EQ(volume_append_chunk(999), 0u);
}

// A volume the user may only read mounts through a read-only handle: it reads
// as any other, and a write through it fails with the DOS access error.
TEST_F(MountTest, AVolumeThatCannotBeWrittenMountsReadOnly) {
  VolumeImage image;
  const Bytes data = pattern(300, 5);
  image.add_file(VOLUME_ROOT_POS, 0, "a.dat", {data});
  write_host_file("ro.vol", image.bytes());
  namespace fs = std::filesystem;
  fs::permissions(drive_ / "ro.vol",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Other users may enter the folder and read in it but not write, which the unprivileged run at
  // the end of the test needs.
  fs::permissions(drive_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  // What a reader of the mounted volume sees: 0, or the step that failed.
  const auto read_only_volume = [&](int16_t handle) {
    // The steps return numbers instead of using EXPECT because this also runs in a forked child,
    // from which only the exit status comes back.
    if (handle == 0) return 1;
    if (read_volume_file("a.dat") != data) return 2;
    if (volume_create_file("new.dat").status == STREAM_OK) return 3;
    uint16_t done = 0;
    // The volume's handle is also its DOS file handle, so this write goes straight to DOS, past
    // the volume functions.
    if (pc::c_runtime::dos_write(uint16_t(handle), volume_block_address(), 1, done) !=
        pc::DOS_ACCESS_DENIED)
      return 4;
    if (volume_unmount(handle) != 1) return 5;
    return 0;
  };
  // Runs with the test's own rights. For root the permission bits would not stop a write, so the
  // refusals must come from the read-only handle.
  EXPECT_EQ(read_only_volume(volume_mount_read_only("ro.vol")), 0);
  EXPECT_EQ(volume_bytes("ro.vol"), image.bytes());
  if (const std::string why = kvtest::unprivileged_unavailable(); !why.empty()) GTEST_SKIP() << why;
  // Read/write access is refused to a user who may not write the file.
  EXPECT_EQ(kvtest::run_unprivileged([&] { return read_only_volume(volume_mount("ro.vol")); }), 0);
  EXPECT_EQ(volume_bytes("ro.vol"), image.bytes());
}

}  // namespace
