// The C runtime bits the program links against, on the current machine
// (pc::machine()). They go through the machine's services exactly as the
// library routines of a real-mode compiler do: printf writes through DOS
// handle 1, file calls are int 21h calls with names and buffers in emulated
// memory, kbhit is DOS 0Bh, bioskey is int 16h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"

namespace pc::c_runtime {

inline constexpr int RAND_MAX_VALUE = 32767;

// The C standard's example generator: the same sequence on every host.
int rand();
void srand(uint32_t seed);

// Seconds since 1970-01-01 00:00 from the DOS date and time (local time, no zone).
int32_t time();

// Formats with the host's printf rules and writes the bytes to DOS handle 1.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* format, va_list args);

[[nodiscard]] FarPtr farmalloc(uint32_t size);
void farfree(FarPtr p);
uint32_t farcoreleft();

bool kbhit();                   // DOS 0Bh
uint16_t bioskey(int command);  // int 16h: 0 read (waits), 1 peek (0 when none)

// Interrupt vectors through DOS 35h / 25h.
FarPtr getvect(uint8_t vector);
void setvect(uint8_t vector, FarPtr handler);

// Port and flag access, as the compiler's intrinsics.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
void outport(uint16_t port, uint16_t value);
void disable();  // cli
void enable();   // sti

// DOS file handle calls. Each returns 0 or the DOS error code (DosError).
[[nodiscard]] uint16_t dos_create(std::string_view name, uint16_t& handle);
[[nodiscard]] uint16_t dos_open(std::string_view name, uint8_t mode,
                                uint16_t& handle);  // mode 0 read, 1 write, 2 both
uint16_t dos_close(uint16_t handle);
[[nodiscard]] uint16_t dos_read(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
[[nodiscard]] uint16_t dos_write(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
uint16_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
[[nodiscard]] uint16_t dos_delete(std::string_view name);

}  // namespace pc::c_runtime
