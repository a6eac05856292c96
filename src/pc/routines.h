// Native routines and the stubs that stand for them in emulated memory.
//
// A routine of the PC or of the program (an interrupt service, an IRQ entry,
// a callback, a driver routine) is host code. Emulated memory holds a stub
// for it, the way an emulator's trap opcode does:
//
//   FE 38 lo hi  CB|CF        trap marker, 16-bit routine id, RETF or IRET
//
// Calling a far pointer (through the IVT or any table of far pointers) reads
// the stub at that address and runs the routine registered under its id. A
// pointer that does not point at a stub, or at the stub of an id that holds
// no routine, is a machine fault: nothing runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pc/far_ptr.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

// Word arguments are those of a far call (the contract's 16-bit words, first
// argument first); interrupt services get none and work on the registers.
// Results come back in the registers (AX, then DX, then BX).
using NativeRoutine = std::function<void(Regs&, std::span<const uint16_t> args)>;

enum class StubReturn : uint8_t { FAR = 0xCB, IRET = 0xCF };

inline constexpr uint8_t STUB_MARKER_0 = 0xFE;
inline constexpr uint8_t STUB_MARKER_1 = 0x38;
inline constexpr uint32_t STUB_SIZE = 5;
// Ids below this are fixed and chosen by their component (the video driver
// file names its routines by fixed ids); ids from it up are handed out.
inline constexpr uint16_t FIRST_DYNAMIC_ROUTINE = 0x4000;

class Routines {
 public:
  Routines() = default;
  Routines(const Routines&) = delete;
  // From another machine of the same build: the routines this one was built
  // with (its devices', its driver's, which act on this machine) stay; those
  // the program registered since come across, as the program's routines
  // reach their machine through pc::machine().
  Routines& operator=(const Routines& other);

  uint16_t add(NativeRoutine routine);           // a fresh dynamic id
  void set(uint16_t id, NativeRoutine routine);  // a fixed id, replacing any
  void remove(uint16_t id);
  // Asked at every call of a routine: two tables indexed by id, no search.
  const NativeRoutine* find(uint16_t id) const {
    const bool dynamic = id >= FIRST_DYNAMIC_ROUTINE;
    const std::vector<NativeRoutine>& table = dynamic ? dynamic_ : fixed_;
    const size_t i = size_t(id) - (dynamic ? FIRST_DYNAMIC_ROUTINE : fixed_first_);
    return i < table.size() && table[i] ? &table[i] : nullptr;
  }

  // The stub bytes for an id, and the id of the stub at p (none: not a stub).
  static void write_stub(std::span<uint8_t> out, uint16_t id, StubReturn ret);
  static std::optional<uint16_t> stub_id(Memory& mem, FarPtr p) {
    const uint32_t a = p.linear();
    if (uint64_t(a) + STUB_SIZE > MEMORY_SIZE) return std::nullopt;
    const uint8_t* b = mem.raw() + a;
    if (b[0] != STUB_MARKER_0 || b[1] != STUB_MARKER_1) return std::nullopt;
    return uint16_t(b[2] | b[3] << 8);
  }

 private:
  // The slot of a fixed id, the table grown to hold it.
  NativeRoutine& fixed_slot(uint16_t id);

  // The fixed ids in use lie close together (the video driver's): one
  // table from the lowest of them, an empty function where none is.
  std::vector<NativeRoutine> fixed_;  // id fixed_first_ + index
  uint16_t fixed_first_ = 0;
  std::vector<NativeRoutine> dynamic_;  // id FIRST_DYNAMIC_ROUTINE + index
};

}  // namespace pc
