// The file image of "vga.drv" (the layout of drivers/video_driver_contract.h),
// laid out as the driver's assembler would:
//
//   0000  "ZELK" 08 08 08 08, version (100), the driver's name and its zero
//   H     mode count (1), mode table: the offset of mode 0's descriptor
//   0040  mode 0's descriptor: 320, 200, 8, 768, three spare words, then the
//         offsets of routines 0 to 34
//   0100  code: one stub per routine, each starting on a word boundary and
//         padded with NOP; the entries that do nothing share one stub
//   ....  the driver's identification text
#include "drivers/vga/vga_driver.h"

#include <array>
#include <span>
#include <string_view>

#include "drivers/video_driver_contract.h"
#include "pc/routines.h"

namespace drivers {
namespace {

constexpr uint16_t VERSION = 100;
constexpr std::string_view NAME = "VGA 320 x 200 x 256, linear frame buffer";
constexpr uint32_t DESCRIPTOR_AT = 0x40;
constexpr uint32_t CODE_AT = 0x100;
constexpr std::array<uint16_t, video_driver::MODE_WORDS> MODE_0_WORDS = {320, 200, 8, 768, 0, 0, 0};
constexpr std::string_view IDENT = "kvdemo video driver, mode 0: 320 x 200, 256 colours\r\n";
constexpr uint8_t NOP = 0x90;

constexpr bool does_nothing(uint16_t entry) {
  return entry == 2 || entry == 7 || entry == 19 || (entry >= 23 && entry <= 31) || entry == 34;
}

void put16(std::vector<uint8_t>& out, uint32_t at, uint16_t v) {
  if (out.size() < at + 2) out.resize(at + 2);
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

uint16_t vga_routine_id(uint16_t entry) {
  return does_nothing(entry) ? VGA_ROUTINE_NOTHING : uint16_t(VGA_ROUTINE_FIRST + entry);
}

std::vector<uint8_t> write_vga_driver_file() {
  std::vector<uint8_t> out(video_driver::SIGNATURE.begin(), video_driver::SIGNATURE.end());
  put16(out, video_driver::VERSION_AT, VERSION);
  out.insert(out.end(), NAME.begin(), NAME.end());
  out.push_back(0);
  const uint32_t mode_count_at = uint32_t(out.size());
  put16(out, mode_count_at, 1);
  put16(out, mode_count_at + 2, DESCRIPTOR_AT);
  out.resize(DESCRIPTOR_AT, 0);
  for (uint32_t i = 0; i < MODE_0_WORDS.size(); ++i)
    put16(out, video_driver::mode_word_at(DESCRIPTOR_AT, i), MODE_0_WORDS[i]);
  out.resize(CODE_AT, 0);

  uint32_t nothing_at = 0;
  for (uint16_t entry = 0; entry < VGA_ROUTINE_COUNT; ++entry) {
    uint32_t stub_at = uint32_t(out.size());
    if (does_nothing(entry) && nothing_at != 0) {
      stub_at = nothing_at;
    } else {
      out.resize(stub_at + pc::STUB_SIZE + 1, NOP);  // stub, then NOP to the next word
      pc::Routines::write_stub(std::span(out).subspan(stub_at, pc::STUB_SIZE),
                               vga_routine_id(entry), pc::StubReturn::FAR);
      if (does_nothing(entry)) nothing_at = stub_at;
    }
    put16(out, video_driver::entry_at(DESCRIPTOR_AT, entry), uint16_t(stub_at));
  }
  out.insert(out.end(), IDENT.begin(), IDENT.end());
  return out;
}

}  // namespace drivers
