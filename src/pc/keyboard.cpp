/*
 * Moves host keys into the key ring in emulated memory when their time comes. press() sorts a key
 * into queue_ and schedules the clock event for the earliest one; on_due() then moves the due keys
 * to the ring, where peek() and take() read them. Head and tail are kept only in emulated memory
 * and read afresh on each use.
 */
#include "pc/keyboard.h"

namespace pc {

namespace {
constexpr FarPtr HEAD{0x001A, 0x0040};
constexpr FarPtr TAIL{0x001C, 0x0040};
constexpr uint16_t RING_START = 0x001E;  // offsets in segment 0040h
constexpr uint16_t RING_END = 0x003E;
constexpr uint16_t next_slot(uint16_t p) {
  // From 003Ch the next slot is 001Eh, as 003Ch + 2 is the ring's end.
  return p + 2 == RING_END ? RING_START : uint16_t(p + 2);
}
}  // namespace

Keyboard::Keyboard(Memory& mem, Clock& clock) : mem_(mem), clock_(clock) {
  clock_->set_handler(EventSource::KEYBOARD, [this](uint64_t due) { on_due(due); });
}

void Keyboard::reset_buffer() {
  mem_->write16({0x0080, 0x0040}, RING_START);  // ring start and end, as the BIOS keeps them
  mem_->write16({0x0082, 0x0040}, RING_END);
  mem_->write16(HEAD, RING_START);
  mem_->write16(TAIL, RING_START);
}

uint16_t Keyboard::head() const { return mem_->read16(HEAD); }
uint16_t Keyboard::tail() const { return mem_->read16(TAIL); }

void Keyboard::press(Key key, uint64_t at_ns) {
  if (at_ns < clock_->now()) at_ns = clock_->now();
  auto it = queue_.end();
  while (it != queue_.begin() && std::prev(it)->at > at_ns) --it;
  queue_.insert(it, {at_ns, key});
  // The front's time, not at_ns: the new key may stand behind an earlier one.
  clock_->schedule(EventSource::KEYBOARD, queue_.front().at);
}

void Keyboard::press_now(Key key) {
  press(key, clock_->now());
  clock_->advance(0);
}

void Keyboard::on_due(uint64_t due) {
  while (!queue_.empty() && queue_.front().at <= due) {
    buffer_put(queue_.front().key);
    queue_.pop_front();
  }
  if (!queue_.empty()) clock_->schedule(EventSource::KEYBOARD, queue_.front().at);
}

bool Keyboard::buffer_put(Key key) {
  const uint16_t t = tail();
  const uint16_t n = next_slot(t);
  // Filling the last slot would make tail equal head, which means an empty ring.
  if (n == head()) return false;  // full: the BIOS beeps and drops it
  mem_->write16({t, 0x0040}, key.word());
  mem_->write16(TAIL, n);
  return true;
}

bool Keyboard::waiting() const { return head() != tail(); }

Key Keyboard::peek() const {
  const uint16_t w = mem_->read16({head(), 0x0040});
  return {uint8_t(w >> 8), uint8_t(w)};
}

Key Keyboard::take() {
  const Key k = peek();
  if (waiting()) mem_->write16(HEAD, next_slot(head()));
  return k;
}

size_t Keyboard::buffered() const {
  const int h = head(), t = tail();
  // Adding the ring's 32 bytes keeps the sum positive after a wrap: head 003Ah and tail 0022h give
  // (-24 + 32) % 32 / 2 = 4 keys.
  return size_t(((t - h) + (RING_END - RING_START)) % (RING_END - RING_START) / 2);
}

}  // namespace pc
