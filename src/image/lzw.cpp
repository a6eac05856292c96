#include "image/lzw.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace image {
namespace {

using storage::LzwState;
using storage::MemoryBlock;
using storage::Stream;

// Where the tables lie in their blocks.
constexpr uint32_t SUB_BLOCK_BYTES = 256;
constexpr uint32_t SUFFIX_OFFSET = 1034;  // decoder block A
constexpr uint32_t PREFIX_OFFSET = 0;     // decoder block B
constexpr uint32_t STACK_OFFSET = 8200;   // decoder block B
constexpr uint32_t STACK_BYTES = 4105;
constexpr uint32_t HASH_OFFSET = 1034;  // encoder block A
constexpr uint32_t HASH_MASK = 0x1FFF;  // 8192 entries
constexpr uint32_t HASH_CLEARED_ENTRIES = 8194;
constexpr uint32_t HASH_EMPTY_KEY = 0xFFFFF;
constexpr uint16_t TABLE_ENTRIES = 4096;
constexpr unsigned CHAIN_STEPS_MAX = 4094;  // a longer prefix chain is corrupt data
constexpr uint8_t ENCODER_CODE_SIZE = 8;
static_assert(SUFFIX_OFFSET + TABLE_ENTRIES <= LZW_DECODER_BLOCK_A);
static_assert(STACK_OFFSET + STACK_BYTES == LZW_DECODER_BLOCK_B &&
              PREFIX_OFFSET + 2 * TABLE_ENTRIES <= STACK_OFFSET);
static_assert(HASH_OFFSET + 4 * HASH_CLEARED_ENTRIES <= LZW_ENCODER_BLOCK_A);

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

// The next sub-block into the buffer at the start of block A: its count
// (1..255), or 0 when it cannot be read or is the terminator while codes are
// still needed. The stream's read maps block A at the same place, so the
// views of the call stay valid.
uint8_t read_sub_block(Stream& stream, MemoryBlock& table_a, const uint8_t* sub) {
  if (!stream.read(table_a, 0, 1)) return 0;
  const uint8_t n = sub[0];
  if (n == 0 || !stream.read(table_a, 1, n)) return 0;
  return n;
}

// The decoder's blocks of one call, mapped.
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

  // At least `width` bits in the buffer, taking bytes from the sub-blocks
  // as needed; false when they run out.
  [[gnu::always_inline]] bool fill_bits(uint32_t& bits, uint32_t& bit_count, uint32_t width,
                                        const uint8_t*& in, const uint8_t*& in_end) {
    while (bit_count < width) {
      if (in == in_end) {
        const uint8_t n = read_sub_block(s_, z_.table_a, sub_);
        if (n == 0) return false;
        in = sub_ + 1;
        in_end = in + n;
      }
      bits |= uint32_t(*in++) << bit_count;
      bit_count += 8;
    }
    return true;
  }

  // The code at the bottom of the buffer, taken; every code (the end and a
  // clear too) advances the next code, which may widen the codes.
  [[gnu::always_inline]] static uint32_t take_code(uint32_t& bits, uint32_t& bit_count,
                                                   uint32_t& width, uint32_t& next,
                                                   uint32_t& limit) {
    const uint32_t c = bits & ((1u << width) - 1);
    bits >>= width;
    bit_count -= width;
    if (next < NEXT_CODE_CEILING) ++next;
    if (next > limit && width < LZW_LARGEST_WIDTH) {
      limit <<= 1;
      ++width;
    }
    return c;
  }

  // A clear code: the table empty and the codes as narrow as at the start.
  void restart(uint32_t& next, uint32_t& width, uint32_t& limit, uint32_t& last) {
    clear_table();
    next = z_.clear_code + 2u;
    width = z_.code_size + 1u;
    limit = 1u << width;
    last = LZW_EMPTY;
  }

  // The string of table code c pushed onto the stack, last byte first: its
  // first byte, or -1 for a code the table cannot give.
  [[gnu::always_inline]] static int push_string(uint8_t* stack, uint32_t& sc, const uint8_t* prefix,
                                                uint8_t* suffix, uint32_t c, uint32_t clear,
                                                uint32_t next, uint32_t last) {
    const uint32_t bottom = sc;
    uint32_t cur = c;
    const bool self_reference = load16(prefix + 2 * c) == LZW_EMPTY;
    if (self_reference) {
      // The code being defined by this very step: the previous string
      // followed by its own first byte (filled in once it is known).
      if (c != next - 2 || last == LZW_EMPTY) return -1;
      stack[sc++] = 0;
      cur = last;
    }
    uint32_t steps = 0;
    while (cur > clear && cur <= LZW_LARGEST_CODE && steps < TABLE_ENTRIES) {
      stack[sc++] = suffix[cur];
      cur = load16(prefix + 2 * cur);
      ++steps;
    }
    if (steps >= CHAIN_STEPS_MAX || cur > LZW_LARGEST_CODE) return -1;
    const uint8_t first = uint8_t(cur);
    stack[sc++] = first;
    if (self_reference) {
      stack[bottom] = first;
      suffix[c] = first;
    }
    return first;
  }

  // Produces count bytes at out; 1, or 0 with the status set. The state is
  // held in locals for the call: the byte stores into emulated memory could
  // otherwise alias it.
  uint16_t run(uint8_t* const out, const uint32_t count) {
    uint8_t* const sub = sub_;
    uint8_t* const suffix = suffix_;
    uint8_t* const prefix = prefix_;
    uint8_t* const stack = stack_;
    const uint32_t clear = z_.clear_code;
    uint32_t next = z_.next_code, width = z_.width, limit = z_.width_limit, last = z_.last_code;
    uint32_t sc = z_.stack_count, bit_count = z_.bit_count, bits = z_.bit_buffer;
    const uint8_t* in = sub + sub[1];  // the next data byte, when any is left
    const uint8_t* in_end = in + sub[0];
    uint8_t* o = out;
    uint8_t* const o_end = out + count;
    uint64_t codes = 0;
    bool ok = true;

    auto pop = [&] {
      const uint32_t n = std::min(sc, uint32_t(o_end - o));
      for (uint32_t i = 0; i < n; ++i) o[i] = stack[sc - 1 - i];
      o += n;
      sc -= n;
    };
    pop();
    while (o < o_end) {
      if (!fill_bits(bits, bit_count, width, in, in_end)) {
        ok = false;
        break;
      }
      const uint32_t c = take_code(bits, bit_count, width, next, limit);
      ++codes;

      if (c == clear + 1) {  // the end code: the data ends before the picture does
        ok = false;
        break;
      }
      if (c == clear) {
        restart(next, width, limit, last);
        continue;
      }
      uint8_t first;
      if (c < clear) {
        first = uint8_t(c);
        *o++ = first;
      } else {
        const int string_first = push_string(stack, sc, prefix, suffix, c, clear, next, last);
        if (string_first < 0) {
          ok = false;
          break;
        }
        first = uint8_t(string_first);
        pop();
      }
      if (last != LZW_EMPTY && next - 2 <= LZW_LARGEST_CODE) {
        store16(prefix + 2 * (next - 2), uint16_t(last));
        suffix[next - 2] = first;
      }
      last = c;
    }

    const uint32_t avail = uint32_t(in_end - in);
    const uint32_t produced = uint32_t(o - out);
    z_.next_code = uint16_t(next);
    z_.width = uint16_t(width);
    z_.width_limit = uint16_t(limit);
    z_.last_code = uint16_t(last);
    z_.stack_count = uint16_t(sc);
    z_.bit_count = uint16_t(bit_count);
    z_.bit_buffer = bits;
    sub[0] = uint8_t(avail);
    if (avail > 0) sub[1] = uint8_t(in - sub);
    pc::machine().cpu.spend_cycles(codes * DECODE_CYCLES_PER_CODE +
                                   produced * DECODE_CYCLES_PER_BYTE);
    if (!ok) {
      s_.status = storage::STREAM_VOLUME_ERROR;
      return 0;
    }
    return 1;
  }

 private:
  Stream& s_;
  LzwState& z_;
  uint8_t* sub_ = nullptr;
  uint8_t* suffix_ = nullptr;
  uint8_t* prefix_ = nullptr;
  uint8_t* stack_ = nullptr;
};

// The encoder's working state for one call: loaded from the stream's
// LzwState, kept in registers, saved back at the end.
struct EncoderRegs {
  uint32_t next, width, limit, prefix, bit_count, bits;
  uint32_t count;    // data bytes in the sub-block buffer (its byte 0)
  uint32_t written;  // bytes written since the start
  uint64_t codes, bytes;
};

// The sub-block buffer with its count byte, or the 0 terminator when empty.
bool write_sub_block(Stream& stream, MemoryBlock& table_a, uint8_t* sub, uint32_t count) {
  sub[0] = uint8_t(count);
  return stream.write(table_a, 0, uint16_t(count + 1)) != 0;
}

uint32_t hash_index(uint32_t key) { return (key ^ (key >> 12)) & HASH_MASK; }

// The encoder's block of one call, mapped.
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
    return true;
  }

  EncoderRegs load() const {
    return {z_.next_code,  z_.width, z_.width_limit,   z_.prefix, z_.bit_count,
            z_.bit_buffer, sub_[0],  z_.bytes_written, 0,         0};
  }

  void save(const EncoderRegs& r) {
    z_.next_code = uint16_t(r.next);
    z_.width = uint16_t(r.width);
    z_.width_limit = uint16_t(r.limit);
    z_.prefix = uint16_t(r.prefix);
    z_.bit_count = uint16_t(r.bit_count);
    z_.bit_buffer = r.bits;
    z_.bytes_written = r.written;
    sub_[0] = uint8_t(r.count);
    pc::machine().cpu.spend_cycles(r.bytes * ENCODE_CYCLES_PER_BYTE +
                                   r.codes * ENCODE_CYCLES_PER_CODE);
  }

  // Encodes count bytes; the call that completes the total closes the data.
  // The registers are copied in and out so that the byte stores into
  // emulated memory cannot alias them.
  bool encode(EncoderRegs& state, const uint8_t* in, uint32_t count) {
    EncoderRegs r = state;
    const bool ok = encode_bytes(r, in, count);
    state = r;
    return ok;
  }

  // The end of the data: the pending string, the end code, the flush.
  [[gnu::always_inline]] bool close_data(EncoderRegs& r) {
    if (r.prefix != LZW_NO_PREFIX && !emit(r, r.prefix)) return false;
    return emit(r, z_.end_code) && emit(r, LZW_FLUSH);
  }

  void hash_clear() { std::memset(hash_, 0xFF, HASH_CLEARED_ENTRIES * 4); }

  [[gnu::always_inline]] bool encode_bytes(EncoderRegs& r, const uint8_t* in, uint32_t count) {
    uint32_t i = 0;
    if (r.prefix == LZW_NO_PREFIX) r.prefix = in[i++];
    for (; i < count; ++i) {
      const uint8_t b = in[i];
      const uint32_t key = r.prefix << 8 | b;
      const uint32_t slot = hash_probe(key);
      const uint32_t entry = load32(hash_ + 4 * slot);
      if (entry >> 12 != HASH_EMPTY_KEY) {
        r.prefix = entry & 0xFFF;
        continue;
      }
      if (!emit(r, r.prefix)) return false;
      r.prefix = b;
      if (r.next >= LZW_LARGEST_CODE) {
        if (!emit(r, z_.clear_code)) return false;
        restart(r);
      } else {
        // The probe that missed ended at the first empty entry: the very one
        // an insert probing the same sequence would fill.
        store32(hash_ + 4 * slot, key << 12 | (r.next & 0xFFFu));
        ++r.next;
      }
    }
    r.bytes += count;
    z_.remaining -= count;
    if (z_.remaining == 0 && !close_data(r)) return false;
    return true;
  }

  [[gnu::always_inline]] bool emit(EncoderRegs& r, uint32_t code) {
    ++r.codes;
    if (code == LZW_FLUSH) {
      for (; r.bit_count > 0; r.bit_count = r.bit_count > 8 ? r.bit_count - 8 : 0) {
        if (!put_byte(r, uint8_t(r.bits))) return false;
        r.bits >>= 8;
      }
      // The partial sub-block (never an empty one), then the 0 count.
      if (r.count > 0) {
        if (!write_sub_block(s_, z_.table_a, sub_, r.count)) return false;
        r.written += r.count + 1;
        r.count = 0;
      }
      if (!write_sub_block(s_, z_.table_a, sub_, 0)) return false;
      r.written += 1;
    } else {
      r.bits |= code << r.bit_count;
      r.bit_count += r.width;
      while (r.bit_count >= 8) {
        if (!put_byte(r, uint8_t(r.bits))) return false;
        r.bits >>= 8;
        r.bit_count -= 8;
      }
    }
    // Widened after the write: the code emitted as next code reaches 2^w
    // still has w bits, as the decoder expects.
    if (r.next >= r.limit && code <= LZW_LARGEST_CODE) {
      ++r.width;
      r.limit = 1u << r.width;
    }
    return true;
  }

  [[gnu::always_inline]] void restart(EncoderRegs& r) {
    r.next = z_.end_code + 1u;
    r.width = z_.code_size + 1u;
    r.limit = 1u << r.width;
    hash_clear();
  }

 private:
  [[gnu::always_inline]] bool put_byte(EncoderRegs& r, uint8_t value) {
    if (r.count == 255) {
      if (!write_sub_block(s_, z_.table_a, sub_, r.count)) return false;
      r.written += SUB_BLOCK_BYTES;
      r.count = 0;
    }
    sub_[++r.count] = value;
    return true;
  }

  // Probes from the key's index, stepping by 1, to the entry that holds the
  // string `key` or to the first empty one, which ends the search. At most
  // 3837 of the 8192 entries are in use between two clears, so every probe
  // ends.
  uint32_t hash_probe(uint32_t key) const {
    for (uint32_t i = hash_index(key);; i = (i + 1) & HASH_MASK) {
      const uint32_t entry_key = load32(hash_ + 4 * i) >> 12;
      if (entry_key == HASH_EMPTY_KEY || entry_key == key) return i;
    }
  }

  Stream& s_;
  LzwState& z_;
  uint8_t* sub_ = nullptr;
  uint8_t* hash_ = nullptr;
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
  EncoderRegs r = encoder.load();
  bool ok = encoder.emit(r, z.clear_code);
  encoder.hash_clear();
  // An empty data stream is complete at once: it would otherwise never be closed.
  if (ok && total == 0) ok = encoder.close_data(r);
  encoder.save(r);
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
  EncoderRegs r = encoder.load();
  const bool ok = encoder.encode(r, in, count);
  encoder.save(r);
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
