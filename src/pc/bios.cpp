#include "pc/bios.h"

#include "pc/machine.h"
#include "pc/ports.h"

namespace pc {

namespace {
// Entry points at the offsets a PC BIOS keeps them.
constexpr FarPtr DUMMY_IRET{0xFF53, BIOS_SEGMENT};
constexpr FarPtr INT08_ENTRY{0xFEA5, BIOS_SEGMENT};
constexpr FarPtr INT16_ENTRY{0xE82E, BIOS_SEGMENT};

void place(Machine& m, FarPtr at, NativeRoutine routine) {
  Routines::write_stub(m.mem.span(at, STUB_SIZE), m.routines.add(std::move(routine)),
                       StubReturn::IRET);
}
}  // namespace

void Bios::install(uint32_t ticks) {
  Memory& mem = m_->mem;
  place(*m_, DUMMY_IRET, [](Regs&, std::span<const uint16_t>) {});
  place(*m_, INT08_ENTRY, [this](Regs& r, std::span<const uint16_t>) { int08(r); });
  place(*m_, INT16_ENTRY, [this](Regs& r, std::span<const uint16_t>) { int16(r); });
  for (int v = 0; v < 256; ++v) mem.write_far({uint16_t(v * 4), 0}, DUMMY_IRET);
  mem.write_far({0x08 * 4, 0}, INT08_ENTRY);
  mem.write_far({0x16 * 4, 0}, INT16_ENTRY);

  mem.write16({0x0010, 0x0040}, 0x0021);  // equipment: colour 80 x 25, a floppy
  mem.write16(BDA_MEMORY_SIZE, uint16_t(m_->profile().conventional_kb));
  mem.write32(BDA_TIMER_TICKS, ticks % TICKS_PER_DAY);
  mem.write8(BDA_TIMER_ROLLOVER, 0);
  m_->keyboard.reset_buffer();
}

void Bios::int08(Regs&) {
  Memory& mem = m_->mem;
  uint32_t ticks = mem.read32(BDA_TIMER_TICKS) + 1;
  if (ticks >= TICKS_PER_DAY) {
    ticks = 0;
    mem.write8(BDA_TIMER_ROLLOVER, 1);
  }
  mem.write32(BDA_TIMER_TICKS, ticks);
  Regs hook;
  m_->cpu.interrupt(0x1C, hook);
  m_->io.out8(port::PIC_COMMAND, port::PIC_EOI);
}

void Bios::int16(Regs& r) {
  m_->cpu.spend_ns(m_->profile().bios_call_ns);
  Keyboard& kb = m_->keyboard;
  switch (r.ah()) {
    case 0x00:        // read a key into AX, waiting for one
    case 0x10:        // the same, extended keyboard
      m_->cpu.sti();  // the BIOS waits with interrupts on
      while (!kb.waiting()) m_->cpu.idle();
      r.ax = kb.take().word();
      break;
    case 0x01:  // the waiting key into AX, ZF when none, left in the buffer
    case 0x11:  // the same, extended keyboard
      r.set_zero(!kb.waiting());
      if (kb.waiting()) r.ax = kb.peek().word();
      break;
    case 0x02:  // shift flags into AL: none held
    case 0x12:  // the same, extended keyboard
      r.set_al(0);
      break;
    default: break;
  }
}

}  // namespace pc
