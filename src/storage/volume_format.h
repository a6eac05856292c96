// The volume file: a small hierarchical file system inside one DOS file.
//
//   0      VolumeHeader (21 bytes): "K-Wren Volume.\0", version 100, root at 21
//   21     the root DirBlock: 250 DirEntry records of 18 bytes (4500 bytes)
//   ...    further directory blocks and chunks, in the order they were appended
//
// A file is a chain of chunks: a 10-byte ChunkHeader (marker AA 55, data
// length, position of the next header or 0) followed by its data. Every
// directory block but the root's holds the parent link ".." in entry 0.
// All integers little-endian; position 0 never designates a block or chunk.
#pragma once

#include <cstdint>

namespace storage {

inline constexpr char VOLUME_SIGNATURE[15] = "K-Wren Volume.";  // with its zero byte
inline constexpr uint16_t VOLUME_VERSION = 100;
inline constexpr uint32_t VOLUME_ROOT_POS = 21;
inline constexpr uint16_t CHUNK_MARKER = 0x55AA;
inline constexpr int DIR_ENTRIES = 250;
inline constexpr int NAME_MAX_CHARS = 12;
inline constexpr char FREE_ENTRY_NAME[] = "            ";  // 12 spaces
inline constexpr char PARENT_LINK_NAME[] = "..      ";     // ".." and six spaces

enum EntryType : uint8_t {
  ENTRY_FREE = 0,
  ENTRY_DIRECTORY = 1,
  ENTRY_FILE = 2,
};

#pragma pack(push, 1)
struct VolumeHeader {
  char signature[15];
  uint16_t version;
  uint32_t root_pos;
};

struct DirEntry {
  uint8_t type;
  char name[13];      // up to 12 characters and a zero byte
  uint32_t position;  // directory: its block; file: its first chunk; free: 0
};

struct DirBlock {
  DirEntry entries[DIR_ENTRIES];
};

struct ChunkHeader {
  uint16_t marker;
  uint32_t length;  // data bytes in this chunk
  uint32_t next;    // position of the next header; 0 for the last chunk
};
#pragma pack(pop)

static_assert(sizeof(VolumeHeader) == 21);
static_assert(sizeof(DirEntry) == 18);
static_assert(sizeof(DirBlock) == 4500);
static_assert(sizeof(ChunkHeader) == 10);

inline constexpr uint32_t VOLUME_EMPTY_SIZE = sizeof(VolumeHeader) + sizeof(DirBlock);  // 4521

// The letters, digits and . _ # ! $ & that names are made of.
constexpr bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '#' || c == '!' || c == '$' || c == '&';
}

}  // namespace storage
