// A machine with the video driver's routines installed and "vga.drv" on its
// C: drive, plus helpers to make bitmaps and image blocks and to read pixels
// without going through the video bus.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "drivers/vga/vga_driver.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "support/machine_fixture.h"

namespace kvtest {

class GfxTest : public MachineTest {
 protected:
  void SetUp() override {
    drivers::install_vga_driver(machine());
    write_file("vga.drv", drivers::write_vga_driver_file());
  }

  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(drive_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  void start() { ASSERT_EQ(gfx::gfx_start("vga.drv", 0), 1) << gfx::gfx_last_error(); }

  // A bitmap record of its own (not one of the shared two), with pixels
  // cleared to `fill` (the far heap does not clear what it hands out).
  pc::FarPtr make_bitmap(uint16_t w, uint16_t h, uint16_t kind = storage::MEM_CONVENTIONAL,
                         uint8_t fill = 0) {
    const pc::FarPtr record = machine().heap.farmalloc(sizeof(gfx::Bitmap));
    *gfx::bitmap_at(record) = gfx::Bitmap{};
    EXPECT_EQ(gfx::bitmap_alloc(record, w, h, kind), 1);
    set_pixels(record, std::vector<uint8_t>(size_t(w) * h, fill));
    return record;
  }

  // Every pixel of a bitmap, row after row.
  std::vector<uint8_t> pixels(pc::FarPtr bitmap) {
    gfx::Bitmap& b = *gfx::bitmap_at(bitmap);
    std::vector<uint8_t> out(size_t(b.width) * b.height);
    storage::MemoryBlock host = storage::conventional_block(
        machine().heap.farmalloc(uint32_t(out.size())), uint32_t(out.size()));
    EXPECT_TRUE(storage::block_copy(host, b.pixels, 0, 0, uint32_t(out.size())));
    machine().mem.load(host.base, out);
    machine().heap.farfree(host.base);
    return out;
  }

  void set_pixels(pc::FarPtr bitmap, std::span<const uint8_t> bytes) {
    gfx::Bitmap& b = *gfx::bitmap_at(bitmap);
    const pc::FarPtr buffer = machine().heap.farmalloc(uint32_t(bytes.size()));
    machine().mem.store(buffer, bytes);
    storage::MemoryBlock host = storage::conventional_block(buffer, uint32_t(bytes.size()));
    EXPECT_TRUE(storage::block_copy(b.pixels, host, 0, 0, uint32_t(bytes.size())));
    machine().heap.farfree(buffer);
  }

  uint8_t pixel(pc::FarPtr bitmap, uint32_t x, uint32_t y) {
    gfx::Bitmap& b = *gfx::bitmap_at(bitmap);
    return pixels(bitmap)[size_t(y) * b.width + x];
  }

  std::vector<uint8_t> screen() {
    const uint8_t* s = machine().mem.raw() + pc::VGA_GRAPHICS_BASE;
    return {s, s + 64000};
  }

  // An ImageBlock in the far heap.
  pc::FarPtr image_block(uint16_t w, uint16_t h, std::span<const uint8_t> rows) {
    const pc::FarPtr block = machine().heap.farmalloc(gfx::IMAGE_HEADER_BYTES + uint32_t(w) * h);
    machine().mem.write16(block, w);
    machine().mem.write16(block.plus(2), h);
    machine().mem.store(block.plus(gfx::IMAGE_HEADER_BYTES), rows);
    return block;
  }

  pc::FarPtr buffer(uint32_t n) { return machine().heap.farmalloc(n); }
};

}  // namespace kvtest
