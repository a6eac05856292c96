/*
 * Turns C library calls into register setups: most go through dos_call to int 21h, bioskey goes to
 * int 16h, and the heap, ports and interrupt flag are reached directly. Names and formatted text
 * share one buffer in emulated memory, so its contents last only until the next name or print. The
 * generator's state and that buffer's address are kept with the machine's program state.
 */
#include "pc/c_runtime.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::c_runtime {

namespace {

struct CrtState {
  uint32_t next = 1;  // the generator's state; 1 before any srand, as the standard's example
  FarPtr transfer;    // the runtime's buffer for names and formatted output
};

constexpr uint32_t TRANSFER_SIZE = 512;

// The buffer is reserved on the first call, whichever function makes it; later calls find transfer
// set and reuse it.
CrtState& state() {
  CrtState& s = machine().program_state<CrtState>();
  if (s.transfer.is_null()) s.transfer = machine().static_data(TRANSFER_SIZE);
  return s;
}

Regs dos_call(Regs r) {
  machine().cpu.interrupt(0x21, r);
  return r;
}

// Puts a name into the transfer buffer, for DS:DX.
bool stage_name(std::string_view name, Regs& r) {
  // The terminating zero needs a byte too: 511 characters fit, 512 are refused before DOS is
  // called.
  if (name.size() + 1 > TRANSFER_SIZE) return false;
  const FarPtr t = state().transfer;
  machine().mem.write_cstring(t, name);
  r.ds = t.seg;
  r.dx = t.off;
  return true;
}

// AX is an error code only while carry is set; after success it holds a handle or a count, which
// must not be returned as an error.
uint16_t result(const Regs& r) { return r.carry() ? r.ax : 0; }

// DOS 3Fh and 40h: count bytes between a handle and DS:DX.
uint16_t handle_transfer(uint8_t function, uint16_t handle, FarPtr buffer, uint16_t count,
                         uint16_t& done) {
  Regs r;
  r.set_ah(function);
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  r = dos_call(r);
  // A short count is no error: a read at the end of the file gives 0 with done = 0.
  done = r.carry() ? 0 : r.ax;
  return result(r);
}

}  // namespace

int rand() {
  CrtState& s = state();
  s.next = s.next * 1103515245u + 12345u;
  // Takes bits 16 to 30 of the state: from 1 the state becomes 1103527590, so the first result is
  // 16838.
  return int(s.next / 65536 % 32768);
}

void srand(uint32_t seed) { state().next = seed; }

int32_t time() {
  Regs d;
  d.ax = 0x2A00;
  d = dos_call(d);
  Regs t;
  t.ax = 0x2C00;
  t = dos_call(t);
  std::tm tm{};
  // DOS gives the full year, tm counts from 1900 and numbers months from 0.
  tm.tm_year = d.cx - 1900;
  tm.tm_mon = d.dh() - 1;
  tm.tm_mday = d.dl();
  tm.tm_hour = t.ch();
  tm.tm_min = t.cl();
  tm.tm_sec = t.dh();
  return int32_t(timegm(&tm));
}

int vprintf(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and the second pass the
  // original.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return n;
  std::vector<char> formatted(size_t(n) + 1);
  std::vsnprintf(formatted.data(), formatted.size(), format, args);
  // Standard output is a text stream: each new line goes to DOS as CR LF,
  // so that the cursor also returns to the first column.
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (formatted[size_t(i)] == '\n') text.push_back('\r');
    text.push_back(formatted[size_t(i)]);
  }
  const FarPtr t = state().transfer;
  const int length = int(text.size());
  // The text goes out in pieces that fit the buffer: 1300 bytes take writes of 512, 512 and 276.
  for (int done = 0; done < length;) {
    const uint16_t chunk = uint16_t(std::min<int>(length - done, TRANSFER_SIZE));
    machine().mem.store(
        t, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()) + done, chunk));
    Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = chunk;
    r.ds = t.seg;
    r.dx = t.off;
    dos_call(r);
    done += chunk;
  }
  // Counts the characters as formatted, without the added CRs.
  return n;
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vprintf(format, args);
  va_end(args);
  return n;
}

FarPtr farmalloc(uint32_t size) { return machine().heap.farmalloc(size); }
void farfree(FarPtr p) { machine().heap.farfree(p); }
uint32_t farcoreleft() { return machine().heap.largest_free(); }

bool kbhit() {
  Regs r;
  r.ax = 0x0B00;
  return dos_call(r).al() != 0;
}

uint16_t bioskey(int command) {
  Regs r;
  r.set_ah(uint8_t(command));
  machine().cpu.interrupt(0x16, r);
  // Only a peek reports through ZF whether AX holds a key.
  if (command == 1 && r.zero()) return 0;
  return r.ax;
}

FarPtr getvect(uint8_t vector) {
  Regs r;
  r.ax = uint16_t(0x3500 | vector);
  r = dos_call(r);
  return {r.bx, r.es};
}

void setvect(uint8_t vector, FarPtr handler) {
  Regs r;
  r.ax = uint16_t(0x2500 | vector);
  r.ds = handler.seg;
  r.dx = handler.off;
  dos_call(r);
}

uint8_t inportb(uint16_t port) { return machine().io.in8(port); }
void outportb(uint16_t port, uint8_t value) { machine().io.out8(port, value); }
void outport(uint16_t port, uint16_t value) { machine().io.out16(port, value); }
void disable() { machine().cpu.cli(); }
// Pending IRQs may run their routines before this returns.
void enable() { machine().cpu.sti(); }

uint16_t dos_create(std::string_view name, uint16_t& handle) {
  Regs r;
  if (!stage_name(name, r)) return DOS_PATH_NOT_FOUND;
  r.ax = 0x3C00;
  r.cx = 0;
  r = dos_call(r);
  // On failure the caller's handle keeps its old value.
  if (!r.carry()) handle = r.ax;
  return result(r);
}

uint16_t dos_open(std::string_view name, uint8_t mode, uint16_t& handle) {
  Regs r;
  if (!stage_name(name, r)) return DOS_PATH_NOT_FOUND;
  r.ax = uint16_t(0x3D00 | mode);
  r = dos_call(r);
  if (!r.carry()) handle = r.ax;
  return result(r);
}

uint16_t dos_close(uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return result(dos_call(r));
}

uint16_t dos_read(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  return handle_transfer(0x3F, handle, buffer, count, done);
}

// A count of 0 cuts or extends the file to the current position.
uint16_t dos_write(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  return handle_transfer(0x40, handle, buffer, count, done);
}

uint16_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
  Regs r;
  r.ax = uint16_t(0x4200 | whence);
  r.bx = handle;
  // The signed offset travels as two halves: -2 becomes CX = FFFFh, DX = FFFEh.
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  r = dos_call(r);
  if (!r.carry()) position = uint32_t(r.dx) << 16 | r.ax;
  return result(r);
}

uint16_t dos_delete(std::string_view name) {
  Regs r;
  if (!stage_name(name, r)) return DOS_PATH_NOT_FOUND;
  r.ax = 0x4100;
  return result(dos_call(r));
}

}  // namespace pc::c_runtime
