// The volume library: up to three mounted volume files, one of them current,
// and the resolution of paths inside the current volume.
//
// Paths use the backslash; a leading one starts at the root, otherwise the
// walk starts in the current directory. Names are 1 to 12 name characters,
// stored as given and compared without regard to case. Resolution always
// restores the current directory. Results are stream statuses (stream.h).
//
// The records (three slots and the current one, each with its directory
// block) are the program's static data in emulated memory, so that DOS reads
// and writes them in place.
//
// Hardened against damaged volumes: a chain or directory position of 0 or
// past the end of the volume file is a volume error and is never followed;
// a name longer than 12 characters is refused, never cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"
#include "storage/volume_format.h"

namespace storage {

inline constexpr int VOLUME_SLOTS = 3;
inline constexpr int VOLUME_PATH_MAX = 254;
inline constexpr char NO_VOLUME_PATH[] = "File System.";

#pragma pack(push, 1)
struct VolumeState {
  char path[VOLUME_PATH_MAX + 1];  // empty in a free slot
  int16_t handle;                  // -1: free slot / none current
  DirBlock block;                  // the current directory's block
  uint32_t root_pos;
  uint32_t cwd_pos;
};
#pragma pack(pop)

// The result of a resolution: a StreamStatus and, with STREAM_OK, the
// position of the file's first chunk.
struct VolumeLookup {
  uint16_t status;
  uint32_t position;
};

// The volume's DOS handle, or 0. The file is opened for reading and writing,
// or for reading only when writing is refused; a write through a read-only
// handle fails with the DOS access error.
[[nodiscard]] int16_t volume_mount(std::string_view path);
[[nodiscard]] int16_t volume_mount_read_only(std::string_view path);  // never opened for writing
uint16_t volume_unmount(int16_t handle);
[[nodiscard]] uint16_t volume_select(int16_t handle);  // -1: none
int16_t volume_current();                              // -1 when none
[[nodiscard]] VolumeLookup volume_open_file(std::string_view path);
[[nodiscard]] VolumeLookup volume_create_file(std::string_view path);
[[nodiscard]] uint32_t volume_append_chunk(int16_t handle);  // the new chunk's position, or 0

// The current record (its handle is -1 when none is current) and the slots,
// and their far addresses.
VolumeState& volume_state();
VolumeState& volume_slot(int index);
pc::FarPtr volume_block_address();  // the current record's directory block
int volume_mounted_count();
int volume_free_slot();  // -1 when none is free
pc::FarPtr volume_slot_block_address(int slot);
// Fills a free slot with an open volume file whose root block the slot
// already holds, makes it current and counts it: how mount and create end.
[[nodiscard]] int16_t volume_attach(int slot, std::string_view path, int16_t handle,
                                    uint32_t root_pos);

// The internal operations that maintenance shares.
[[nodiscard]] uint16_t dir_read(uint32_t position, pc::FarPtr block);  // position 0 is refused
[[nodiscard]] uint16_t dir_write_current();
int dir_find(uint8_t type, std::string_view name);  // index in the current block, or -1
int dir_find_free();
// The name characters of `path` from `start` up to the first other one.
std::string_view name_component(std::string_view path, size_t start);
// A name that can be stored in an entry: 1 to 12 name characters, not "." or "..".
bool is_valid_name(std::string_view name);
// Sets the entry's name field: the name, its zero byte, the rest as it was.
void entry_set_name(DirEntry& entry, std::string_view name);
std::string entry_name(const DirEntry& entry);
bool entry_is_parent_link(const DirEntry& entry);
// Fills a block with 250 free entries.
void dir_block_clear(DirBlock& block);

// Walks every component of `path` but the last, making each directory current
// in turn (a leading backslash starts at the root); `last` is what remains.
// With parent_links, ".." enters the parent. A StreamStatus. The caller
// restores the current directory with volume_restore_directory.
[[nodiscard]] uint16_t volume_walk(std::string_view path, std::string_view& last,
                                   bool parent_links);
// Makes the directory of `index` in the current block current (STREAM_OK or
// STREAM_VOLUME_ERROR).
[[nodiscard]] uint16_t volume_enter(int index);
uint16_t volume_restore_directory(uint32_t position);  // 1 or 0

// Positioned transfers on a volume file's DOS handle: 1 when all bytes moved.
[[nodiscard]] uint16_t volume_read_at(int16_t handle, uint32_t position, pc::FarPtr buffer,
                                      uint16_t count);
[[nodiscard]] uint16_t volume_write_at(int16_t handle, uint32_t position, pc::FarPtr buffer,
                                       uint16_t count);
// The length of a volume file (DOS seek to the end), 0 when it cannot be had.
uint32_t volume_file_length(int16_t handle);
// A chunk header of a volume file; position 0 is refused.
[[nodiscard]] uint16_t chunk_read(int16_t handle, uint32_t position, ChunkHeader& header);
[[nodiscard]] uint16_t chunk_write(int16_t handle, uint32_t position, const ChunkHeader& header);

}  // namespace storage
