#include "image/lzw.h"

#include <cstring>

#include "pc/machine.h"

namespace image {
namespace {

using storage::LzwState;
using storage::MemoryBlock;
using storage::Stream;

// Where the tables lie in their blocks.
constexpr uint32_t SUB_BLOCK_BYTES = 256;
constexpr uint32_t SUFFIX_OFFSET = 1034;   // decoder block A
constexpr uint32_t PREFIX_OFFSET = 0;      // decoder block B
constexpr uint32_t STACK_OFFSET = 8200;    // decoder block B
constexpr uint32_t STACK_BYTES = 4105;
constexpr uint32_t HASH_OFFSET = 1034;     // encoder block A
constexpr uint32_t HASH_MASK = 0x1FFF;     // 8192 entries
constexpr uint32_t HASH_CLEARED_ENTRIES = 8194;
constexpr uint32_t HASH_EMPTY_KEY = 0xFFFFF;
constexpr uint16_t TABLE_ENTRIES = 4096;
constexpr unsigned CHAIN_STEPS_MAX = 4094;  // a longer prefix chain is corrupt data
constexpr uint8_t ENCODER_CODE_SIZE = 8;

// The decoder's next code stops here: a table that stays full (a clear that
// never comes) defines nothing more, and the 16-bit counter never wraps
// round to redefine entries.
constexpr uint16_t NEXT_CODE_CEILING = LZW_LARGEST_CODE + 3;

// Estimated 486 cycles of the coder's inner loops.
constexpr uint64_t DECODE_CYCLES_PER_CODE = 32;  // bit extraction, table lookup, entry store
constexpr uint64_t DECODE_CYCLES_PER_BYTE = 7;   // push suffix, pop to the destination
constexpr uint64_t ENCODE_CYCLES_PER_BYTE = 24;  // hash and probe
constexpr uint64_t ENCODE_CYCLES_PER_CODE = 30;  // emit, insert

bool is_expanded(const MemoryBlock& block) { return block.ems_handle != 0; }

// The bytes at `offset` of a block, mapped, as one host view of n bytes.
uint8_t* map_view(MemoryBlock& block, uint32_t offset, uint32_t n) {
  if (!storage::block_map(block, offset)) return nullptr;
  auto view = pc::machine().mem.span(block.window, n);
  return view.empty() ? nullptr : view.data();
}

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The code-size byte passes through one byte of the program's data.
struct CoderScratch {
  pc::FarPtr byte;
};

MemoryBlock scratch_byte() {
  auto& scratch = pc::machine().program_state<CoderScratch>();
  if (scratch.byte.is_null()) scratch.byte = pc::machine().static_data(2);
  return storage::conventional_block(scratch.byte, 1);
}

void free_tables(LzwState& z) {
  storage::block_free(z.table_a);
  storage::block_free(z.table_b);
  z.active = 0;
}

// The decoder's blocks of one call, mapped, and its state held in locals.
class Decoder {
 public:
  explicit Decoder(Stream& stream) : s_(stream), z_(stream.lzw) {}

  bool map_tables() {
    uint8_t* a = map_view(z_.table_a, 0, LZW_DECODER_BLOCK_A);
    uint8_t* b = map_view(z_.table_b, 0, LZW_DECODER_BLOCK_B);
    if (!a || !b) return false;
    z_.sub_block = z_.table_a.window;
    z_.suffix_table = z_.table_a.window.plus(SUFFIX_OFFSET);
    z_.prefix_table = z_.table_b.window.plus(PREFIX_OFFSET);
    z_.stack = z_.table_b.window.plus(STACK_OFFSET);
    sub_ = a;
    suffix_ = a + SUFFIX_OFFSET;
    prefix_ = b + PREFIX_OFFSET;
    stack_ = b + STACK_OFFSET;
    return true;
  }

  void clear_table() {
    for (uint32_t i = 0; i < TABLE_ENTRIES; ++i) store16(prefix_ + 2 * i, LZW_EMPTY);
  }

  // Produces count bytes at out; 1, or 0 with the status set.
  uint16_t run(uint8_t* out, uint16_t count) {
    load_state();
    uint32_t produced = 0;
    while (stack_count_ > 0 && produced < count) out[produced++] = stack_[--stack_count_];
    while (produced < count) {
      uint16_t c;
      if (!read_code(c)) return fail(produced);
      ++codes_;
      if (c == end_) return fail(produced);  // the data ends before the picture does
      if (c == clear_) {
        clear_table();
        next_ = end_ + 1;
        width_ = z_.code_size + 1;
        limit_ = uint16_t(1u << width_);
        last_ = LZW_EMPTY;
        continue;
      }
      uint8_t first;
      if (c < clear_) {
        first = uint8_t(c);
        out[produced++] = first;
      } else {
        const uint16_t defining = uint16_t(next_ - 2);
        const uint32_t bottom = stack_count_;
        uint16_t cur = c;
        const bool self_reference = prefix_at(c) == LZW_EMPTY;
        if (self_reference) {
          // The code being defined by this very step: the previous string
          // followed by its own first byte (filled in once it is known).
          if (c != defining || last_ == LZW_EMPTY) return fail(produced);
          stack_[stack_count_++] = 0;
          cur = last_;
        }
        unsigned steps = 0;
        while (cur > clear_ && cur <= LZW_LARGEST_CODE && steps < TABLE_ENTRIES) {
          stack_[stack_count_++] = suffix_[cur];
          cur = prefix_at(cur);
          ++steps;
        }
        if (steps >= CHAIN_STEPS_MAX || cur > LZW_LARGEST_CODE) return fail(produced);
        first = uint8_t(cur);
        stack_[stack_count_++] = first;
        if (self_reference) {
          stack_[bottom] = first;
          suffix_[c] = first;
        }
        while (stack_count_ > 0 && produced < count) out[produced++] = stack_[--stack_count_];
      }
      if (last_ != LZW_EMPTY && next_ - 2 <= LZW_LARGEST_CODE) {
        store16(prefix_ + 2 * uint32_t(next_ - 2), last_);
        suffix_[next_ - 2] = first;
      }
      last_ = c;
    }
    save_state(produced);
    return 1;
  }

 private:
  uint16_t prefix_at(uint16_t code) const { return load16(prefix_ + 2 * uint32_t(code)); }

  void load_state() {
    clear_ = z_.clear_code;
    end_ = z_.end_code;
    next_ = z_.next_code;
    width_ = z_.width;
    limit_ = z_.width_limit;
    last_ = z_.last_code;
    stack_count_ = z_.stack_count;
    bit_count_ = z_.bit_count;
    bits_ = z_.bit_buffer;
    avail_ = sub_[0];
    pos_ = sub_[1];
  }

  void save_state(uint32_t produced) {
    z_.next_code = next_;
    z_.width = width_;
    z_.width_limit = limit_;
    z_.last_code = last_;
    z_.stack_count = uint16_t(stack_count_);
    z_.bit_count = bit_count_;
    z_.bit_buffer = bits_;
    sub_[0] = avail_;
    if (avail_ > 0) sub_[1] = pos_;
    pc::machine().cpu.spend_cycles(codes_ * DECODE_CYCLES_PER_CODE + produced * DECODE_CYCLES_PER_BYTE);
  }

  uint16_t fail(uint32_t produced) {
    save_state(produced);
    s_.status = storage::STREAM_VOLUME_ERROR;
    return 0;
  }

  // The next data byte, reading the next sub-block when this one is used up.
  // The buffer is in block A, which the stream's read maps at the same
  // place: the views of this call stay valid.
  bool read_byte(uint8_t& b) {
    if (avail_ > 0) {
      b = sub_[pos_++];
      --avail_;
      return true;
    }
    if (!s_.read(z_.table_a, 0, 1)) return false;
    const uint8_t n = sub_[0];
    if (n == 0) return false;  // the terminator while codes are still needed
    if (!s_.read(z_.table_a, 1, n)) return false;
    b = sub_[1];
    pos_ = 2;
    avail_ = uint8_t(n - 1);
    return true;
  }

  bool read_code(uint16_t& code) {
    while (bit_count_ < width_) {
      uint8_t b;
      if (!read_byte(b)) return false;
      bits_ |= uint32_t(b) << bit_count_;
      bit_count_ += 8;
    }
    code = uint16_t(bits_ & ((1u << width_) - 1));
    bits_ >>= width_;
    bit_count_ -= width_;
    if (next_ < NEXT_CODE_CEILING) ++next_;
    if (next_ > limit_ && width_ < LZW_LARGEST_WIDTH) {
      limit_ = uint16_t(limit_ << 1);
      ++width_;
    }
    return true;
  }

  Stream& s_;
  LzwState& z_;
  uint8_t* sub_ = nullptr;
  uint8_t* suffix_ = nullptr;
  uint8_t* prefix_ = nullptr;
  uint8_t* stack_ = nullptr;
  uint16_t clear_ = 0, end_ = 0, next_ = 0, width_ = 0, limit_ = 0, last_ = 0;
  uint32_t stack_count_ = 0;
  uint16_t bit_count_ = 0;
  uint32_t bits_ = 0;
  uint8_t avail_ = 0, pos_ = 0;
  uint64_t codes_ = 0;
};

// The encoder's block of one call, mapped, and its state held in locals.
class Encoder {
 public:
  explicit Encoder(Stream& stream) : s_(stream), z_(stream.lzw) {}

  bool map_table() {
    uint8_t* a = map_view(z_.table_a, 0, LZW_ENCODER_BLOCK_A);
    if (!a) return false;
    z_.sub_block = z_.table_a.window;
    z_.hash_table = z_.table_a.window.plus(HASH_OFFSET);
    sub_ = a;
    hash_ = a + HASH_OFFSET;
    load_state();
    return true;
  }

  void hash_clear() { std::memset(hash_, 0xFF, HASH_CLEARED_ENTRIES * 4); }

  // Encodes count bytes; the call that completes the total closes the data.
  bool encode(const uint8_t* in, uint32_t count) {
    uint32_t i = 0;
    if (prefix_ == LZW_NO_PREFIX) prefix_ = in[i++];
    for (; i < count; ++i) {
      const uint8_t b = in[i];
      const uint32_t key = uint32_t(prefix_) << 8 | b;
      const uint16_t found = hash_find(key);
      if (found != LZW_EMPTY) {
        prefix_ = found;
        continue;
      }
      if (!emit(prefix_)) return false;
      prefix_ = b;
      if (next_ >= LZW_LARGEST_CODE) {
        if (!emit(z_.clear_code)) return false;
        restart();
      } else {
        hash_insert(key, next_);
        ++next_;
      }
    }
    bytes_ += count;
    z_.remaining -= count;
    if (z_.remaining == 0 && !close_data(prefix_)) return false;
    return true;
  }

  // The end of the data: the pending string, the end code, the flush.
  bool close_data(uint16_t pending) {
    if (pending != LZW_NO_PREFIX && !emit(pending)) return false;
    return emit(z_.end_code) && emit(LZW_FLUSH);
  }

  bool emit(uint16_t code) {
    ++codes_;
    if (code == LZW_FLUSH) {
      while (bit_count_ > 0) {
        if (!put_byte(uint8_t(bits_))) return false;
        bits_ >>= 8;
        bit_count_ = bit_count_ > 8 ? uint16_t(bit_count_ - 8) : 0;
      }
      if (!flush_sub_block()) return false;
    } else {
      bits_ |= uint32_t(code) << bit_count_;
      bit_count_ += width_;
      while (bit_count_ >= 8) {
        if (!put_byte(uint8_t(bits_))) return false;
        bits_ >>= 8;
        bit_count_ -= 8;
      }
    }
    // Widened after the write: the code emitted as next code reaches 2^w
    // still has w bits, as the decoder expects.
    if (next_ >= limit_ && code <= LZW_LARGEST_CODE) {
      ++width_;
      limit_ = uint16_t(1u << width_);
    }
    return true;
  }

  void restart() {
    next_ = uint16_t(z_.end_code + 1);
    width_ = uint16_t(z_.code_size + 1);
    limit_ = uint16_t(1u << width_);
    hash_clear();
  }

  void save_state() {
    z_.next_code = next_;
    z_.width = width_;
    z_.width_limit = limit_;
    z_.prefix = prefix_;
    z_.bit_count = bit_count_;
    z_.bit_buffer = bits_;
    z_.bytes_written = written_;
    pc::machine().cpu.spend_cycles(bytes_ * ENCODE_CYCLES_PER_BYTE + codes_ * ENCODE_CYCLES_PER_CODE);
    bytes_ = codes_ = 0;
  }

 private:
  void load_state() {
    next_ = z_.next_code;
    width_ = z_.width;
    limit_ = z_.width_limit;
    prefix_ = z_.prefix;
    bit_count_ = z_.bit_count;
    bits_ = z_.bit_buffer;
    written_ = z_.bytes_written;
  }

  static uint32_t hash_index(uint32_t key) { return (key ^ (key >> 12)) & HASH_MASK; }

  // The code of the string `key`, or LZW_EMPTY.
  uint16_t hash_find(uint32_t key) const {
    for (uint32_t i = hash_index(key), probes = 0; probes <= HASH_MASK; i = (i + 1) & HASH_MASK, ++probes) {
      const uint32_t entry = load32(hash_ + 4 * i);
      const uint32_t entry_key = entry >> 12;
      if (entry_key == HASH_EMPTY_KEY) break;
      if (entry_key == key) return uint16_t(entry & 0xFFF);
    }
    return LZW_EMPTY;
  }

  void hash_insert(uint32_t key, uint16_t code) {
    uint32_t i = hash_index(key);
    for (uint32_t probes = 0; probes <= HASH_MASK; i = (i + 1) & HASH_MASK, ++probes) {
      if (load32(hash_ + 4 * i) >> 12 == HASH_EMPTY_KEY) break;
    }
    store32(hash_ + 4 * i, key << 12 | (code & 0xFFFu));
  }

  bool put_byte(uint8_t value) {
    if (sub_[0] == 255) {
      if (!s_.write(z_.table_a, 0, SUB_BLOCK_BYTES)) return false;
      written_ += SUB_BLOCK_BYTES;
      sub_[0] = 0;
    }
    ++sub_[0];
    sub_[sub_[0]] = value;
    return true;
  }

  // The partial sub-block, then the 0 count that ends the data.
  bool flush_sub_block() {
    const uint16_t n = sub_[0];
    if (n > 0) {
      if (!s_.write(z_.table_a, 0, uint16_t(n + 1))) return false;
      written_ += n + 1;
      sub_[0] = 0;
    }
    if (!s_.write(z_.table_a, 0, 1)) return false;
    written_ += 1;
    return true;
  }

  Stream& s_;
  LzwState& z_;
  uint8_t* sub_ = nullptr;
  uint8_t* hash_ = nullptr;
  uint16_t next_ = 0, width_ = 0, limit_ = 0, prefix_ = 0, bit_count_ = 0;
  uint32_t bits_ = 0;
  uint32_t written_ = 0;
  uint64_t bytes_ = 0, codes_ = 0;
};

}  // namespace

uint16_t lzw_decode_start(Stream& stream) {
  LzwState& z = stream.lzw;
  if (z.active) return 0;
  MemoryBlock byte = scratch_byte();
  if (!stream.read(byte, 0, 1)) return 0;
  const uint8_t n = pc::machine().mem.read8(byte.base);
  if (n > LZW_LARGEST_CODE_SIZE) {  // its codes would not fit the table
    stream.status = storage::STREAM_VOLUME_ERROR;
    return 0;
  }
  if (!storage::block_alloc(z.table_a, LZW_DECODER_BLOCK_A, storage::MEM_PREFER_CONVENTIONAL)) {
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  if (!storage::block_alloc(z.table_b, LZW_DECODER_BLOCK_B, storage::MEM_PREFER_CONVENTIONAL) ||
      (is_expanded(z.table_a) && is_expanded(z.table_b))) {
    // Both tables must be reachable at once; the page frame holds one of them.
    free_tables(z);
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  Decoder decoder(stream);
  if (!decoder.map_tables()) {
    free_tables(z);
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  decoder.clear_table();
  pc::machine().mem.write8(z.sub_block, 0);
  z.code_size = n;
  z.clear_code = uint16_t(1u << n);
  z.end_code = uint16_t(z.clear_code + 1);
  z.next_code = uint16_t(z.clear_code + 2);
  z.width = uint16_t(n + 1);
  z.width_limit = uint16_t(1u << z.width);
  z.stack_count = 0;
  z.last_code = LZW_EMPTY;
  z.prefix = LZW_EMPTY;
  z.bit_count = 0;
  z.bit_buffer = 0;
  z.active = 1;
  return 1;
}

uint16_t lzw_decode(Stream& stream, MemoryBlock& destination, uint32_t offset, uint16_t count) {
  LzwState& z = stream.lzw;
  if (!z.active) return 0;
  if (count > LZW_MAX_COUNT || uint64_t(offset) + count > destination.size ||
      (is_expanded(destination) && (is_expanded(z.table_a) || is_expanded(z.table_b)))) {
    stream.status = storage::STREAM_BAD_ARGUMENT;
    return 0;
  }
  Decoder decoder(stream);
  if (!decoder.map_tables()) {
    stream.status = storage::STREAM_VOLUME_ERROR;
    return 0;
  }
  if (count == 0) return 1;
  uint8_t* out = map_view(destination, offset, count);
  if (!out) {
    stream.status = storage::STREAM_BAD_ARGUMENT;
    return 0;
  }
  return decoder.run(out, count);
}

void lzw_decode_end(Stream& stream) {
  if (stream.lzw.active) free_tables(stream.lzw);
}

uint16_t lzw_encode_start(Stream& stream, uint32_t total) {
  LzwState& z = stream.lzw;
  if (z.active) return 0;  // one data stream at a time
  if (!storage::block_alloc(z.table_a, LZW_ENCODER_BLOCK_A, storage::MEM_PREFER_CONVENTIONAL)) {
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  uint8_t* a = map_view(z.table_a, 0, LZW_ENCODER_BLOCK_A);
  if (!a) {
    storage::block_free(z.table_a);
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  a[0] = ENCODER_CODE_SIZE;
  if (!stream.write(z.table_a, 0, 1)) {
    storage::block_free(z.table_a);
    return 0;
  }
  a[0] = 0;  // the sub-block buffer is empty
  z.code_size = ENCODER_CODE_SIZE;
  z.clear_code = 1u << ENCODER_CODE_SIZE;
  z.end_code = uint16_t(z.clear_code + 1);
  z.next_code = uint16_t(z.clear_code + 2);
  z.width = ENCODER_CODE_SIZE + 1;
  z.width_limit = uint16_t(1u << z.width);
  z.prefix = LZW_NO_PREFIX;
  z.bit_count = 0;
  z.bit_buffer = 0;
  z.remaining = total;
  z.bytes_written = 0;
  Encoder encoder(stream);
  encoder.map_table();
  bool ok = encoder.emit(z.clear_code);
  encoder.hash_clear();
  // An empty data stream is complete at once: it would otherwise never be closed.
  if (ok && total == 0) ok = encoder.close_data(LZW_NO_PREFIX);
  encoder.save_state();
  if (!ok) {
    storage::block_free(z.table_a);
    return 0;
  }
  z.active = 1;
  return 1;
}

uint16_t lzw_encode(Stream& stream, MemoryBlock& source, uint32_t offset, uint16_t count) {
  LzwState& z = stream.lzw;
  if (!z.active) return 0;
  // More bytes than announced would run the total past zero and leave the data unclosed.
  if (count > LZW_MAX_COUNT || count > z.remaining || uint64_t(offset) + count > source.size ||
      (is_expanded(source) && is_expanded(z.table_a))) {
    stream.status = storage::STREAM_BAD_ARGUMENT;
    return 0;
  }
  if (count == 0) return 1;
  Encoder encoder(stream);
  if (!encoder.map_table()) {
    stream.status = storage::STREAM_NO_MEMORY;
    return 0;
  }
  const uint8_t* in = map_view(source, offset, count);
  if (!in) {
    stream.status = storage::STREAM_BAD_ARGUMENT;
    return 0;
  }
  const bool ok = encoder.encode(in, count);
  encoder.save_state();
  return ok ? 1 : 0;
}

uint32_t lzw_encode_end(Stream& stream) {
  LzwState& z = stream.lzw;
  if (!z.active) return 0;
  storage::block_free(z.table_a);
  z.active = 0;
  return z.bytes_written;
}

}  // namespace image
