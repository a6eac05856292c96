/*
 * Builds the emulated PC, brings it to its power-on state and keeps the pointer to the thread's
 * current machine. The constructor hands the devices to one another, claims their ports on the I/O
 * bus and installs the BIOS, DOS and EMS services before it programs the timer and the interrupt
 * mask. From then on two hooks drive it: one after clock events lets the CPU take interrupts, one
 * at each retrace exchanges frames and input with the host. The program's stubs and static data
 * are handed out upwards from fixed segments and are not given back one by one.
 */
#include "pc/machine.h"

#include <atomic>

#include "pc/invariant.h"
#include "pc/ports.h"

namespace pc {

namespace {

// One machine a thread. The page's build has one thread, and its memory
// copies (bulk memory) leave no room for thread-local storage.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
Machine* current = nullptr;
#else
thread_local Machine* current = nullptr;
#endif

const Profile& chosen(const MachineConfig& config) {
  return config.profile ? *config.profile : default_profile();
}

}  // namespace

Machine::Machine(const MachineConfig& config)
    : profile_(chosen(config)),
      clock_start_(config.clock_start),
      mem(faults, config.cleared),
      cpu(*this, clock, profile_.cpu_khz),
      io(cpu, profile_.io_ns),
      pic(cpu),
      pit(clock, pic),
      keyboard(mem, clock),
      vga(mem, clock),
      video(mem, cpu, vga, profile_.video),
      heap(faults, profile_.heap_start_kb * 1024, profile_.conventional_kb * 1024),
      bios(*this),
      video_bios(*this),
      dos(*this, CDrive(config.c_drive)),
      ems(*this, profile_.ems_kb * 1024 / EMS_PAGE_SIZE, profile_.ems_handles, config.cleared),
      host_(config.host ? config.host : &null_host_),
      previous_(config.current ? current : nullptr) {
  if (config.current) current = this;
  io.claim(port::PIC_COMMAND, port::PIC_MASK, pic);
  io.claim(port::PIT_CHANNEL_0, port::PIT_CONTROL, pit);
  io.claim(port::VGA_ATTRIBUTE, 0x3CF, vga);
  io.claim(port::VGA_CRTC_INDEX, port::VGA_CRTC_DATA, vga);
  io.claim(port::VGA_INPUT_STATUS, port::VGA_INPUT_STATUS, vga);
  // Pic::raise only sets a request bit, so an IRQ raised by a clock event reaches the CPU through
  // this hook.
  clock.set_after_events([this] { cpu.deliver_pending(); });
  vga.set_retrace_hook([this] { on_retrace(); });
  vga.set_composing(host_->follows_frames());

  // The second modulo brings a start before 1970 into 0..86399: -1 gives -1, then 86399.
  const int64_t seconds_today = ((clock_start_ % 86400) + 86400) % 86400;
  bios.install(uint32_t((uint64_t(seconds_today) * TICKS_PER_DAY + 86399) /
                        86400));  // DOS reads back the same second
  video_bios.install();
  dos.install();
  ems.install();
  // What the POST leaves: the timer at 18.2 Hz, IRQ0, 1, 2 and 6 unmasked.
  pit.out8(port::PIT_CONTROL, 0x36);
  // Control word 36h expects the low byte, then the high byte. The count 0 stands for 65536, and
  // the counter starts only with the second write.
  pit.out8(port::PIT_CHANNEL_0, 0x00);
  pit.out8(port::PIT_CHANNEL_0, 0x00);
  // B8h is 10111000b, where a clear bit unmasks its IRQ. Writing the mask also makes the CPU look
  // for pending interrupts, so it comes after the services are installed.
  pic.out8(port::PIC_MASK, 0xB8);
}

Machine::~Machine() {
  // A machine that never became current, or that a newer one has replaced, leaves the pointer
  // alone.
  if (current == this) current = previous_;
}

void Machine::copy_state_from(const Machine& other) {
  KV_VERIFY(profile_.name == other.profile_.name && clock_start_ == other.clock_start_ &&
                dos.drive().root() == other.dos.drive().root(),
            "a machine's state is copied from a machine built the same way");
  faults = other.faults;
  mem = other.mem;
  clock = other.clock;
  cpu = other.cpu;
  io = other.io;
  pic = other.pic;
  pit = other.pit;
  keyboard = other.keyboard;
  vga = other.vga;
  video = other.video;
  heap = other.heap;
  routines = other.routines;
  timeline = other.timeline;
  bios = other.bios;
  video_bios = other.video_bios;
  dos = other.dos;
  ems = other.ems;
  // With the fill levels copied too, the next stub or static block lands behind those already in
  // the copied memory.
  code_used_ = other.code_used_;
  data_used_ = other.data_used_;
  states_.clear();
  // Empty slots are copied as null, because a record's index is its type's id and must not shift.
  for (const auto& state : other.states_) states_.push_back(state ? state->clone() : nullptr);
}

FarPtr Machine::add_program_routine(NativeRoutine routine, StubReturn ret) {
  constexpr uint32_t STUB_STRIDE = 8;
  // Tested before the routine is registered, so a full area uses up no id. 1000h bytes at 8 a stub
  // give room for 512.
  if (code_used_ + STUB_STRIDE > PROGRAM_CODE_SIZE) {
    faults.raise("the program's code area has no room for another routine");
    return {};
  }
  const FarPtr at{uint16_t(code_used_), PROGRAM_CODE_SEGMENT};
  code_used_ += STUB_STRIDE;
  Routines::write_stub(mem.span(at, STUB_SIZE), routines.add(std::move(routine)), ret);
  return at;
}

FarPtr Machine::static_data(uint32_t size) {
  const uint32_t start = uint32_t(PROGRAM_DATA_SEGMENT) * 16 + data_used_;
  // Rounded up to whole paragraphs, so each block starts on a multiple of 16: 20 bytes take 32.
  const uint32_t rounded = (size + 15) & ~15u;
  // The program's static data is a fixed size: running out is a fault of the program's code.
  KV_VERIFY(start + rounded <= heap.start(), "the program's static data has room");
  data_used_ += rounded;
  auto view = mem.span_linear(start, rounded);
  std::fill(view.begin(), view.end(), 0);
  return FarPtr::from_linear(start);
}

void Machine::on_retrace() {
  if (host_->wants_frames()) host_->present(vga.retrace_frame());
  // Asked again at every retrace, so that a host may start or stop following frames while the
  // machine runs.
  vga.set_composing(host_->follows_frames());
  host_->pump_input(keyboard, clock.now());
}

// state_id<T> calls this once per type, so an id means the same record type in every machine,
// which copy_state_from relies on.
size_t Machine::next_state_id() {
  // Machines on several threads (the player's map beside the run).
  static std::atomic<size_t> next = 0;
  return next++;
}

Machine& machine() {
  KV_VERIFY(current != nullptr, "a machine is current");
  return *current;
}
bool has_machine() { return current != nullptr; }

}  // namespace pc
