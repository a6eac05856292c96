#include "storage/volume_maintenance.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"

namespace storage {

namespace {

// A work buffer, conventional memory first.
class WorkBlock : public OwnedBlock {
 public:
  explicit WorkBlock(uint32_t size) : OwnedBlock(size, MEM_PREFER_CONVENTIONAL) {}
};

// A DOS handle closed on every path out.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile() {
    if (open_) pc::c_runtime::dos_close(handle_);
  }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  bool open(std::string_view path, uint8_t mode) {
    return open_ = pc::c_runtime::dos_open(path, mode, handle_) == 0;
  }
  bool create(std::string_view path) {
    return open_ = pc::c_runtime::dos_create(path, handle_) == 0;
  }
  int16_t handle() const { return int16_t(handle_); }
  // Hands the handle over to its new owner.
  int16_t release() {
    open_ = false;
    return int16_t(handle_);
  }

 private:
  uint16_t handle_ = 0;
  bool open_ = false;
};

// Restores the current directory when the operation ends, whatever the path out.
class DirectoryRestore {
 public:
  DirectoryRestore() : saved_(volume_state().cwd_pos) {}
  ~DirectoryRestore() {
    if (armed_) volume_restore_directory(saved_);
  }
  DirectoryRestore(const DirectoryRestore&) = delete;
  DirectoryRestore& operator=(const DirectoryRestore&) = delete;
  void keep_current() { armed_ = false; }
  // Compaction moved the saved directory's block.
  void moved(uint32_t removed_at, uint32_t size) {
    if (saved_ > removed_at) saved_ -= size;
  }

 private:
  uint32_t saved_;
  bool armed_ = true;
};

bool write_piece(int16_t handle, uint32_t position, WorkBlock& buffer, uint16_t count) {
  const pc::FarPtr window = buffer.at_start();
  return !window.is_null() && volume_write_at(handle, position, window, count);
}

bool read_piece(int16_t handle, uint32_t position, WorkBlock& buffer, uint16_t count) {
  const pc::FarPtr window = buffer.at_start();
  return !window.is_null() && volume_read_at(handle, position, window, count);
}

// Sequential DOS transfer of one piece through the block's window.
bool dos_piece(bool reading, int16_t handle, WorkBlock& buffer, uint16_t count) {
  const pc::FarPtr window = buffer.at_start();
  if (window.is_null()) return false;
  // A count of 0 succeeds without calling DOS, since for_each_piece can pass an empty rest and a
  // DOS write of 0 bytes would cut the file at its current position.
  if (count == 0) return true;
  uint16_t done = 0;
  const uint16_t error = reading ? pc::c_runtime::dos_read(uint16_t(handle), window, count, done)
                                 : pc::c_runtime::dos_write(uint16_t(handle), window, count, done);
  return error == 0 && done == count;
}

uint32_t dos_file_length(int16_t handle) {
  uint32_t here = 0, length = 0, back = 0;
  pc::c_runtime::dos_seek(uint16_t(handle), 0, 1, here);
  pc::c_runtime::dos_seek(uint16_t(handle), 0, 2, length);
  pc::c_runtime::dos_seek(uint16_t(handle), int32_t(here), 0, back);
  return length;
}

// Every position of a chain, first to last; false when the chain is damaged
// (a header that cannot be read, or a cycle).
bool chain_positions(int16_t handle, uint32_t first, std::vector<ChunkSpan>& chunks) {
  std::unordered_set<uint32_t> seen;
  ChunkHeader header{};
  for (uint32_t position = first; position != 0; position = header.next) {
    if (!seen.insert(position).second || !chunk_read(handle, position, header)) return false;
    chunks.push_back({position, header.length + uint32_t(sizeof(ChunkHeader))});
  }
  return true;
}

// Corrects the next links of the chain that now starts at `first`.
template <class Moved>
bool correct_chain(int16_t handle, uint32_t first, Moved&& moved) {
  std::unordered_set<uint32_t> seen;
  ChunkHeader header{};
  for (uint32_t position = first; position != 0; position = header.next) {
    if (!seen.insert(position).second || !chunk_read(handle, position, header)) return false;
    const uint32_t next = moved(header.next);
    if (next != header.next) {
      header.next = next;
      if (!chunk_write(handle, position, header)) return false;
    }
  }
  return true;
}

// Moves every stored position to where compaction put it (`moved` maps an
// old position to its new one; the data has moved already, so the blocks
// are read where they lie now): the entries of every directory block (each
// directory once, never through a parent link) and the next links of every
// file's chain.
template <class Moved>
bool correct_positions(int16_t handle, Moved&& moved) {
  WorkBlock buffer(sizeof(DirBlock));
  if (!buffer.ok()) return false;
  pc::Machine& m = pc::machine();
  std::unordered_set<uint32_t> visited;
  std::vector<uint32_t> pending{volume_state().root_pos};
  bool sound = true;
  while (!pending.empty()) {
    const uint32_t dir_pos = pending.back();
    pending.pop_back();
    if (!visited.insert(dir_pos).second) continue;  // a directory reached twice is walked once
    const pc::FarPtr window = buffer.at_start();
    if (window.is_null() || !dir_read(dir_pos, window)) {
      sound = false;
      continue;
    }
    DirBlock& block = *m.mem.object<DirBlock>(window);
    for (DirEntry& e : block.entries) e.position = moved(e.position);
    if (!volume_write_at(handle, dir_pos, window, sizeof(DirBlock))) sound = false;
    // The entries are kept aside: the next directory is read into the same buffer.
    std::vector<DirEntry> entries(block.entries, block.entries + DIR_ENTRIES);
    for (const DirEntry& e : entries) {
      if (e.type == ENTRY_DIRECTORY && !entry_is_parent_link(e)) pending.push_back(e.position);
      if (e.type == ENTRY_FILE && !correct_chain(handle, e.position, moved)) sound = false;
    }
  }
  return sound;
}

// A stream in this operation's own memory, closed (not freed) on every path out.
class LocalStream {
 public:
  LocalStream(std::string_view path, uint16_t mode) { stream_open(&stream_, path, mode); }
  ~LocalStream() { stream_close(&stream_, 0); }
  LocalStream(const LocalStream&) = delete;
  LocalStream& operator=(const LocalStream&) = delete;
  Stream& operator*() { return stream_; }
  Stream* operator->() { return &stream_; }

 private:
  Stream stream_;
};

// The sizes of the copy pieces: full ones, then the rest (also when it is 0).
template <class Piece>
bool for_each_piece(uint32_t length, uint32_t piece, Piece&& transfer) {
  // For length 2500 and piece 1000 the calls are (0, 1000), (1000, 1000) and (2000, 500); for
  // length 2000 the last is (2000, 0), so `transfer` must accept a count of 0. `piece` has to fit
  // 16 bits, or the cast would shorten it.
  for (uint32_t i = 0; i < length / piece; ++i)
    if (!transfer(i * piece, uint16_t(piece))) return false;
  return transfer(length / piece * piece, uint16_t(length % piece));
}

// Import as a new file of the current directory: one chunk of the source's length.
uint16_t import_new(int16_t source, uint32_t length, std::string_view name, WorkBlock& buffer) {
  VolumeState& st = volume_state();
  const int free = dir_find_free();
  if (free < 0) return 0;
  const int16_t volume = st.handle;
  DirEntry& entry = st.block.entries[free];
  entry.type = ENTRY_FILE;
  entry_set_name(entry, name);
  entry.position = volume_file_length(volume);
  if (!dir_write_current()) return 0;
  const uint32_t chunk = volume_append_chunk(volume);
  ChunkHeader header{};
  if (chunk == 0 || !chunk_read(volume, chunk, header)) return 0;
  // The full length is entered before any data is copied. With a volume of 4521 bytes and a
  // 300-byte source, the header lies at 4521, the data starts at 4531 and the file ends at 4831.
  header.length = length;
  if (!chunk_write(volume, chunk, header)) return 0;
  const uint32_t data = chunk + uint32_t(sizeof(ChunkHeader));
  return for_each_piece(length, VOLUME_COPY_PIECE, [&](uint32_t at, uint16_t n) {
    return dos_piece(true, source, buffer, n) && write_piece(volume, data + at, buffer, n);
  });
}

// Import over an existing file: its chain is overwritten from its start and
// grows as stream writes grow it.
uint16_t import_existing(int16_t source, uint32_t length, std::string_view path,
                         WorkBlock& buffer) {
  LocalStream stream(path, STREAM_READ_WRITE);
  if (stream->status != STREAM_OK || !stream_seek(*stream, 0, SEEK_FROM_START)) return 0;
  return for_each_piece(length, VOLUME_COPY_PIECE, [&](uint32_t, uint16_t n) {
    return dos_piece(true, source, buffer, n) && stream->write(buffer.block(), 0, n);
  });
}

// Moves `count` bytes of the volume file from `from` down to `to`, in pieces.
bool move_down(int16_t volume, uint32_t from, uint32_t to, uint32_t count, WorkBlock& buffer) {
  return for_each_piece(count, VOLUME_COMPACT_PIECE, [&](uint32_t at, uint16_t n) {
    return read_piece(volume, from + at, buffer, n) && write_piece(volume, to + at, buffer, n);
  });
}

// Shortens the volume file to `length`: a write of 0 bytes cuts the file there.
bool cut_file(int16_t volume, uint32_t length, WorkBlock& buffer) {
  uint32_t end = 0;
  uint16_t done = 0;
  return pc::c_runtime::dos_seek(uint16_t(volume), int32_t(length), 0, end) == 0 &&
         pc::c_runtime::dos_write(uint16_t(volume), buffer.block().window, 0, done) == 0;
}

// Takes the file `path` out of its directory (the following entries move up)
// and adds its chunks to `chunks`; nothing moves in the volume file. The
// caller restores the current directory.
uint16_t unlink_entry(std::string_view path, std::vector<ChunkSpan>& chunks) {
  std::string_view last;
  if (volume_walk(path, last, false) != STREAM_OK) return 0;
  const int file = dir_find(ENTRY_FILE, last);
  if (file < 0) return 0;
  VolumeState& st = volume_state();
  // The whole chain is walked first: a damaged one is refused before anything changes.
  std::vector<ChunkSpan> chain;
  if (!chain_positions(st.handle, st.block.entries[file].position, chain)) return 0;
  DirBlock& block = st.block;
  std::memmove(&block.entries[file], &block.entries[file + 1],
               sizeof(DirEntry) * (DIR_ENTRIES - 1 - file));
  DirEntry& freed = block.entries[DIR_ENTRIES - 1];
  freed.type = ENTRY_FREE;
  std::memcpy(freed.name, FREE_ENTRY_NAME, sizeof freed.name);
  freed.position = 0;
  if (!dir_write_current()) return 0;
  chunks.insert(chunks.end(), chain.begin(), chain.end());
  return 1;
}

}  // namespace

int16_t volume_create(std::string_view path) {
  const int slot = volume_free_slot();
  if (volume_mounted_count() >= VOLUME_SLOTS || slot < 0 || path.size() > VOLUME_PATH_MAX) return 0;
  DosFile file;
  if (!file.create(path)) return 0;
  WorkBlock buffer(sizeof(VolumeHeader));
  const pc::FarPtr window = buffer.ok() ? buffer.at_start() : pc::FarPtr{};
  if (window.is_null()) return 0;
  VolumeHeader& header = *pc::machine().mem.object<VolumeHeader>(window);
  std::memcpy(header.signature, VOLUME_SIGNATURE, sizeof header.signature);
  header.version = VOLUME_VERSION;
  header.root_pos = VOLUME_ROOT_POS;
  dir_block_clear(volume_slot(slot).block);
  if (!volume_write_at(file.handle(), 0, window, sizeof(VolumeHeader)) ||
      !volume_write_at(file.handle(), VOLUME_ROOT_POS, volume_slot_block_address(slot),
                       sizeof(DirBlock)))
    return 0;
  return volume_attach(slot, path, file.release(), VOLUME_ROOT_POS);
}

uint16_t dir_block_create(uint32_t position, uint32_t parent_position) {
  WorkBlock buffer(sizeof(DirBlock));
  const pc::FarPtr window = buffer.ok() ? buffer.at_start() : pc::FarPtr{};
  if (window.is_null()) return 0;
  DirBlock& block = *pc::machine().mem.object<DirBlock>(window);
  dir_block_clear(block);
  DirEntry& link = block.entries[0];
  link.type = ENTRY_DIRECTORY;
  std::memcpy(link.name, PARENT_LINK_NAME, sizeof PARENT_LINK_NAME);
  link.position = parent_position;
  return volume_write_at(volume_current(), position, window, sizeof(DirBlock));
}

uint16_t volume_make_directory(std::string_view path) {
  if (volume_current() == -1) return 0;
  DirectoryRestore restore;
  std::string_view last;
  if (volume_walk(path, last, false) != STREAM_OK || !is_valid_name(last)) return 0;
  if (dir_find(ENTRY_DIRECTORY, last) >= 0) return 0;
  const int free = dir_find_free();
  if (free < 0) return 0;
  VolumeState& st = volume_state();
  // The new block goes to the end of the file. The entry is written first, inside the existing
  // parent block, so the end is still at `position` when the new block is written. After the walk
  // `cwd_pos` is the parent's position, which the new block's link needs.
  const uint32_t position = volume_file_length(st.handle);
  DirEntry& entry = st.block.entries[free];
  entry.type = ENTRY_DIRECTORY;
  entry_set_name(entry, last);
  entry.position = position;
  return dir_write_current() && dir_block_create(position, st.cwd_pos);
}

uint16_t volume_change_directory(std::string_view path) {
  if (volume_current() == -1) return 0;
  DirectoryRestore restore;
  std::string_view last;
  if (volume_walk(path, last, true) != STREAM_OK) return 0;
  const int dir =
      dir_find(ENTRY_DIRECTORY, last == ".." ? std::string_view(PARENT_LINK_NAME) : last);
  if (dir >= 0 && volume_enter(dir) != STREAM_OK) return 0;
  restore.keep_current();
  return 1;
}

uint16_t volume_enter_parent(std::string_view path) {
  if (volume_current() == -1) return 0;
  DirectoryRestore restore;
  std::string_view last;
  if (volume_walk(path, last, false) != STREAM_OK) return 0;
  const int dir = dir_find(ENTRY_DIRECTORY, last);
  if (dir >= 0 && volume_enter(dir) != STREAM_OK) return 0;
  restore.keep_current();
  return dir < 0;
}

uint16_t volume_import(std::string_view dos_path, std::string_view volume_path) {
  DosFile source;
  if (!source.open(dos_path, 0) || volume_current() == -1) return 0;
  WorkBlock buffer(VOLUME_COPY_PIECE);
  if (!buffer.ok()) return 0;
  const uint32_t length = dos_file_length(source.handle());
  {
    // The scope ends before import_existing, which resolves `volume_path` again and therefore
    // needs the starting directory back. import_new works on the directory the walk reached, so it
    // runs inside.
    DirectoryRestore restore;
    std::string_view last;
    if (volume_walk(volume_path, last, false) != STREAM_OK || !is_valid_name(last)) return 0;
    if (dir_find(ENTRY_DIRECTORY, last) >= 0) return 0;
    if (dir_find(ENTRY_FILE, last) < 0) return import_new(source.handle(), length, last, buffer);
  }
  return import_existing(source.handle(), length, volume_path, buffer);
}

uint16_t volume_export(std::string_view volume_path, std::string_view dos_path) {
  // Opened before the target is created, so a volume file that cannot be opened leaves an existing
  // DOS file untouched.
  LocalStream stream(volume_path, STREAM_READ);
  if (stream->status != STREAM_OK) return 0;
  DosFile target;
  if (!target.create(dos_path)) return 0;
  WorkBlock buffer(VOLUME_COPY_PIECE);
  if (!buffer.ok()) return 0;
  // A chain that cannot be walked is a failure, not an empty file.
  const uint32_t length = stream_size(*stream);
  if (stream->status != STREAM_OK || !stream_seek(*stream, 0, SEEK_FROM_START)) return 0;
  return for_each_piece(length, VOLUME_COPY_PIECE, [&](uint32_t, uint16_t n) {
    return stream->read(buffer.block(), 0, n) && dos_piece(false, target.handle(), buffer, n);
  });
}

uint16_t volume_rename(std::string_view path, std::string_view new_name) {
  if (volume_current() == -1 || !is_valid_name(new_name)) return 0;
  DirectoryRestore restore;
  std::string_view last;
  if (volume_walk(path, last, false) != STREAM_OK) return 0;
  if (dir_find(ENTRY_DIRECTORY, last) >= 0) return 1;
  const int file = dir_find(ENTRY_FILE, last);
  if (file < 0) return 0;
  // Two files of one name would hide the second one.
  const int other = dir_find(ENTRY_FILE, new_name);
  // Names compare without regard to case, so renaming "abc" to "ABC" finds the file itself, and
  // this must be let through.
  if (other >= 0 && other != file) return 0;
  entry_set_name(volume_state().block.entries[file], new_name);
  return dir_write_current();
}

uint16_t volume_delete(std::string_view path) {
  if (volume_current() == -1) return 0;
  DirectoryRestore restore;
  std::vector<ChunkSpan> chunks;
  if (!unlink_entry(path, chunks)) return 0;
  std::vector<ChunkSpan> removed;
  for (const auto& [position, size] : chunks) {
    uint32_t now = position;
    for (const auto& [before, gone] : removed)
      if (before < position) now -= gone;
    if (!chunk_remove(now, 0)) return 0;
    restore.moved(now, size);
    removed.push_back({position, size});
  }
  return 1;
}

uint16_t volume_unlink(std::string_view path, std::vector<ChunkSpan>& removed) {
  if (volume_current() == -1) return 0;
  DirectoryRestore restore;
  return unlink_entry(path, removed);
}

uint16_t volume_compact(std::vector<ChunkSpan> removed) {
  const int16_t volume = volume_current();
  if (volume == -1) return 0;
  std::sort(removed.begin(), removed.end(),
            [](ChunkSpan a, ChunkSpan b) { return a.position < b.position; });
  const uint32_t length = volume_file_length(volume);
  // Gone before each removed chunk, for mapping old positions to new ones.
  std::vector<uint32_t> gone_before;
  uint64_t gone = 0, end = VOLUME_ROOT_POS;
  for (const ChunkSpan& c : removed) {
    if (c.position < end || uint64_t(c.position) + c.size > length)
      return 0;  // overlapping or cut off: damage
    gone_before.push_back(uint32_t(gone));
    gone += c.size;
    end = uint64_t(c.position) + c.size;
  }
  if (removed.empty()) return 1;
  WorkBlock buffer(VOLUME_COMPACT_PIECE);
  if (!buffer.ok()) return 0;
  uint32_t to = removed.front().position;
  for (size_t i = 0; i < removed.size(); ++i) {
    const uint32_t from = removed[i].position + removed[i].size;
    const uint32_t until = i + 1 < removed.size() ? removed[i + 1].position : length;
    if (!move_down(volume, from, to, until - from, buffer)) return 0;
    to += until - from;
  }
  if (!cut_file(volume, to, buffer)) return 0;
  const auto moved = [&](uint32_t p) {
    const auto after = std::lower_bound(removed.begin(), removed.end(), p,
                                        [](ChunkSpan c, uint32_t at) { return c.position < at; });
    if (after == removed.begin()) return p;
    const size_t i = size_t(after - removed.begin()) - 1;
    return p - gone_before[i] - removed[i].size;
  };
  if (!correct_positions(volume, moved)) return 0;
  VolumeState& st = volume_state();
  st.cwd_pos = moved(st.cwd_pos);
  return dir_read(st.cwd_pos, volume_block_address());
}

uint16_t chunk_remove(uint32_t position, uint32_t predecessor) {
  const int16_t volume = volume_current();
  ChunkHeader header{};
  if (volume == -1 || !chunk_read(volume, position, header)) return 0;
  const uint32_t length = volume_file_length(volume);
  const uint64_t size = uint64_t(header.length) + sizeof(ChunkHeader);
  // A length that runs past the end of the volume file is damage, not a chunk.
  if (position + size > length) return 0;
  const uint32_t removed = uint32_t(size);
  WorkBlock buffer(VOLUME_COMPACT_PIECE);
  if (!buffer.ok()) return 0;
  if (!move_down(volume, position + removed, position, length - position - removed, buffer) ||
      !cut_file(volume, length - removed, buffer))
    return 0;
  if (predecessor != 0) {
    const uint32_t at = predecessor > position ? predecessor - removed : predecessor;
    ChunkHeader before{};
    if (!chunk_read(volume, at, before)) return 0;
    before.next = header.next;
    if (!chunk_write(volume, at, before)) return 0;
  }
  if (!correct_positions(volume, [&](uint32_t p) { return p > position ? p - removed : p; }))
    return 0;
  VolumeState& st = volume_state();
  if (st.cwd_pos > position) st.cwd_pos -= removed;
  return dir_read(st.cwd_pos, volume_block_address());
}

}  // namespace storage
