// Building and changing volume files: a new volume, directories, import and
// export of DOS files, rename, delete with compaction.
//
// Every operation works on the current volume (volume_create makes its new
// one current) and restores the current directory before it returns, except
// volume_change_directory and volume_enter_parent, whose purpose is to move
// it. Deleting a file removes its chunks and closes the gap: every position
// stored after a removed chunk is corrected. Results: 1 success, 0 failure.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr uint32_t VOLUME_COPY_PIECE = 64000;     // import and export
inline constexpr uint32_t VOLUME_COMPACT_PIECE = 32000;  // compaction

int16_t volume_create(std::string_view path);  // the new volume's DOS handle, or 0
uint16_t volume_make_directory(std::string_view path);
uint16_t volume_change_directory(std::string_view path);
uint16_t volume_enter_parent(std::string_view path);
uint16_t volume_import(std::string_view dos_path, std::string_view volume_path);
uint16_t volume_export(std::string_view volume_path, std::string_view dos_path);
uint16_t volume_rename(std::string_view path, std::string_view new_name);
uint16_t volume_delete(std::string_view path);
// A chunk of the volume file: its header's position and its size with the header.
struct ChunkSpan {
  uint32_t position, size;
};

// Many files removed with one compaction: volume_unlink takes each file out
// of its directory and adds its chunks to `removed` (nothing moves);
// volume_compact then closes every gap in one pass over the volume file and
// corrects every stored position once. Until then the volume holds chunks
// that no entry names.
[[nodiscard]] uint16_t volume_unlink(std::string_view path, std::vector<ChunkSpan>& removed);
[[nodiscard]] uint16_t volume_compact(std::vector<ChunkSpan> removed);
uint16_t dir_block_create(uint32_t position, uint32_t parent_position);
uint16_t chunk_remove(uint32_t position, uint32_t predecessor);

}  // namespace storage
