/*
 * Gives the scenes and generators their common steps for memory, graphics and files, each
 * reporting its own failure. A caller that gets false or null has only to release what it holds
 * and return, because the message is already printed and graphics are stopped. The failure paths
 * all meet in scene_fail.
 */
#include "scenes/scene_resources.h"

#include <tuple>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/targets.h"
#include "image/gif_file.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"

namespace scenes {

namespace {
struct ScenePaletteRecord {
  pc::FarPtr palette;
};
}  // namespace

pc::FarPtr scene_palette() {
  pc::Machine& m = pc::machine();
  ScenePaletteRecord& r = m.program_state<ScenePaletteRecord>();
  // Reserved on the first call and kept in the machine's program state, so later calls return the
  // same bytes and one scene's palette replaces another's.
  if (r.palette.is_null()) r.palette = m.static_data(PALETTE_BYTES);
  return r.palette;
}

void scene_fail(const char* format, const char* name) {
  // The screen first: a failing scene then frees its bitmaps, and a target
  // left on a freed record would have the next scene's select of that record
  // save the stopped state's empty viewport into it. (Stopped graphics keep
  // their state as it is.)
  if (gfx::graphics_state().active) gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_stop();
  pc::c_runtime::printf(format, name);
}

void scene_fail_closing(storage::Stream* stream, const char* format, const char* name) {
  scene_fail(format, name);
  storage::stream_close(stream, storage::STREAM_CLOSE_AND_FREE);
}

bool scene_bitmap(pc::FarPtr bitmap, uint16_t width, uint16_t height) {
  if (gfx::bitmap_alloc(bitmap, width, height, storage::MEM_CONVENTIONAL)) return true;
  scene_fail(MSG_NO_MEMORY);
  return false;
}

bool scene_start_graphics() {
  gfx::gfx_start(DRIVER_FILE, 0);
  if (gfx::gfx_last_error() == gfx::GFX_OK) return true;
  scene_fail(MSG_NO_DRIVER);
  return false;
}

storage::Stream* scene_open(const char* name) {
  storage::Stream* s = storage::stream_open(nullptr, name, storage::STREAM_READ);
  // A stream can come back with a failed status as well as null, so both are tested.
  if (s && s->status == storage::STREAM_OK) return s;
  scene_fail_closing(s, MSG_CANT_OPEN, name);
  return nullptr;
}

bool scene_read(storage::Stream* stream, const char* name, storage::MemoryBlock block,
                uint32_t count, const char* read_format) {
  const bool read = stream->read_long(block, 0, count);
  if (!read) scene_fail(read_format, name);
  // Closed after a good read and a failed one alike, so the caller must not use the stream again.
  storage::stream_close(stream, storage::STREAM_CLOSE_AND_FREE);
  return read;
}

bool scene_load(const char* name, pc::FarPtr buffer, uint32_t count) {
  storage::Stream* s = scene_open(name);
  // A null stream was already reported by scene_open, so the test only skips the read.
  return s && scene_read(s, name, storage::conventional_block(buffer, count), count);
}

bool scene_read_picture(const char* name) {
  image::GifFile* picture = image::gif_open(nullptr, name);
  const bool opened = picture && picture->gif_status == image::GIF_OK;
  if (opened) std::ignore = image::gif_read(*picture);  // a damaged picture shows as far as it goes
  image::gif_close(picture, storage::STREAM_CLOSE_AND_FREE);
  // Opening is judged before the close, since gif_status can't be read from a freed picture.
  if (!opened) scene_fail(MSG_CANT_OPEN, name);
  return opened;
}

storage::Stream* generator_create(const char* name) {
  storage::Stream* s = storage::stream_create(nullptr, name);
  if (s && s->status == storage::STREAM_OK) return s;
  scene_fail_closing(s, MSG_CANT_CREATE, name);
  return nullptr;
}

bool generator_write(storage::Stream* stream, const char* name, storage::MemoryBlock block,
                     uint32_t size, uint16_t piece) {
  // Every write is a full piece, so size must be a multiple of piece, and piece not 0: 128000
  // bytes by 64000 take two writes.
  for (uint32_t offset = 0; offset < size; offset += piece) {
    if (!stream->write(block, offset, piece)) {
      // The stream stays open here; closing it is left to the caller, after success too.
      scene_fail(MSG_CANT_WRITE, name);
      return false;
    }
  }
  return true;
}

bool key_waiting() { return pc::c_runtime::kbhit(); }

}  // namespace scenes
