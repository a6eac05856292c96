/*
 * Exercises the operations that change a volume's structure: creating volumes and directories,
 * importing, renaming, deleting and compacting. The volume file is compared with an image built by
 * hand or with an earlier snapshot, so a refused call that wrote something would show. Deletion
 * cuts chunks out and moves later data down, which means that chunk links, directory entries and
 * the current directory have to follow. Expected sizes rest on a 10-byte chunk header and one
 * DirBlock per directory. The last fixture repeats the work with little conventional memory.
 */
#include "storage/volume_maintenance.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/stream.h"
#include "storage/volume.h"
#include "storage_fixture.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;
using kvtest::VolumeImage;

class MaintenanceTest : public kvtest::VolumeTest {
 protected:
  // In a subdirectory the parent link in entry 0 counts as used, so an empty one gives 1.
  int used_entries(const DirBlock& block) {
    int n = 0;
    for (const DirEntry& e : block.entries) n += e.type != ENTRY_FREE;
    return n;
  }
  // Reads the root from the volume file, not from the block held in volume_state().
  DirBlock root() { return kvtest::read_dir_block(volume_bytes(), VOLUME_ROOT_POS); }
};

// Creation also mounts the volume and makes it current, at the root. Mounting the file again shows
// that it is complete on disk and needs nothing kept from its creation.
TEST_F(MaintenanceTest, ANewVolumeIsAnEmptyRootThatMounts) {
  const int16_t h = volume_create("fresh.vol");
  ASSERT_NE(h, 0);
  EXPECT_EQ(volume_current(), h);
  EXPECT_EQ(volume_state().cwd_pos, VOLUME_ROOT_POS);
  EXPECT_EQ(host_file_size("fresh.vol"), VOLUME_EMPTY_SIZE);
  ASSERT_EQ(volume_unmount(h), 1);
  VolumeImage empty;
  EXPECT_EQ(read_host_file("fresh.vol"), empty.bytes());
  const int16_t again = volume_mount("fresh.vol");
  ASSERT_NE(again, 0);
  EXPECT_EQ(used_entries(volume_state().block), 0);
  EXPECT_EQ(volume_unmount(again), 1);
}

// Three volumes can be mounted at once. Refusing the fourth must not leave a host file behind.
TEST_F(MaintenanceTest, CreateRefusesAFourthVolume) {
  int16_t h[3];
  for (int i = 0; i < 3; ++i) ASSERT_NE(h[i] = volume_create("v" + std::to_string(i) + ".vol"), 0);
  EXPECT_EQ(volume_create("v3.vol"), 0);
  EXPECT_FALSE(std::filesystem::exists(drive_ / "v3.vol"));
  for (int16_t x : h) volume_unmount(x);
}

// Each new directory is one DirBlock appended to the volume, so the first starts at
// VOLUME_EMPTY_SIZE. Entry 0 of the block points to the parent, so inner must hold the position of
// sub, not of the root.
TEST_F(MaintenanceTest, DirectoriesAppendABlockWithTheParentLink) {
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_make_directory("sub"), 1);
  const Bytes after_sub = read_host_file("t.vol");
  ASSERT_EQ(after_sub.size(), VOLUME_EMPTY_SIZE + sizeof(DirBlock));
  EXPECT_EQ(volume_make_directory("SUB"), 0);  // exists already, in any case
  EXPECT_EQ(read_host_file("t.vol"), after_sub);
  ASSERT_EQ(volume_make_directory("sub\\inner"), 1);
  const Bytes vol = read_host_file("t.vol");
  const DirBlock top = kvtest::read_dir_block(vol, VOLUME_ROOT_POS);
  EXPECT_EQ(top.entries[0].type, ENTRY_DIRECTORY);
  EXPECT_STREQ(top.entries[0].name, "sub");
  const uint32_t sub = top.entries[0].position;
  EXPECT_EQ(sub, VOLUME_EMPTY_SIZE);
  const DirBlock sub_block = kvtest::read_dir_block(vol, sub);
  EXPECT_EQ(sub_block.entries[0].type, ENTRY_DIRECTORY);
  // Nine bytes cover two dots, six spaces of padding and the closing zero.
  EXPECT_EQ(std::memcmp(sub_block.entries[0].name, "..      ", 9), 0);
  EXPECT_EQ(sub_block.entries[0].position, VOLUME_ROOT_POS);
  EXPECT_STREQ(sub_block.entries[1].name, "inner");
  const DirBlock inner = kvtest::read_dir_block(vol, sub_block.entries[1].position);
  EXPECT_EQ(inner.entries[0].position, sub);
  EXPECT_EQ(used_entries(inner), 1);
  // A file of the same name does not stand in the way, a long name does.
  ASSERT_EQ(volume_create_file("name").status, STREAM_OK);
  EXPECT_EQ(volume_make_directory("name"), 1);
  // Names hold at most 12 characters; this one has 13.
  EXPECT_EQ(volume_make_directory("abcdefghijklm"), 0);
  EXPECT_EQ(volume_make_directory("nodir\\x"), 0);
  EXPECT_EQ(volume_state().cwd_pos, VOLUME_ROOT_POS);
}

// lands_in is checked on failure too, because a call that returns 0 can still move the current
// directory.
struct ChangeCase {
  const char* path;
  uint16_t result;
  const char* lands_in;  // "root", "sub", "inner"
};

// An absent last component is accepted: sub\missing returns 1 and ends in sub, so a path to a file
// can select its directory. An absent earlier component, as in missing\sub, returns 0 and leaves
// the root current.
TEST_F(MaintenanceTest, ChangingDirectory) {
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_make_directory("sub"), 1);
  ASSERT_EQ(volume_make_directory("sub\\inner"), 1);
  // Works only for the layout made here: sub is the first block after the empty volume, and a
  // position that is neither root nor sub is taken as inner.
  const auto where = [] {
    const uint32_t at = volume_state().cwd_pos;
    if (at == VOLUME_ROOT_POS) return std::string("root");
    return std::string(at == VOLUME_EMPTY_SIZE ? "sub" : "inner");
  };
  for (const ChangeCase c : {ChangeCase{"sub", 1, "sub"},
                             {"sub\\inner", 1, "inner"},
                             {"..", 1, "root"},
                             {"sub\\inner\\..", 1, "sub"},
                             {"sub\\missing", 1, "sub"},
                             {"missing\\sub", 0, "root"},
                             {"su b", 0, "root"},
                             {"\\sub", 1, "sub"}}) {
    ASSERT_EQ(volume_change_directory("\\"), 1);
    EXPECT_EQ(where(), "root");
    EXPECT_EQ(volume_change_directory(c.path), c.result) << c.path;
    EXPECT_EQ(where(), c.lands_in) << c.path;
  }
  ASSERT_EQ(volume_change_directory("\\sub\\inner"), 1);
  ASSERT_EQ(volume_change_directory(".."), 1);
  EXPECT_EQ(where(), "sub");
  ASSERT_EQ(volume_change_directory(".."), 1);
  ASSERT_EQ(volume_change_directory(".."), 1);  // the root has no parent
  EXPECT_EQ(where(), "root");

  // Enter parent: ends in the directory that would hold the last component.
  for (const ChangeCase c : {ChangeCase{"sub\\file.dat", 1, "sub"},
                             {"sub", 0, "sub"},
                             {"x\\y", 0, "root"},
                             {"file.dat", 1, "root"}}) {
    // For the path sub the call returns 0 and yet ends in sub, because the last component is
    // itself a directory. With sub\file.dat the same landing returns 1.
    ASSERT_EQ(volume_change_directory("\\"), 1);
    EXPECT_EQ(volume_enter_parent(c.path), c.result) << c.path;
    EXPECT_EQ(where(), c.lands_in) << c.path;
  }
}

// The sizes include an empty file, both sides of 64000 and lengths that do not fit in 16 bits. An
// import into a new name writes a single chunk, so the volume grows by size + 10, and an empty
// file still gets its header. Each round creates t.vol afresh over the previous one.
TEST_F(MaintenanceTest, ImportAndExportAreByteExact) {
  for (uint32_t size : {0u, 1u, 63999u, 64000u, 100000u, 200001u}) {
    const std::string name = "src" + std::to_string(size);
    write_host_file(name, pattern(size, size));
    const int16_t h = volume_create("t.vol");
    ASSERT_EQ(volume_import(name, "f.dat"), 1) << size;
    const Bytes vol = read_host_file("t.vol");
    EXPECT_EQ(vol.size(), VOLUME_EMPTY_SIZE + 10 + size);
    const ChunkHeader chunk = kvtest::read_chunk(vol, VOLUME_EMPTY_SIZE);
    EXPECT_EQ(chunk.length, size);
    EXPECT_EQ(chunk.next, 0u);
    EXPECT_EQ(chunk.marker, CHUNK_MARKER);
    ASSERT_EQ(volume_export("F.DAT", "out"), 1) << size;
    EXPECT_EQ(read_host_file("out"), pattern(size, size)) << size;
    ASSERT_EQ(volume_unmount(h), 1);
  }
  // An expanded memory buffer kept by one of the six rounds would raise this count.
  EXPECT_EQ(machine().ems.handles_in_use(), 1);
}

// The targets fail for different reasons: an existing directory, an unknown parent, 13 characters,
// a space and an empty last component. The source exists each time, so the open file count shows
// whether a refusal leaves it open. The snapshot shows that no stray entry or chunk was written.
TEST_F(MaintenanceTest, ImportRefusals) {
  write_host_file("a", pattern(10));
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_make_directory("sub"), 1);
  const Bytes before = read_host_file("t.vol");
  const int files = machine().dos.open_files();
  for (const char* target : {"sub", "nodir\\a", "abcdefghijklm", "a b", "sub\\"}) {
    EXPECT_EQ(volume_import("a", target), 0) << target;
    EXPECT_EQ(machine().dos.open_files(), files) << target;
  }
  EXPECT_EQ(volume_import("missing", "a"), 0);
  EXPECT_EQ(read_host_file("t.vol"), before);
  EXPECT_EQ(volume_export("missing", "out"), 0);
  EXPECT_FALSE(std::filesystem::exists(drive_ / "out"));
}

// The import writes into the existing chain. 300 of the 500 bytes fill the first chunk, and
// because g.dat lies behind it, the rest cannot extend it in place. The chunks take 10 + 300, 10 +
// 50 and 10 + 200 bytes.
TEST_F(MaintenanceTest, ImportOverAnExistingFileRewritesItsChain) {
  write_host_file("long", pattern(300, 1));
  write_host_file("longer", pattern(500, 2));
  write_host_file("other", pattern(50, 3));
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_import("long", "f.dat"), 1);
  ASSERT_EQ(volume_import("other", "g.dat"), 1);
  ASSERT_EQ(volume_import("longer", "f.dat"), 1);
  EXPECT_EQ(read_volume_file("f.dat"), pattern(500, 2));
  EXPECT_EQ(read_volume_file("g.dat"), pattern(50, 3));
  // 200 bytes went to a new chunk linked from the first.
  EXPECT_EQ(host_file_size("t.vol"), VOLUME_EMPTY_SIZE + 310 + 60 + 210);
}

// A rename changes the name in the entry and leaves the data position alone. The snapshot covers
// the refused calls and also the rename of dir, which returns 1 but writes nothing new.
TEST_F(MaintenanceTest, RenameKeepsNamesUniqueAndStorable) {
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_create_file("a.dat").status, STREAM_OK);
  ASSERT_EQ(volume_create_file("b.dat").status, STREAM_OK);
  ASSERT_EQ(volume_make_directory("dir"), 1);
  const Bytes before = read_host_file("t.vol");
  for (const char* name : {"abcdefghijklm", "", "a b", "b.dat", "B.DAT", "x\\y", ".", ".."})
    EXPECT_EQ(volume_rename("a.dat", name), 0) << name;
  // "." and ".." would read as the directory itself and its parent.
  write_host_file("src", pattern(5));
  for (const char* name : {".", "..", "sub\\.."}) {
    EXPECT_EQ(volume_make_directory(name), 0) << name;
    EXPECT_EQ(volume_import("src", name), 0) << name;
  }
  EXPECT_EQ(volume_rename("missing", "c.dat"), 0);
  EXPECT_EQ(volume_rename("dir", "c.dat"), 1);  // a directory is left as it is
  EXPECT_EQ(read_host_file("t.vol"), before);
  // The search for a clash has to pass over the entry being renamed, or a change of case alone
  // would be refused.
  EXPECT_EQ(volume_rename("a.dat", "A.Dat"), 1);  // its own name in another case
  EXPECT_EQ(volume_rename("a.dat", "abcdefghijkl"), 1);
  EXPECT_EQ(volume_open_file("abcdefghijkl").status, STREAM_OK);
  EXPECT_EQ(volume_open_file("a.dat").status, STREAM_NOT_FOUND);
  EXPECT_EQ(kvtest::read_dir_block(read_host_file("t.vol"), VOLUME_ROOT_POS).entries[0].position,
            VOLUME_EMPTY_SIZE);
}

// Equal bytes mean more than equal length: the chunk is cut out and the directory entry is blank
// again. The directory block in memory must agree with the file, so it is checked as well.
TEST_F(MaintenanceTest, DeletingTheOnlyFileGivesBackAnEmptyVolume) {
  write_host_file("src", pattern(100000));
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_import("src", "f.dat"), 1);
  ASSERT_EQ(volume_delete("f.dat"), 1);
  VolumeImage empty;
  EXPECT_EQ(read_host_file("t.vol"), empty.bytes());
  EXPECT_EQ(volume_delete("f.dat"), 0);
  EXPECT_EQ(used_entries(volume_state().block), 0);
}

// Two files whose chunks interleave, a directory after them and a file in it:
// deleting either file must leave everything else reading back unchanged.
struct InterleavedCase {
  const char* victim;
  std::vector<std::string> survivors;
};

// The volume holds a1, b1, a2, b2, sub, c1, c2 in that order. Deleting a.dat removes 110 + 40
// bytes, so b1 moves down by 110 but b2 and sub by 150; one shift for the whole tail would be
// wrong. Each link and entry must be lowered by the bytes removed below its target.
TEST_F(MaintenanceTest, DeletingMovesLaterDataDownAndCorrectsEveryPosition) {
  for (const InterleavedCase& c : {InterleavedCase{"a.dat", {"b.dat", "sub\\c.dat"}},
                                   InterleavedCase{"b.dat", {"a.dat", "sub\\c.dat"}},
                                   InterleavedCase{"sub\\c.dat", {"a.dat", "b.dat"}}}) {
    VolumeImage image;
    const uint32_t a1 = image.append_chunk(pattern(100, 1));
    const uint32_t b1 = image.append_chunk(pattern(200, 2));
    const uint32_t a2 = image.append_chunk(pattern(30, 3));
    const uint32_t b2 = image.append_chunk(pattern(40, 4));
    // Links are set only now, because a chunk's position is known once it has been appended.
    image.set_next(a1, a2);
    image.set_next(b1, b2);
    image.set_entry(VOLUME_ROOT_POS, 0, ENTRY_FILE, "a.dat", a1);
    image.set_entry(VOLUME_ROOT_POS, 1, ENTRY_FILE, "b.dat", b1);
    const uint32_t sub = image.append_directory(VOLUME_ROOT_POS);
    image.set_entry(VOLUME_ROOT_POS, 2, ENTRY_DIRECTORY, "sub", sub);
    image.add_file(sub, 1, "c.dat", {pattern(60, 5), pattern(70, 6)});
    const std::map<std::string, Bytes> contents = {{"a.dat",
                                                    [] {
                                                      Bytes b = pattern(100, 1);
                                                      Bytes t = pattern(30, 3);
                                                      b.insert(b.end(), t.begin(), t.end());
                                                      return b;
                                                    }()},
                                                   {"b.dat",
                                                    [] {
                                                      Bytes b = pattern(200, 2);
                                                      Bytes t = pattern(40, 4);
                                                      b.insert(b.end(), t.begin(), t.end());
                                                      return b;
                                                    }()},
                                                   {"sub\\c.dat", [] {
                                                      Bytes b = pattern(60, 5);
                                                      Bytes t = pattern(70, 6);
                                                      b.insert(b.end(), t.begin(), t.end());
                                                      return b;
                                                    }()}};
    const int16_t h = mount(image);
    ASSERT_EQ(volume_change_directory("sub"), 1);  // deletion keeps the current directory
    const std::string victim = std::string("\\") + c.victim;
    ASSERT_EQ(volume_delete(victim), 1) << c.victim;
    EXPECT_EQ(volume_open_file(victim).status, STREAM_NOT_FOUND) << c.victim;
    // The relative name resolves only if the current directory's position was corrected when its
    // block moved.
    EXPECT_EQ(volume_open_file("c.dat").status == STREAM_OK, std::string(c.victim) != "sub\\c.dat");
    ASSERT_EQ(volume_change_directory("\\"), 1);
    for (const std::string& name : c.survivors)
      EXPECT_EQ(read_volume_file(name), contents.at(name)) << c.victim << " " << name;
    // Each victim has two chunks, so its data and two 10-byte headers go.
    EXPECT_EQ(volume_bytes().size(), image.size() - contents.at(c.victim).size() - 20) << c.victim;
    ASSERT_EQ(volume_unmount(h), 1);
  }
}

// Removing several files with one compaction gives the bytes that deleting
// them one at a time gives, whatever files and directories lie between them.
TEST_F(MaintenanceTest, OneCompactionForManyFilesEqualsDeletingEachInTurn) {
  // Returns equal bytes on each call, so both ways of deleting start alike. The order is a1, b1,
  // a2, sub, c1, c2, d, e1, e2, which puts a directory and other files' chunks between the pieces
  // to remove.
  const auto build = [] {
    VolumeImage image;
    const uint32_t a1 = image.append_chunk(pattern(100, 1));
    const uint32_t b1 = image.append_chunk(pattern(200, 2));
    const uint32_t a2 = image.append_chunk(pattern(30, 3));
    image.set_next(a1, a2);
    image.set_entry(VOLUME_ROOT_POS, 0, ENTRY_FILE, "a.dat", a1);
    image.set_entry(VOLUME_ROOT_POS, 1, ENTRY_FILE, "b.dat", b1);
    const uint32_t sub = image.append_directory(VOLUME_ROOT_POS);
    image.set_entry(VOLUME_ROOT_POS, 2, ENTRY_DIRECTORY, "sub", sub);
    image.add_file(sub, 1, "c.dat", {pattern(60, 5), pattern(70, 6)});
    image.add_file(sub, 2, "d.dat", {pattern(80, 7)});
    image.add_file(VOLUME_ROOT_POS, 3, "e.dat", {pattern(90, 8), pattern(10, 9)});
    return image;
  };
  const std::vector<std::vector<std::string>> victim_sets = {
      {"a.dat", "sub\\c.dat"},
      {"e.dat", "b.dat", "sub\\d.dat"},
      {"a.dat", "b.dat", "sub\\c.dat", "sub\\d.dat", "e.dat"},
      {}};
  // The empty set checks that compacting with nothing to remove succeeds and changes nothing.
  for (const std::vector<std::string>& victims : victim_sets) {
    VolumeImage one_by_one = build();
    int16_t h = mount(one_by_one, "each.vol");
    for (const std::string& v : victims) ASSERT_EQ(volume_delete(v), 1) << v;
    ASSERT_EQ(volume_unmount(h), 1);
    VolumeImage batch = build();
    h = mount(batch, "batch.vol");
    ASSERT_EQ(volume_change_directory("sub"), 1);
    // Unlinking adds a file's chunks to this list, and the data stays in place until
    // volume_compact. The positions collected first therefore remain valid while later files are
    // unlinked.
    std::vector<ChunkSpan> removed;
    for (const std::string& v : victims) ASSERT_EQ(volume_unlink("\\" + v, removed), 1) << v;
    ASSERT_EQ(volume_compact(removed), 1);
    EXPECT_EQ(volume_open_file("d.dat").status == STREAM_OK,
              victims.size() != 3 && victims.size() != 5);
    ASSERT_EQ(volume_unmount(h), 1);
    EXPECT_EQ(volume_bytes("batch.vol"), volume_bytes("each.vol")) << victims.size() << " files";
  }
  // A chunk named twice, or one that runs past the end, is refused before anything moves.
  VolumeImage image = build();
  const int16_t h = mount(image);
  EXPECT_EQ(volume_compact({{VOLUME_EMPTY_SIZE, 110}, {VOLUME_EMPTY_SIZE, 110}}), 0);
  // The last chunk takes 10 + 10 = 20 bytes, so a span of 30 from its start passes the end by 10.
  EXPECT_EQ(volume_compact({{image.size() - 20, 30}}), 0);
  EXPECT_EQ(volume_bytes(), image.bytes());
  volume_unmount(h);
}

// Removing f100 from the 250 entries moves the later ones up by one, so entry 100 then holds f101
// and the last entry becomes free.
TEST_F(MaintenanceTest, DeletingFromAFullDirectoryKeepsTheOrder) {
  VolumeImage image;
  for (int i = 0; i < DIR_ENTRIES; ++i)
    image.add_file(VOLUME_ROOT_POS, i, "f" + std::to_string(i), {pattern(3, uint32_t(i))});
  ASSERT_NE(mount(image), 0);
  ASSERT_EQ(volume_delete("f100"), 1);
  const DirBlock block = root();
  EXPECT_EQ(used_entries(block), 249);
  // n skips the deleted number: at i = 100 it becomes 101 and stays one ahead.
  for (int i = 0, n = 0; i < 249; ++i, ++n) {
    if (n == 100) ++n;
    EXPECT_EQ(std::string(block.entries[i].name), "f" + std::to_string(n)) << i;
  }
  EXPECT_EQ(block.entries[249].type, ENTRY_FREE);
  // Twelve spaces and the closing zero: the vacated entry must not keep a stale copy of f249.
  EXPECT_EQ(std::memcmp(block.entries[249].name, "            ", 13), 0);
  EXPECT_EQ(block.entries[249].position, 0u);
  // f249's chunk moved down by the 13 bytes (10 + 3) of f100's, so this read tests the corrected
  // position in an entry that moved too.
  EXPECT_EQ(read_volume_file("f249"), pattern(3, 249));
  EXPECT_EQ(volume_create_file("new").status, STREAM_OK);  // the freed entry is reusable
}

TEST_F(MaintenanceTest, DamagedVolumesAreRefusedOrWalkedOnce) {
  // A chain with a cycle cannot be deleted, and nothing changes.
  {
    VolumeImage image;
    const uint32_t first = image.add_file(VOLUME_ROOT_POS, 0, "bad", {pattern(10), pattern(10)});
    // The second chunk starts at first + 20, and this link closes the cycle. The chain has to be
    // checked before the entry is removed, or a failed deletion would lose the file.
    image.set_next(first + 20, first);
    const int16_t h = mount(image);
    EXPECT_EQ(volume_delete("bad"), 0);
    EXPECT_EQ(volume_bytes(), image.bytes());
    volume_unmount(h);
  }
  // A directory that holds itself is corrected once, not forever.
  {
    VolumeImage image;
    const uint32_t sub = image.append_directory(VOLUME_ROOT_POS);
    image.set_entry(VOLUME_ROOT_POS, 0, ENTRY_DIRECTORY, "sub", sub);
    // Makes the directory its own child. Removing "gone" takes out 20 bytes, and a walk that
    // entered sub twice would lower the position of "kept" by 40.
    image.set_entry(sub, 1, ENTRY_DIRECTORY, "self", sub);
    image.add_file(VOLUME_ROOT_POS, 1, "gone", {pattern(10)});
    image.add_file(sub, 2, "kept", {pattern(20, 1)});
    const int16_t h = mount(image);
    // "gone" lies between sub's block and kept's chunk.
    ASSERT_EQ(volume_delete("gone"), 1);
    EXPECT_EQ(read_volume_file("sub\\kept"), pattern(20, 1));
    EXPECT_EQ(read_volume_file("sub\\self\\self\\kept"), pattern(20, 1));
    volume_unmount(h);
  }
  // A chunk whose length runs past the end of the file is not removed.
  {
    VolumeImage image;
    const uint32_t first = image.add_file(VOLUME_ROOT_POS, 0, "long", {pattern(10)});
    image.set_length(first, 1000);
    const int16_t h = mount(image);
    // The header claims 1000 bytes where 10 exist, so the span would reach beyond the end of the
    // volume.
    EXPECT_EQ(chunk_remove(first, 0), 0);
    EXPECT_EQ(volume_bytes(), image.bytes());
    volume_unmount(h);
  }
}

}  // namespace

namespace {

// A PC whose far heap holds 16 KB: the copy and compaction buffers of the
// maintenance operations come from expanded memory.
class SmallConventionalMemoryTest : public MaintenanceTest {
 protected:
  // gtest constructs the fixture before calling SetUp, so the memory size is settled by then.
  SmallConventionalMemoryTest() { profile().conventional_kb = profile().heap_start_kb + 16; }
};

TEST_F(SmallConventionalMemoryTest, MaintenanceWorksThroughExpandedBuffers) {
  // Guards the premise: if a copy piece fitted in the heap, the test could pass without using
  // expanded memory.
  ASSERT_LT(machine().heap.largest_free(), VOLUME_COPY_PIECE);
  write_host_file("one", pattern(150000, 1));
  // Larger than the 32000-byte block used for moving, so the later deletion needs several steps.
  write_host_file("two", pattern(70000, 2));
  ASSERT_NE(volume_create("t.vol"), 0);
  ASSERT_EQ(volume_import("one", "one.dat"), 1);
  ASSERT_EQ(volume_import("two", "two.dat"), 1);
  ASSERT_EQ(volume_delete("one.dat"), 1);  // moves two.dat down through a 32000-byte expanded block
  ASSERT_EQ(volume_export("two.dat", "back"), 1);
  EXPECT_EQ(read_host_file("back"), pattern(70000, 2));
  // Only two.dat is left, as a single chunk with one header.
  EXPECT_EQ(host_file_size("t.vol"), VOLUME_EMPTY_SIZE + 10 + 70000);
  EXPECT_EQ(machine().ems.handles_in_use(), 1);  // every work buffer was given back
}

}  // namespace
