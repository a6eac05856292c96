// The emulated PC: memory, clock, CPU, PIC, PIT, keyboard, VGA, BIOS, DOS
// and the EMS driver, wired as on the real machine, with the host interface
// as the only way out.
//
// The program (storage, image, gfx, demo, scenes) reaches it through
// pc::machine(), the machine that is current on this thread: the one most
// recently constructed and still alive. Its global records (the timer
// service, the graphics state, the volume table) are program_state<T>(): one
// per machine, fresh on every new machine, so every test starts from power-on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "pc/far_heap.h"
#include "pc/faults.h"
#include "pc/host.h"
#include "pc/io_bus.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/profile.h"
#include "pc/routines.h"
#include "pc/timeline.h"
#include "pc/vga.h"
#include "pc/video_bios.h"
#include "pc/video_bus.h"

namespace pc {

// Where things live below 1 MiB (segments).
inline constexpr uint16_t DOS_SEGMENT = 0x0070;           // DOS's int 21h entry
inline constexpr uint16_t EMS_DEVICE_SEGMENT = 0x0C00;    // the EMS driver's device header
inline constexpr uint16_t PROGRAM_CODE_SEGMENT = 0x1000;  // stubs of the program's routines
inline constexpr uint32_t PROGRAM_CODE_SIZE = 0x1000;
inline constexpr uint16_t PROGRAM_DATA_SEGMENT = 0x1100;  // the program's static data
inline constexpr uint16_t VIDEO_BIOS_SEGMENT = 0xC000;
inline constexpr uint16_t BIOS_SEGMENT = 0xF000;

// 1994-11-05 18:30:00, as seconds since 1970 (local time, no zone).
inline constexpr int64_t DEFAULT_CLOCK_START = 784060200;

struct MachineConfig {
  const Profile* profile = nullptr;           // null: the default profile
  std::filesystem::path c_drive = ".";        // the host directory behind C:
  int64_t clock_start = DEFAULT_CLOCK_START;  // DOS date and time at power-on
  Host* host = nullptr;                       // null: a host that takes nothing
  // False: a machine set aside to hold a copy (copy_state_from), never run
  // and never the current one.
  bool current = true;
  // False: memory and the EMS store start unset, for a machine that takes
  // another's state (copy_state_from) before anything reads them.
  bool cleared = true;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Profile& profile() const { return profile_; }
  int64_t clock_start_seconds() const { return clock_start_; }
  Host& host() { return *host_; }

  // Places a stub for a native routine in the program's code area.
  FarPtr add_program_routine(NativeRoutine routine, StubReturn ret = StubReturn::FAR);
  // Reserves bytes of the program's static data (zeroed); stops the program when full.
  FarPtr static_data(uint32_t size);

  // Takes the whole state of another machine built the same way (profile, C:
  // drive, driver) into this one, which has not run yet: memory, the
  // devices, the program's routines and records, the open files (shared).
  // The host stays this machine's. Run on from here, it runs exactly as the
  // other would.
  void copy_state_from(const Machine& other);

  void mark(std::string label) { timeline.mark(clock.now(), std::move(label)); }

  template <class T>
  T& program_state() {
    const size_t id = state_id<T>();
    // Asked for on every drawing call: the record that is there already is
    // found inline, the first use makes it out of line.
    if (id < states_.size() && states_[id]) [[likely]]
      return static_cast<StateHolder<T>*>(states_[id].get())->value;
    return new_program_state<T>(id);
  }

 private:
  Profile profile_;  // first: the devices below are built from it
  int64_t clock_start_;

 public:
  // The devices, public as the buses of a real board are.
  Faults faults;
  Memory mem;
  Clock clock;
  Cpu cpu;
  IoBus io;
  Pic pic;
  Pit pit;
  Keyboard keyboard;
  Vga vga;
  VideoBus video;
  FarHeap heap;
  Routines routines;
  Timeline timeline;
  Bios bios;
  VideoBios video_bios;
  Dos dos;
  EmsDriver ems;

 private:
  struct StateBase {
    virtual ~StateBase() = default;
    virtual std::unique_ptr<StateBase> clone() const = 0;
  };
  template <class T>
  struct StateHolder : StateBase {
    std::unique_ptr<StateBase> clone() const override {
      return std::make_unique<StateHolder>(*this);
    }
    T value{};
  };
  static size_t next_state_id();
  template <class T>
  [[gnu::noinline]] T& new_program_state(size_t id) {
    if (states_.size() <= id) states_.resize(id + 1);
    states_[id] = std::make_unique<StateHolder<T>>();
    return static_cast<StateHolder<T>*>(states_[id].get())->value;
  }
  template <class T>
  static size_t state_id() {
    static const size_t id = next_state_id();
    return id;
  }
  void on_retrace();

  Host null_host_;
  Host* host_;
  uint32_t code_used_ = 0;
  uint32_t data_used_ = 0;
  Machine* previous_ = nullptr;
  std::vector<std::unique_ptr<StateBase>> states_;  // last: destroyed before the devices
};

// The current machine. Calling it with none is a programming error.
Machine& machine();
bool has_machine();

}  // namespace pc
