/*
 * Decides whether a file is a PNG that can be decoded in full, without keeping any decoded pixels.
 * The file is read whole, its signature compared, its chunks walked for structure, checksums and
 * header, and the gathered image data inflated to see that it yields enough bytes. Each stage
 * returns an empty string for success or a phrase saying what is wrong, and the first such phrase
 * ends the check. The order matters: raw_size relies on a header that header_problem has accepted.
 */
#include "art/png_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace art {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t big_endian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
};

// Bits a pixel takes, or 0 for a colour type and depth that PNG does not have.
int bits_per_pixel(const Header& h) {
  const auto depth_in = [&](std::initializer_list<int> depths) {
    for (int d : depths)
      if (d == h.depth) return true;
    return false;
  };
  switch (h.colour) {
    case 0: return depth_in({1, 2, 4, 8, 16}) ? h.depth : 0;
    case 2: return depth_in({8, 16}) ? 3 * h.depth : 0;
    case 3: return depth_in({1, 2, 4, 8}) ? h.depth : 0;
    case 4: return depth_in({8, 16}) ? 2 * h.depth : 0;
    case 6: return depth_in({8, 16}) ? 4 * h.depth : 0;
    default: return 0;
  }
}

// The bytes the image data inflates to: each row of each pass with its filter byte.
uint64_t raw_size(const Header& h) {
  // Rows are padded to whole bytes: 10 pixels of 1 bit need 2 bytes, plus 1 filter byte, so 3 a
  // row. A pass without columns has no rows either, hence no filter bytes.
  const auto rows = [&](uint64_t width, uint64_t height) {
    return width == 0 ? 0 : height * (1 + (width * uint64_t(bits_per_pixel(h)) + 7) / 8);
  };
  if (h.interlace == 0) return rows(h.width, h.height);
  // Adam7: the seven passes' first column and row, and their steps.
  constexpr int X0[] = {0, 4, 0, 2, 0, 1, 0}, DX[] = {8, 8, 4, 4, 2, 2, 1};
  constexpr int Y0[] = {0, 0, 4, 0, 2, 0, 1}, DY[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    // Counts the columns a pass hits, rounding up: for width 5, the second pass starts at 4 with
    // step 8 and gets (5 - 4 + 7) / 8 = 1. The comparison comes first because the unsigned
    // subtraction would wrap for a narrower picture.
    const uint64_t w = h.width > uint32_t(X0[p]) ? (h.width - X0[p] + DX[p] - 1) / DX[p] : 0;
    const uint64_t ht = h.height > uint32_t(Y0[p]) ? (h.height - Y0[p] + DY[p] - 1) / DY[p] : 0;
    total += rows(w, ht);
  }
  return total;
}

std::string header_problem(const Header& h) {
  if (h.width == 0 || h.height == 0) return "has a width or height of 0";
  // The limit on the sides also bounds how much data_problem will inflate.
  if (h.width > uint32_t(PNG_MAX_SIDE) || h.height > uint32_t(PNG_MAX_SIDE))
    return "is " + std::to_string(h.width) + " x " + std::to_string(h.height) +
           " pixels; pictures of up to " + std::to_string(PNG_MAX_SIDE) +
           " pixels a side are taken";
  if (bits_per_pixel(h) == 0) return "has a colour type and bit depth that PNG does not have";
  if (h.interlace > 1) return "has an unknown interlace method";
  return "";
}

// Inflates the image data, keeping nothing, up to `wanted` bytes.
std::string data_problem(const Bytes& compressed, uint64_t wanted) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "cannot be inflated (out of memory)";
  uint8_t sink[1 << 15];
  z.next_in = const_cast<Bytes::value_type*>(compressed.data());
  z.avail_in = uInt(compressed.size());
  uint64_t got = 0;
  int status = Z_OK;
  // The same sink is overwritten on each turn and only the count is kept. The loop ends once
  // enough bytes have come out, so surplus data is no error.
  while (got < wanted && status == Z_OK) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    status = inflate(&z, Z_NO_FLUSH);
    got += sizeof sink - z.avail_out;
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends here
  }
  inflateEnd(&z);
  // Z_BUF_ERROR is left out on purpose of this list: it means the input ran out, which the count
  // below reports as an early end.
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR)
    return "its compressed image data is damaged";
  if (got < wanted) return "its image data ends before the picture does";
  return "";
}

// Walks the chunks after the signature; the image data is gathered in `idat`.
std::string chunk_problem(const Bytes& file, Header& h, Bytes& idat) {
  bool palette = false, end = false;
  for (size_t at = sizeof SIGNATURE; !end;) {
    // The 12 bytes are a chunk's length, type and CRC, 4 each. `at` never passes the end of the
    // file, so the subtraction cannot wrap.
    if (file.size() - at < 12) return "is cut short";
    const uint32_t length = big_endian(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    // Comparing with what is left, instead of adding length to `at`, keeps a huge length from
    // overflowing; data and CRC are then within the file.
    if (length > file.size() - at - 12) return "is cut short in chunk " + type;
    const uint8_t* data = &file[at + 8];
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the length + 4.
    if (crc32(crc32(0, nullptr, 0), &file[at + 4], length + 4) != big_endian(data + length))
      return "chunk " + type + " has a bad CRC (a damaged file)";
    if (at == sizeof SIGNATURE && (type != "IHDR" || length != 13))
      return "does not begin with its header";
    if (type == "IHDR") {
      h = {big_endian(data), big_endian(data + 4), data[8], data[9], data[12]};
      // A bad header is reported at once, before any image data is gathered.
      if (std::string why = header_problem(h); !why.empty()) return why;
    }
    palette = palette || type == "PLTE";
    if (type == "IDAT" && h.colour == 3 && !palette) return "has image data before its palette";
    // The IDAT chunks form one zlib stream that may be split at any byte, so they are joined
    // before inflating.
    if (type == "IDAT") idat.insert(idat.end(), data, data + length);
    // Only IEND ends the walk: a file without it runs out of bytes and is reported as cut short,
    // while bytes after it are not looked at.
    end = type == "IEND";
    at += 12 + size_t(length);
  }
  return idat.empty() ? "has no image data" : "";
}

// The whole file, or "" and why it cannot be read.
std::string read_file(const std::filesystem::path& path, Bytes& file) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? "no such file"
                           : std::string("cannot be read: ") + std::strerror(errno);
  uint8_t piece[1 << 16];
  ssize_t got = 0;
  // A read interrupted by a signal is tried again; 0 bytes is the end of the file.
  while ((got = ::read(fd, piece, sizeof piece)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) file.insert(file.end(), piece, piece + got);
  // Saved here because close may change errno.
  const int error = errno;
  ::close(fd);
  return got < 0 ? std::string("cannot be read: ") + std::strerror(error) : "";
}

}  // namespace

std::string png_problem(const std::filesystem::path& path) {
  Bytes file;
  if (std::string why = read_file(path, file); !why.empty()) return why;
  if (file.size() < sizeof SIGNATURE || std::memcmp(file.data(), SIGNATURE, sizeof SIGNATURE) != 0)
    return "not a PNG picture";
  Header h;
  Bytes idat;
  if (std::string why = chunk_problem(file, h, idat); !why.empty()) return why;
  return data_problem(idat, raw_size(h));
}

}  // namespace art
