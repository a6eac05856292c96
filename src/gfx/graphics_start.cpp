#include "gfx/graphics_start.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "drivers/video_driver_contract.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "pc/machine.h"
#include "pc/status.h"
#include "storage/stream.h"

namespace gfx {
namespace {

using video_driver::NAME_AT;
constexpr uint16_t STREAM_CLOSE_KEEP = 2;  // the stream's memory is the loader's
constexpr uint16_t TEXT_MODE = 3;

// A driver image in memory: the file's bytes `first` to `end` - 1, file
// offset k at seg:k.
struct DriverImage {
  storage::MemoryBlock block{};
  uint16_t seg = 0;
  uint32_t first = 0, end = 0;
  std::string name;

  bool present() const { return end != 0; }
  bool same(const DriverImage& o) const { return present() && block.base == o.block.base; }
  bool holds(uint32_t offset, uint32_t n) const {
    return offset >= first && uint64_t(offset) + n <= end;
  }
  pc::FarPtr at(uint32_t offset) const { return {uint16_t(offset), seg}; }
};

struct Loader {
  Loader() = default;
  // A copy of the machine is taken between calls: the stream is made afresh by each start.
  Loader(const Loader& o) : resident(o.resident), in_table(o.in_table) {}

  std::optional<storage::Stream> stream;  // the file of the start in progress
  DriverImage resident;                   // the image a start with its name uses again
  DriverImage in_table;                   // the image driver_table points into
};

Loader& loader(pc::Machine& m = pc::machine()) { return m.program_state<Loader>(); }

void release(DriverImage& image) {
  if (image.present()) storage::block_free(image.block);
  image = {};
}

// Gives up the resident image unless driver_table still points into it.
void release_resident() {
  Loader& l = loader();
  if (l.resident.same(l.in_table)) l.resident = {};
  else release(l.resident);
}

// The code arrives by value, so a caller can pass stream->status and have it recorded before the
// close. The result is 0 so that a failing start can return it directly.
uint16_t fail(storage::Stream* stream, uint16_t code) {
  graphics_state().last_error = code;
  storage::stream_close(stream, STREAM_CLOSE_KEEP);
  return 0;
}

// The whole file in a new conventional block, moved down by the window's
// offset part so that file offset k lies at offset k from the segment.
uint16_t read_image(storage::Stream& stream, uint32_t length, const std::string& name,
                    DriverImage& image) {
  image = {};
  if (!storage::block_alloc(image.block, length, storage::MEM_CONVENTIONAL)) return GFX_NO_MEMORY;
  std::ignore = storage::block_map(image.block, 0);  // conventional: nothing to map
  if (!storage::stream_seek(stream, 0, storage::SEEK_FROM_START) ||
      !stream.read_long(image.block, 0, length)) {
    storage::block_free(image.block);
    image = {};
    return stream.status;
  }
  const pc::FarPtr window = image.block.window;
  if (window.off != 0 && window.off < length) {
    auto bytes = pc::machine().mem.span(window, length);
    if (!bytes.empty()) std::memmove(bytes.data(), bytes.data() + window.off, length - window.off);
  }
  image.seg = window.seg;
  image.first = window.off;
  image.end = length;
  image.name = name;
  return GFX_OK;
}

struct ModeEntry {
  uint32_t descriptor = 0;
};

// The screen is the 64 KB window at A000:0000 (a plane of it in the 4-bit
// modes): a mode of no size, or larger than the window, is a damaged mode
// table, and drawing to it would run outside video memory.
bool mode_fits_window(uint16_t width, uint16_t height, uint16_t bits_per_pixel) {
  constexpr uint64_t WINDOW_BITS = 8 * 0x10000;
  const uint64_t bits = uint64_t(width) * height * (bits_per_pixel == 4 ? 1 : bits_per_pixel);
  return width != 0 && height != 0 && bits_per_pixel != 0 && bits <= WINDOW_BITS;
}

// Steps through the image as the start does (mode count, mode table,
// descriptor, routine entries), refusing anything outside the image and any
// entry that is not the stub of a routine.
uint16_t check_mode(const DriverImage& image, uint32_t mode_count_at, uint16_t mode,
                    ModeEntry& out) {
  pc::Machine& m = pc::machine();
  if (!image.holds(mode_count_at, 2)) return GFX_BAD_SIGNATURE;
  if (mode >= m.mem.read16(image.at(mode_count_at))) return GFX_NO_SUCH_MODE;
  const uint32_t table_entry = mode_count_at + 2 + 2 * uint32_t(mode);
  if (!image.holds(table_entry, 2)) return GFX_BAD_SIGNATURE;
  const uint32_t descriptor = m.mem.read16(image.at(table_entry));
  if (!image.holds(descriptor, video_driver::DESCRIPTOR_BYTES)) return GFX_BAD_SIGNATURE;
  const auto mode_word = [&](uint32_t i) {
    return m.mem.read16(image.at(video_driver::mode_word_at(descriptor, i)));
  };
  for (uint32_t k = 0; k < DRIVER_ENTRIES; ++k) {
    const uint32_t routine = m.mem.read16(image.at(video_driver::entry_at(descriptor, k)));
    if (!image.holds(routine, pc::STUB_SIZE)) return GFX_BAD_SIGNATURE;
    const auto id = pc::Routines::stub_id(m.mem, image.at(routine));
    if (!id || !m.routines.find(*id)) return GFX_BAD_SIGNATURE;
  }
  if (!mode_fits_window(mode_word(video_driver::MODE_WIDTH), mode_word(video_driver::MODE_HEIGHT),
                        mode_word(video_driver::MODE_BITS_PER_PIXEL)))
    return GFX_BAD_SIGNATURE;
  out.descriptor = descriptor;
  return GFX_OK;
}

// The header's checks in their order: signature, version, a terminated name.
uint16_t read_header(storage::Stream& stream, std::string& name) {
  storage::MemoryBlock header{};
  if (!storage::block_alloc(header, DRIVER_HEADER_BLOCK, storage::MEM_CONVENTIONAL))
    return GFX_NO_MEMORY;
  std::ignore = storage::block_map(header, 0);  // conventional: nothing to map
  if (!stream.read(header, 0, DRIVER_HEADER_READ)) {
    storage::block_free(header);
    return stream.status;
  }
  auto head = pc::machine().mem.span(header.base, DRIVER_HEADER_READ);
  const bool signed_ok =
      !head.empty() && std::string_view(reinterpret_cast<const char*>(head.data()),
                                        video_driver::SIGNATURE.size()) == video_driver::SIGNATURE;
  const uint16_t version =
      signed_ok ? uint16_t(head[video_driver::VERSION_AT] | head[video_driver::VERSION_AT + 1] << 8)
                : 0;
  const void* name_end =
      signed_ok ? std::memchr(head.data() + NAME_AT, 0, DRIVER_HEADER_READ - NAME_AT) : nullptr;
  name =
      name_end ? std::string(reinterpret_cast<const char*>(head.data() + NAME_AT)) : std::string();
  storage::block_free(header);
  if (!signed_ok) return GFX_BAD_SIGNATURE;
  if (version > DRIVER_VERSION_MAX) return GFX_DRIVER_TOO_NEW;
  // A name without its terminator in the header is no driver of this form either.
  if (!name_end) return GFX_BAD_SIGNATURE;
  return GFX_OK;
}

// The image of the driver named so: the resident one when the name is the
// same, else the file read anew, which becomes resident once its mode table
// can be walked (even when the mode is refused).
uint16_t load_mode(storage::Stream& stream, uint32_t length, const std::string& name, uint16_t mode,
                   ModeEntry& entry) {
  Loader& l = loader();
  const uint32_t mode_count_at = NAME_AT + uint32_t(name.size()) + 1;
  if (l.resident.present() && l.resident.name == name)
    return check_mode(l.resident, mode_count_at, mode, entry);
  DriverImage fresh;
  KV_TRY(GFX_OK, read_image(stream, length, name, fresh));
  const uint16_t code = check_mode(fresh, mode_count_at, mode, entry);
  if (code == GFX_BAD_SIGNATURE) {
    release(fresh);
    return code;
  }
  release_resident();
  l.resident = fresh;
  return code;
}

// The mode's words and routine entries into the graphics state.
void take_mode(const DriverImage& image, const ModeEntry& entry) {
  pc::Machine& m = pc::machine();
  GraphicsState& g = graphics_state();
  const auto word = [&](uint32_t i) {
    return m.mem.read16(image.at(video_driver::mode_word_at(entry.descriptor, i)));
  };
  g.mode_width = word(video_driver::MODE_WIDTH);
  g.mode_height = word(video_driver::MODE_HEIGHT);
  g.mode_bits_per_pixel = word(video_driver::MODE_BITS_PER_PIXEL);
  g.mode_palette_bytes = word(video_driver::MODE_PALETTE_BYTES);
  for (uint32_t i = 0; i < 3; ++i) g.mode_words[i] = word(video_driver::MODE_SPARE + i);
  for (uint32_t k = 0; k < DRIVER_ENTRIES; ++k)
    g.driver_table[k] =
        image.at(m.mem.read16(image.at(video_driver::entry_at(entry.descriptor, k))));
  Loader& l = loader();
  if (l.in_table.present() && !l.in_table.same(image)) release(l.in_table);
  l.in_table = image;
}

// The driver's initialisation, then the screen as the target, whole.
uint16_t enter_mode() {
  GraphicsState& g = graphics_state();
  const pc::FarPtr block_map = storage::block_map_routine();
  const pc::Regs init =
      call_driver(DRV_INIT, std::array<uint16_t, 2>{block_map.off, block_map.seg});
  if (init.ax == 0) return GFX_NOT_ACTIVE;
  g.crtc_port = init.dx;
  g.driver_word = init.bx;
  g.active = 1;

  const pc::FarPtr state = graphics_state_pointer();
  gfx_get_palette(state.plus(offsetof(GraphicsState, saved_palette)));
  gfx_get_attributes(state.plus(offsetof(GraphicsState, saved_attributes)));
  std::ignore = gfx_select_target(TARGET_SCREEN);  // the screen is always a target
  g.target_width = g.mode_width;
  g.target_height = g.mode_height;
  g.viewport_left = 0;
  g.viewport_top = 0;
  g.viewport_width = g.mode_width;
  g.viewport_height = g.mode_height;
  g.current_x = 0;
  g.current_y = 0;
  g.target_pointer = SCREEN_POINTER;
  return GFX_OK;
}

uint16_t start_from(storage::Stream& stream, uint32_t length, uint16_t mode) {
  std::string name;
  KV_TRY(GFX_OK, read_header(stream, name));
  ModeEntry entry;
  KV_TRY(GFX_OK, load_mode(stream, length, name, mode, entry));
  take_mode(loader().resident, entry);
  return enter_mode();
}

}  // namespace

uint16_t gfx_start(std::string_view driver_name, uint16_t mode) {
  GraphicsState& g = graphics_state();  // placed in the static data before the stream's records
  storage::Stream* stream =
      storage::stream_open(&loader().stream.emplace(), driver_name, storage::STREAM_READ);
  if (stream->status != storage::STREAM_OK) return fail(stream, stream->status);
  // The file's length is asked for on every start, resident image or not.
  const uint32_t length = storage::stream_size(*stream);
  if (const uint16_t code = start_from(*stream, length, mode); code != GFX_OK)
    return fail(stream, code);
  g.last_error = GFX_OK;
  storage::stream_close(stream, STREAM_CLOSE_KEEP);
  return 1;
}

void gfx_stop() {
  GraphicsState& g = graphics_state();
  if (!g.active) {
    g.last_error = GFX_NOT_ACTIVE;
    return;
  }
  // The leave routine sits in the loaded image, so it has to run before the images are released.
  call_driver(DRV_LEAVE, std::array<uint16_t, 2>{TEXT_MODE, g.driver_word});
  Loader& l = loader();
  // When both name one block, only the release of resident below frees it; otherwise each block is
  // freed once.
  if (!l.in_table.same(l.resident)) release(l.in_table);
  l.in_table = {};
  release(l.resident);
  g.mode_width = g.mode_height = 0;
  g.target_width = g.target_height = 0;
  g.viewport_top = g.viewport_left = g.viewport_width = g.viewport_height = 0;
  g.current_x = g.current_y = 0;
  g.active = 0;
}

uint16_t gfx_last_error() { return graphics_state().last_error; }

bool driver_loaded() { return loader().in_table.present(); }

pc::Regs call_driver(uint16_t entry, std::span<const uint16_t> args) {
  pc::Regs regs;
  pc::Machine& m = pc::machine();
  if (entry < DRIVER_ENTRIES && loader(m).in_table.present())
    m.cpu.call_far(graphics_state().driver_table[entry], regs, args);
  return regs;
}

// The view refers to the Loader's own string, so it must not be kept across a start or stop that
// replaces the resident image.
std::string_view resident_driver_name() { return loader().resident.name; }

}  // namespace gfx
