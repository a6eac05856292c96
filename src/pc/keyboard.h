// The keyboard as the BIOS keeps it: a ring of 16 words in the data area
// (0040:001E..003D, head at 0040:001A, tail at 0040:001C; one slot always
// stays empty, so it holds 15 keys and a key typed into a full buffer is
// dropped). Each word is the scan code (high byte) and ASCII value (low byte).
//
// Keys come from the host with the emulated time at which they are pressed
// and appear in the buffer at that time.
//
// Inaccuracies: no keyboard controller or IRQ1; shift states are not kept.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/wiring.h"

namespace pc {

struct Key {
  uint8_t scan = 0;
  uint8_t ascii = 0;
  uint16_t word() const { return uint16_t(scan << 8 | ascii); }
};

// Scan code and ASCII value of the keys the hosts pass on.
namespace keys {
inline constexpr Key ESC{0x01, 0x1B};
inline constexpr Key ENTER{0x1C, 0x0D};
inline constexpr Key SPACE{0x39, 0x20};
inline constexpr Key UP{0x48, 0x00};
inline constexpr Key DOWN{0x50, 0x00};
inline constexpr Key LEFT{0x4B, 0x00};
inline constexpr Key RIGHT{0x4D, 0x00};
}  // namespace keys

class Keyboard {
 public:
  Keyboard(Memory& mem, Clock& clock);

  void reset_buffer();                  // empty ring, as the BIOS sets it up
  void press(Key key, uint64_t at_ns);  // queued until at_ns (now if earlier)
  void press_now(Key key);
  bool buffer_put(Key key);  // false: the buffer was full, key dropped
  bool waiting() const;      // a key in the buffer
  Key peek() const;
  Key take();  // removes the oldest key (waiting() first)
  size_t buffered() const;
  size_t queued() const { return queue_.size(); }

 private:
  struct Queued {
    uint64_t at;
    Key key;
  };
  void on_due(uint64_t due);
  uint16_t head() const;
  uint16_t tail() const;

  Link<Memory> mem_;
  Link<Clock> clock_;
  std::deque<Queued> queue_;  // ordered by time, then by order of arrival
};

}  // namespace pc
