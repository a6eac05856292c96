// "vga.drv": the file the writer makes, and its routines called as far
// routines straight from an image in memory, the way the loader calls them.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <set>

#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "support/machine_fixture.h"

namespace {

constexpr uint32_t ENTRIES = 35;
constexpr uint16_t COPY = 768;

// Words are stored low byte first: bytes 0x64, 0x00 read as 100. There is no bounds check, so at +
// 1 must lie inside the file.
uint16_t get16(const std::vector<uint8_t>& f, uint32_t at) {
  return uint16_t(f[at] | f[at + 1] << 8);
}

// The name starts at byte 10 and ends at a zero byte; the mode count follows it, then the
// descriptor's offset. With a name of 12 characters the count is at 10 + 12 + 1 = 23 and the
// offset at 25. Members are initialised in the order they are declared, and each one needs the one
// before, so name must stay first and descriptor last.
struct FileLayout {
  explicit FileLayout(const std::vector<uint8_t>& f)
      : name(reinterpret_cast<const char*>(f.data() + 10)),
        mode_count_at(10 + uint32_t(name.size()) + 1),
        descriptor(get16(f, mode_count_at + 2)) {}
  // Seven words come before the routine offsets, so entry 0 is read at descriptor + 14 and entry
  // 34 at descriptor + 82.
  uint32_t routine(const std::vector<uint8_t>& f, uint32_t k) const {
    return get16(f, descriptor + 2 * (7 + k));
  }
  std::string name;
  uint32_t mode_count_at, descriptor;
};

// The entries that only return zero. The tests below expect them to share one stub, and the others
// to have a routine number of their own.
constexpr bool does_nothing(uint32_t k) {
  return k == 2 || k == 7 || k == 19 || (k >= 23 && k <= 31) || k == 34;
}

TEST(VgaDriverFile, HeaderAndModeDescriptor) {
  const auto f = drivers::write_vga_driver_file();
  // Stops a short file here, before the unchecked reads below.
  ASSERT_GE(f.size(), 300u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 8), std::string("ZELK\x08\x08\x08\x08"));
  EXPECT_EQ(get16(f, 8), 100);
  const FileLayout layout(f);
  EXPECT_GT(layout.name.size(), 8u);
  EXPECT_TRUE(std::all_of(layout.name.begin(), layout.name.end(),
                          [](char c) { return std::isprint(uint8_t(c)); }));
  EXPECT_LT(layout.mode_count_at + 4, 300u);
  EXPECT_EQ(get16(f, layout.mode_count_at), 1);
  const std::array<uint16_t, 4> words{320, 200, 8, 768};
  for (uint32_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(get16(f, layout.descriptor + 2 * i), words[i]);
}

TEST(VgaDriverFile, EveryRoutineOffsetIsAWordAlignedStubOfItsRoutine) {
  const auto f = drivers::write_vga_driver_file();
  const FileLayout layout(f);
  // Collects the offsets of the entries that do nothing; one element at the end means they all
  // point at the same stub.
  std::set<uint32_t> empty_stubs;
  for (uint32_t k = 0; k < ENTRIES; ++k) {
    const uint32_t at = layout.routine(f, k);
    ASSERT_GE(at, 16u) << k;  // past the bytes a loader may give up
    // The whole stub must lie inside the file before its bytes are read.
    ASSERT_LE(at + pc::STUB_SIZE, f.size()) << k;
    EXPECT_EQ(at % 2, 0u) << k;
    EXPECT_EQ(f[at], pc::STUB_MARKER_0);
    EXPECT_EQ(f[at + 1], pc::STUB_MARKER_1);
    EXPECT_EQ(get16(f, at + 2), drivers::vga_routine_id(uint16_t(k))) << k;
    EXPECT_EQ(f[at + 4], uint8_t(pc::StubReturn::FAR));
    if (does_nothing(k)) {
      empty_stubs.insert(at);
    } else {
      EXPECT_EQ(drivers::vga_routine_id(uint16_t(k)), drivers::VGA_ROUTINE_FIRST + k);
    }
  }
  EXPECT_EQ(empty_stubs.size(), 1u);
}

// The file image in conventional memory, its routines called by far pointer.
class VgaRoutines : public kvtest::MachineTest {
 protected:
  // The driver's routines must be installed in the machine before a stub in the image is called.
  void SetUp() override {
    drivers::install_vga_driver(machine());
    file_ = drivers::write_vga_driver_file();
    image_ = machine().heap.farmalloc(uint32_t(file_.size()));
    machine().mem.store(image_, file_);
  }
  // AX starts as 0xBEEF so that a routine which never sets it cannot pass for one that returned 0
  // or 1. The routine's file offset is used directly as the offset in the image's segment, which
  // is right only while the image starts at offset 0 there. Far pointers are passed as two words,
  // offset first.
  pc::Regs call(uint32_t entry, std::initializer_list<uint16_t> args) {
    pc::Regs r;
    r.ax = 0xBEEF;
    const std::vector<uint16_t> words(args);
    machine().cpu.call_far({uint16_t(FileLayout(file_).routine(file_, entry)), image_.seg}, r,
                           words);
    return r;
  }
  pc::Regs init() {
    const pc::FarPtr map = storage::block_map_routine();
    return call(0, {map.off, map.seg});
  }
  uint8_t* screen() { return machine().mem.raw() + pc::VGA_GRAPHICS_BASE; }

  std::vector<uint8_t> file_;
  pc::FarPtr image_;
};

TEST_F(VgaRoutines, InitSwitchesToMode13hAndLeaveBackToText) {
  const pc::Regs r = init();
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(r.dx, 0x3D4);
  EXPECT_EQ(r.bx, 3);  // the mode it found
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::GRAPHICS_320X200);
  call(1, {3, r.bx});
  EXPECT_EQ(machine().vga.mode(), pc::VideoMode::TEXT_80X25);
}

// The zero has to replace the 0xBEEF that call() puts in AX.
TEST_F(VgaRoutines, EmptyEntriesReturnZero) {
  for (uint32_t k = 0; k < ENTRIES; ++k) {
    if (does_nothing(k)) {
      EXPECT_EQ(call(k, {}).ax, 0) << k;
    }
  }
}

TEST_F(VgaRoutines, PaletteGoesThroughTheDacPorts) {
  init();
  std::vector<uint8_t> palette(768);
  // The values stay within 0 to 63, the six bits the DAC keeps of each component, so they can be
  // read back unchanged.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(63 - i % 64);
  const pc::FarPtr in = machine().heap.farmalloc(768), out = machine().heap.farmalloc(768);
  machine().mem.store(in, palette);
  // Counted after init, so that the port accesses of the mode switch are left out.
  const uint64_t ports = machine().io.accesses();
  call(3, {in.off, in.seg});
  EXPECT_EQ(machine().io.accesses() - ports, 769u);  // the index, then 768 data bytes
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), machine().vga.dac().begin()));
  call(4, {out.off, out.seg});
  std::vector<uint8_t> back(768);
  machine().mem.load(out, back);
  EXPECT_EQ(back, palette);
}

TEST_F(VgaRoutines, AttributesAndBackgroundGoThroughTheAttributeController) {
  init();
  std::vector<uint8_t> table(18);
  // The first 16 bytes go to registers 0x00 to 0x0F, byte 16 to 0x11 and byte 17 to 0x14, so the
  // table is not a plain run of registers.
  for (int i = 0; i < 16; ++i) table[i] = uint8_t(15 - i);
  table[16] = 16;
  table[17] = 4;
  const pc::FarPtr in = machine().heap.farmalloc(18), out = machine().heap.farmalloc(18);
  machine().mem.store(in, table);
  call(5, {in.off, in.seg});
  EXPECT_EQ(machine().vga.attribute(0x00), 15);
  EXPECT_EQ(machine().vga.attribute(0x0F), 0);
  EXPECT_EQ(machine().vga.attribute(0x11), 16);
  EXPECT_EQ(machine().vga.attribute(0x14), 4);
  // Loading the palette registers of a VGA turns the display off until it is enabled again, so
  // each routine that touches them must end with the picture back on.
  EXPECT_FALSE(machine().vga.blanked());
  call(6, {out.off, out.seg});
  std::vector<uint8_t> back(18);
  machine().mem.load(out, back);
  EXPECT_EQ(back, table);
  call(21, {99});
  EXPECT_EQ(machine().vga.attribute(0x11), 99);
  EXPECT_EQ(call(22, {}).ax, 99);
  EXPECT_FALSE(machine().vga.blanked());
}

TEST_F(VgaRoutines, ScrollLeavesTheUncoveredLineAsItWas) {
  init();
  // Each pixel holds its row number, so after the scroll a pixel tells which row it came from: row
  // 198 holds 199, and row 199 keeps its own.
  for (int i = 0; i < 64000; ++i) screen()[i] = uint8_t(i / 320);
  call(17, {512, 1});  // up by one
  EXPECT_EQ(screen()[0], 1);
  EXPECT_EQ(screen()[198 * 320], 199);
  EXPECT_EQ(screen()[199 * 320], 199);
  // Now each pixel holds its column modulo 256. Column 17 takes 19 from the last column inside;
  // columns 18 and 19 have nothing to take and stay. The ends 20 and 1 are exclusive, so column 20
  // and row 1 do not change.
  for (int i = 0; i < 64000; ++i) screen()[i] = uint8_t(i % 320);
  call(18, {514, 2, 10, 0, 20, 1});  // left by two in columns 10 to 19 of row 0
  EXPECT_EQ(screen()[10], 12);
  EXPECT_EQ(screen()[17], 19);
  EXPECT_EQ(screen()[18], 18);
  EXPECT_EQ(screen()[19], 19);
  EXPECT_EQ(screen()[20], 20);
  EXPECT_EQ(screen()[320 + 10], 10);
}

TEST_F(VgaRoutines, ImageSizeIsTheRectanglePlusItsHeader) {
  const pc::Regs r = call(20, {0, 0, 320, 200});
  EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, 64004u);
  // 300 * 300 + 4 = 90004 does not fit in 16 bits: DX holds 1 and AX 24468.
  const pc::Regs big = call(20, {0, 0, 300, 300});
  EXPECT_EQ(uint32_t(big.dx) << 16 | big.ax, 90004u);
}

// The blit reaches the bitmap only through the block_map routine handed to init.
TEST_F(VgaRoutines, BlitMapsTheBitmapThroughTheRoutineItWasGiven) {
  std::vector<uint32_t> offsets;
  // Takes the block's far pointer in the first two words and the offset, low word first, in the
  // next two. It notes the offset and then does the real mapping, so the blit still works. It
  // holds offsets by reference, so that vector must outlive the calls.
  const pc::FarPtr map =
      machine().add_program_routine([&](pc::Regs& r, std::span<const uint16_t> a) {
        offsets.push_back(uint32_t(a[2]) | uint32_t(a[3]) << 16);
        auto* block = machine().mem.object<storage::MemoryBlock>({a[0], a[1]});
        r.ax = storage::block_map(*block, offsets.back());
      });
  call(0, {map.off, map.seg});
  // A 794-byte bitmap record: width, height, viewport, palette, then the block.
  const pc::FarPtr record = machine().heap.farmalloc(794);
  std::vector<uint8_t> zero(794, 0);
  machine().mem.store(record, zero);
  machine().mem.write16(record, 40);
  machine().mem.write16(record.plus(2), 30);
  auto* block = machine().mem.object<storage::MemoryBlock>(record.plus(780));
  ASSERT_EQ(storage::block_alloc(*block, 40 * 30, storage::MEM_EXPANDED), 1);
  std::vector<uint8_t> pixels(1200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
  ASSERT_TRUE(storage::block_map(*block, 0));
  machine().mem.store(block->window, pixels);
  // Leaves only what the blit itself asks for.
  offsets.clear();
  call(32, {record.off, record.seg, 5, 10, 20, 3, 100, 50, COPY});
  // One mapping for each row, at y * 40 + x: 405, 445 and 485.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{10 * 40 + 5, 11 * 40 + 5, 12 * 40 + 5}));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 20; ++c)
      EXPECT_EQ(screen()[(50 + r) * 320 + 100 + c], pixels[(10 + r) * 40 + 5 + c]);
  // The transfer goes the other way.
  for (int c = 0; c < 20; ++c) screen()[60 * 320 + c] = 0xAB;
  // Here the bitmap is the destination: 20 pixels from screen row 60 go to its top left corner.
  call(33, {record.off, record.seg, 0, 0, 20, 1, 0, 60, COPY});
  // The blit asked for offsets up to 485, so offset 0 is mapped again before the window is read.
  ASSERT_TRUE(storage::block_map(*block, 0));
  EXPECT_EQ(machine().mem.read8(block->window), 0xAB);
  EXPECT_EQ(machine().mem.read8(block->window.plus(19)), 0xAB);
  // The pixel after the copied 20 still has its old value.
  EXPECT_EQ(machine().mem.read8(block->window.plus(20)), 20);
  storage::block_free(*block);
}

}  // namespace
