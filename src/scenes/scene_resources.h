// What every scene's start-up and loop share: its palette record, opening
// and reading its files with the failure messages in their order, and the
// keyboard test.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "storage/memory_block.h"
#include "storage/stream.h"

namespace scenes {

inline constexpr char DRIVER_FILE[] = "vga.drv";
inline constexpr char MSG_CANT_OPEN[] = "\nCan't open file %s !";
inline constexpr char MSG_CANT_READ[] = "\nCan't read file %s !";
inline constexpr char MSG_CANT_CREATE[] = "\nCan't create file %s !";
inline constexpr char MSG_CANT_WRITE[] = "\nCan't write file %s !";
inline constexpr char MSG_NO_FREE_MEMORY[] = "Not enough free memory.\n\n";
inline constexpr char MSG_NO_MEMORY[] = "\nNot enough memory!";
inline constexpr char MSG_NO_DRIVER[] = "\nCan't setup video mode or can't find driver 'vga.drv'!";

// The scenes' palette: 768 bytes of the program's static data.
pc::FarPtr scene_palette();

// Selects the screen (when graphics are started), stops graphics and prints
// one failure line (format with the file name).
void scene_fail(const char* format, const char* name = "");
// The same, then ends the stream the routine had open (and frees it).
void scene_fail_closing(storage::Stream* stream, const char* format, const char* name = "");

// A conventional bitmap for the scene; false after MSG_NO_MEMORY.
[[nodiscard]] bool scene_bitmap(pc::FarPtr bitmap, uint16_t width, uint16_t height);
// The video driver started in mode 0; false after MSG_NO_DRIVER.
[[nodiscard]] bool scene_start_graphics();

// Opens a file for reading; null after a failed open (graphics stopped,
// message printed, stream ended).
[[nodiscard]] storage::Stream* scene_open(const char* name);
// Reads count bytes from the start into the block and ends the stream; on a
// failed read stops graphics and prints read_format first.
[[nodiscard]] bool scene_read(storage::Stream* stream, const char* name, storage::MemoryBlock block,
                              uint32_t count, const char* read_format = MSG_CANT_READ);
// Both: a whole small file into a buffer of the program.
[[nodiscard]] bool scene_load(const char* name, pc::FarPtr buffer, uint32_t count);

// Reads a GIF picture into the current target (its colours into the
// target's palette); false after a failed open (graphics stopped, message
// printed, file ended). A picture cut short after its signature leaves the
// rows it had, as the scenes never look at gif_read's result.
[[nodiscard]] bool scene_read_picture(const char* name);

// A new stream on a DOS file for a generator; null after a failed create.
[[nodiscard]] storage::Stream* generator_create(const char* name);
// Writes the block in pieces of `piece` bytes; prints the write message on failure.
[[nodiscard]] bool generator_write(storage::Stream* stream, const char* name,
                                   storage::MemoryBlock block, uint32_t size, uint16_t piece);

// Whether a key is waiting, tested without reading it (DOS 0Bh).
bool key_waiting();

}  // namespace scenes
