/*
 * Mounts volume files and resolves paths inside the one that is selected. Each mounted volume has
 * a slot, and one more record holds the working copy of the selected one; directory walks change
 * only that copy, and volume_select saves it to its slot before loading another. Opening and
 * creating share one path: walk to the last component, loading each directory over the working
 * block, look the name up, then return to the directory that was current before. Volume and chunk
 * headers pass through one scratch buffer, so its contents last only until the next such transfer.
 */
#include "storage/volume.h"

#include <cstddef>
#include <cstring>
#include <tuple>

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"

namespace storage {

namespace {

// One turn of the directory scan: type compare, then the name compare.
constexpr uint64_t DIR_SCAN_ENTRY_CYCLES = 20;
// Charged for the shorter of the two names, wherever the comparison really stops.
constexpr uint64_t NAME_COMPARE_CHAR_CYCLES = 8;

// The working copy sits right behind the slots, which is why library() allocates and clears
// VOLUME_SLOTS + 1 records.
constexpr int CURRENT_RECORD = VOLUME_SLOTS;
constexpr uint32_t SCRATCH_SIZE = 32;  // a volume header or a chunk header

// Kept per machine by program_state. The records and the scratch buffer lie in emulated memory
// because the DOS calls transfer through far pointers. current_slot is -1 while no volume is
// selected.
struct VolumeLibrary {
  bool initialised = false;
  pc::FarPtr records;  // the three slots, then the current record
  pc::FarPtr scratch;
  int current_slot = -1;
  int mounted = 0;
};

pc::FarPtr record_address(VolumeLibrary& lib, int index) {
  return lib.records.plus(uint32_t(index) * sizeof(VolumeState));
}

VolumeState& record(VolumeLibrary& lib, int index) {
  return *pc::machine().mem.object<VolumeState>(record_address(lib, index));
}

// The path is copied unchecked, so it must fit the field. A handle of -1 is what marks a slot as
// free.
void clear_record(VolumeState& r, std::string_view path) {
  std::memset(r.path, 0, sizeof r.path);
  std::memcpy(r.path, path.data(), path.size());
  r.handle = -1;
  dir_block_clear(r.block);
  r.root_pos = 0;
  r.cwd_pos = 0;
}

VolumeLibrary& library() {
  pc::Machine& m = pc::machine();
  VolumeLibrary& lib = m.program_state<VolumeLibrary>();
  if (!lib.initialised) {
    lib.initialised = true;
    lib.records = m.static_data(sizeof(VolumeState) * (VOLUME_SLOTS + 1));
    lib.scratch = m.static_data(SCRATCH_SIZE);
    for (int i = 0; i <= VOLUME_SLOTS; ++i) clear_record(record(lib, i), "");
  }
  return lib;
}

int slot_of(VolumeLibrary& lib, int16_t handle) {
  // Free slots hold -1 too, so without this test the search would return one of them.
  if (handle == -1) return -1;
  for (int i = 0; i < VOLUME_SLOTS; ++i)
    if (record(lib, i).handle == handle) return i;
  return -1;
}

int free_slot(VolumeLibrary& lib) {
  for (int i = 0; i < VOLUME_SLOTS; ++i)
    if (record(lib, i).handle == -1) return i;
  return -1;
}

void copy_record(VolumeLibrary& lib, int to, int from) {
  far_copy(record_address(lib, to), record_address(lib, from), sizeof(VolumeState));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Case is ignored, but the lengths must agree: "AB" does not match "ABC". strnlen keeps the scan
// inside the field even if no zero byte ends it.
bool same_name(const DirEntry& entry, std::string_view name) {
  const size_t n = strnlen(entry.name, sizeof entry.name);
  pc::machine().cpu.spend_cycles(NAME_COMPARE_CHAR_CYCLES * std::min(n, name.size()));
  if (n != name.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(entry.name[i]) != lower(name[i])) return false;
  return true;
}

// Path resolution inside the walk: what the last component names.
VolumeLookup resolve_last(std::string_view path, bool create) {
  std::string_view last;
  // With parent links off, ".." gets no special meaning here and is looked up like any other name.
  const uint16_t walked = volume_walk(path, last, false);
  if (walked != STREAM_OK) return {walked, 0};
  // Directories are tried before files, so a file cannot be created under the name of a directory
  // beside it.
  if (const int dir = dir_find(ENTRY_DIRECTORY, last); dir >= 0) {
    std::ignore = volume_enter(dir);  // a kept quirk: entered, then refused
    return {STREAM_VOLUME_ERROR, 0};  // the path names a directory
  }
  VolumeState& st = volume_state();
  // Creating a name that exists returns the existing file's position; its chunks are left as they
  // are.
  if (const int file = dir_find(ENTRY_FILE, last); file >= 0) {
    const uint32_t position = st.block.entries[file].position;
    if (position == 0) return {STREAM_VOLUME_ERROR, 0};
    return {STREAM_OK, position};
  }
  if (!create) return {STREAM_NOT_FOUND, 0};
  // The last component is empty for a path such as "" or a lone backslash.
  if (last.empty()) return {STREAM_BAD_ARGUMENT, 0};
  const int free = dir_find_free();
  if (free < 0) return {STREAM_NO_ENTRY, 0};
  // The entry points at the present end of the volume, where volume_append_chunk will put the
  // file's first header: with a length of 5000 both use 5000. Rewriting the directory block in
  // between does not move the end, as the block already lies inside the file.
  const uint32_t length = volume_file_length(st.handle);
  DirEntry& entry = st.block.entries[free];
  entry.type = ENTRY_FILE;
  entry_set_name(entry, last);
  entry.position = length;
  if (!dir_write_current()) return {STREAM_NO_ENTRY, 0};
  if (volume_append_chunk(st.handle) == 0) return {STREAM_NO_SPACE, 0};
  return {STREAM_OK, length};
}

VolumeLookup resolve(std::string_view path, bool create) {
  if (volume_current() == -1) return {STREAM_VOLUME_ERROR, 0};
  const uint32_t saved = volume_state().cwd_pos;
  VolumeLookup result = resolve_last(path, create);
  // Runs after failures as well, since the walk may have stopped in any directory. The block is
  // read again from the file, so entry changes that were not written are dropped. If it cannot be
  // read, even a good result becomes an error.
  if (!volume_restore_directory(saved)) result = {STREAM_VOLUME_ERROR, 0};
  return result;
}

}  // namespace

// The reference stays at the same record when another volume is selected or another directory is
// loaded; only the contents change.
VolumeState& volume_state() {
  VolumeLibrary& lib = library();
  return record(lib, CURRENT_RECORD);
}

// For the selected volume this is the copy saved last, which can lag behind volume_state().
VolumeState& volume_slot(int index) {
  VolumeLibrary& lib = library();
  return record(lib, index);
}

pc::FarPtr volume_block_address() {
  VolumeLibrary& lib = library();
  return record_address(lib, CURRENT_RECORD).plus(offsetof(VolumeState, block));
}

int volume_mounted_count() { return library().mounted; }

int volume_free_slot() { return free_slot(library()); }

pc::FarPtr volume_slot_block_address(int slot) {
  VolumeLibrary& lib = library();
  return record_address(lib, slot).plus(offsetof(VolumeState, block));
}

// The slot's directory block must already hold the root directory: only the path, handle and
// positions are set here, and the select then copies the whole slot.
int16_t volume_attach(int slot, std::string_view path, int16_t handle, uint32_t root_pos) {
  VolumeLibrary& lib = library();
  VolumeState& s = record(lib, slot);
  std::memset(s.path, 0, sizeof s.path);
  std::memcpy(s.path, path.data(), std::min(path.size(), size_t(VOLUME_PATH_MAX)));
  s.handle = handle;
  s.root_pos = root_pos;
  s.cwd_pos = root_pos;
  // Has to follow the handle assignment, because volume_select finds the slot by its handle. The
  // new volume becomes the current one.
  std::ignore = volume_select(handle);  // the slot was just filled
  ++lib.mounted;
  return handle;
}

namespace {

int16_t mount(std::string_view path, bool writable) {
  VolumeLibrary& lib = library();
  const int slot = free_slot(lib);
  if (lib.mounted >= VOLUME_SLOTS || slot < 0 || path.size() > VOLUME_PATH_MAX) return 0;
  uint16_t handle = 0;
  // A read-only mount starts out with "access denied", so it takes the same second open that a
  // refused read-write open leads to.
  uint16_t error =
      writable ? pc::c_runtime::dos_open(path, 2, handle) : uint16_t(pc::DOS_ACCESS_DENIED);
  // A volume the user may only read is read through a read-only handle;
  // the presentation never writes its volume.
  if (error == pc::DOS_ACCESS_DENIED) error = pc::c_runtime::dos_open(path, 0, handle);
  if (error != 0) return 0;
  uint16_t header_done = 0, block_done = 0;
  // Two reads in a row without a seek: the directory block is taken from directly behind the
  // header. A short read of either rejects the file.
  const bool read =
      pc::c_runtime::dos_read(handle, lib.scratch, sizeof(VolumeHeader), header_done) == 0 &&
      header_done == sizeof(VolumeHeader) &&
      pc::c_runtime::dos_read(handle, volume_slot_block_address(slot), sizeof(DirBlock),
                              block_done) == 0 &&
      block_done == sizeof(DirBlock);
  const VolumeHeader header = *pc::machine().mem.object<VolumeHeader>(lib.scratch);
  if (!read || std::memcmp(header.signature, VOLUME_SIGNATURE, sizeof header.signature) != 0 ||
      header.version != VOLUME_VERSION) {
    pc::c_runtime::dos_close(handle);
    // The failed mount may have filled the block already. The slot's handle is still -1, so the
    // slot stays free.
    dir_block_clear(record(lib, slot).block);
    return 0;
  }
  return volume_attach(slot, path, int16_t(handle), header.root_pos);
}

}  // namespace

int16_t volume_mount(std::string_view path) { return mount(path, true); }
int16_t volume_mount_read_only(std::string_view path) { return mount(path, false); }

uint16_t volume_unmount(int16_t handle) {
  VolumeLibrary& lib = library();
  const int slot = slot_of(lib, handle);
  if (slot < 0) return 0;
  // Deselecting comes first because it copies the working record, handle included, back to the
  // slot; done after the slot was cleared, it would bring the closed handle back.
  if (slot == lib.current_slot && !volume_select(-1)) return 0;
  pc::c_runtime::dos_close(uint16_t(handle));
  VolumeState& s = record(lib, slot);
  s.handle = -1;
  std::memset(s.path, 0, sizeof s.path);
  --lib.mounted;
  return 1;
}

uint16_t volume_select(int16_t handle) {
  VolumeLibrary& lib = library();
  if (handle == -1) {
    if (lib.current_slot >= 0) copy_record(lib, lib.current_slot, CURRENT_RECORD);
    clear_record(record(lib, CURRENT_RECORD), NO_VOLUME_PATH);
    lib.current_slot = -1;
    return 1;
  }
  // The slot is looked up before anything is saved, so an unknown handle changes nothing.
  const int slot = slot_of(lib, handle);
  if (slot < 0) return 0;
  // Saving before loading keeps the current directory of the volume being left, and makes
  // selecting the current volume again harmless to its state.
  if (lib.current_slot >= 0) copy_record(lib, lib.current_slot, CURRENT_RECORD);
  copy_record(lib, CURRENT_RECORD, slot);
  lib.current_slot = slot;
  return 1;
}

int16_t volume_current() { return volume_state().handle; }

VolumeLookup volume_open_file(std::string_view path) { return resolve(path, false); }
VolumeLookup volume_create_file(std::string_view path) { return resolve(path, true); }

// Returns the position of the new, empty chunk header, which is the old length of the file; 0
// means failure.
uint32_t volume_append_chunk(int16_t handle) {
  VolumeLibrary& lib = library();
  uint32_t length = 0;
  if (pc::c_runtime::dos_seek(uint16_t(handle), 0, 2, length) != 0) return 0;
  *pc::machine().mem.object<ChunkHeader>(lib.scratch) = {CHUNK_MARKER, 0, 0};
  uint16_t done = 0;
  if (pc::c_runtime::dos_write(uint16_t(handle), lib.scratch, sizeof(ChunkHeader), done) != 0 ||
      done != sizeof(ChunkHeader))
    return 0;
  return length;
}

// Reads from the selected volume. Position 0 stands for "no directory" and is refused.
uint16_t dir_read(uint32_t position, pc::FarPtr block) {
  if (position == 0) return 0;
  return volume_read_at(volume_current(), position, block, sizeof(DirBlock));
}

// Entry changes live only in the working block until this writes it whole, so cwd_pos must name
// the directory the block was loaded from.
uint16_t dir_write_current() {
  const VolumeState& st = volume_state();
  if (st.cwd_pos == 0) return 0;
  return volume_write_at(st.handle, st.cwd_pos, volume_block_address(), sizeof(DirBlock));
}

int dir_find(uint8_t type, std::string_view name) {
  const DirBlock& block = volume_state().block;
  pc::Machine& m = pc::machine();
  for (int i = 0; i < DIR_ENTRIES; ++i) {
    m.cpu.spend_cycles(DIR_SCAN_ENTRY_CYCLES);
    if (block.entries[i].type == type && same_name(block.entries[i], name)) return i;
  }
  return -1;
}

// Both the type and the blank name must match, so an entry given back needs the name restored as
// dir_block_clear writes it.
int dir_find_free() {
  const DirBlock& block = volume_state().block;
  pc::Machine& m = pc::machine();
  for (int i = 0; i < DIR_ENTRIES; ++i) {
    m.cpu.spend_cycles(DIR_SCAN_ENTRY_CYCLES);
    if (block.entries[i].type == ENTRY_FREE && same_name(block.entries[i], FREE_ENTRY_NAME))
      return i;
  }
  return -1;
}

// Takes name characters from `start` on: in "AB\CD", start 3 gives "CD" and start 2, the
// separator, gives an empty view. A start past the end is pulled back, which keeps substr in
// range.
std::string_view name_component(std::string_view path, size_t start) {
  size_t end = std::min(start, path.size());
  const size_t from = end;
  while (end < path.size() && is_name_char(path[end])) ++end;
  return path.substr(from, end - from);
}

bool is_valid_name(std::string_view name) {
  // "." and ".." would read as the directory itself and its parent.
  if (name.empty() || name.size() > NAME_MAX_CHARS || name == "." || name == "..") return false;
  for (char c : name)
    if (!is_name_char(c)) return false;
  return true;
}

// Bytes behind the zero keep their old contents, which does not matter to same_name and
// entry_name, as both stop at the zero. A longer name is cut here, but volume_walk refuses those
// beforehand.
void entry_set_name(DirEntry& entry, std::string_view name) {
  const size_t n = std::min(name.size(), size_t(NAME_MAX_CHARS));
  std::memcpy(entry.name, name.data(), n);
  entry.name[n] = 0;
}

std::string entry_name(const DirEntry& entry) {
  return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

bool entry_is_parent_link(const DirEntry& entry) {
  return entry.type == ENTRY_DIRECTORY &&
         std::strncmp(entry.name, PARENT_LINK_NAME, sizeof entry.name) == 0;
}

void dir_block_clear(DirBlock& block) {
  for (DirEntry& e : block.entries) {
    e.type = ENTRY_FREE;
    std::memcpy(e.name, FREE_ENTRY_NAME, sizeof e.name);  // 12 spaces and the zero byte
    e.position = 0;
  }
}

// Enters every directory but the last component, which is handed back without being looked up.
// "\A\B" loads the root, enters A and returns "B"; "A\" returns "A", as one closing separator is
// skipped. On failure the working record stays at the directory reached, so callers that need the
// old one must save cwd_pos and restore it.
uint16_t volume_walk(std::string_view path, std::string_view& last, bool parent_links) {
  VolumeState& st = volume_state();
  size_t at = 0;
  if (!path.empty() && path[0] == '\\') {
    st.cwd_pos = st.root_pos;
    if (!dir_read(st.root_pos, volume_block_address())) return STREAM_VOLUME_ERROR;
    at = 1;
  }
  for (;;) {
    const std::string_view component = name_component(path, at);
    at += component.size();
    if (at < path.size()) {
      // Whatever ends a component must be a separator; other characters outside the name set make
      // the path invalid.
      if (path[at] != '\\') return STREAM_BAD_ARGUMENT;
      ++at;
    }
    // A name that does not fit the entry's field is refused, never cut.
    if (component.size() > NAME_MAX_CHARS) return STREAM_BAD_ARGUMENT;
    if (at >= path.size()) {
      last = component;
      return STREAM_OK;
    }
    const bool parent = parent_links && component == "..";
    const int dir =
        dir_find(ENTRY_DIRECTORY, parent ? std::string_view(PARENT_LINK_NAME) : component);
    if (dir < 0) return STREAM_NO_DIRECTORY;
    // Loads the directory over st.block, so the next turn's dir_find searches inside it.
    if (volume_enter(dir) != STREAM_OK) return STREAM_VOLUME_ERROR;
  }
}

uint16_t volume_enter(int index) {
  VolumeState& st = volume_state();
  // Fetched before dir_read, which overwrites the entry it comes from. `index` must be a result of
  // dir_find on the loaded block.
  const uint32_t position = st.block.entries[index].position;
  if (position == 0) return STREAM_VOLUME_ERROR;
  st.cwd_pos = position;
  return dir_read(position, volume_block_address()) ? STREAM_OK : STREAM_VOLUME_ERROR;
}

uint16_t volume_restore_directory(uint32_t position) {
  volume_state().cwd_pos = position;
  return dir_read(position, volume_block_address());
}

// Seeks on every call because the streams of a volume share its one handle and thus its file
// pointer. Fewer bytes than asked count as failure.
uint16_t volume_read_at(int16_t handle, uint32_t position, pc::FarPtr buffer, uint16_t count) {
  uint32_t at = 0;
  uint16_t done = 0;
  return pc::c_runtime::dos_seek(uint16_t(handle), int32_t(position), 0, at) == 0 &&
         pc::c_runtime::dos_read(uint16_t(handle), buffer, count, done) == 0 && done == count;
}

uint16_t volume_write_at(int16_t handle, uint32_t position, pc::FarPtr buffer, uint16_t count) {
  if (count == 0) return 1;  // DOS would cut the volume file at `position`
  uint32_t at = 0;
  uint16_t done = 0;
  return pc::c_runtime::dos_seek(uint16_t(handle), int32_t(position), 0, at) == 0 &&
         pc::c_runtime::dos_write(uint16_t(handle), buffer, count, done) == 0 && done == count;
}

// Leaves the file pointer at the end; a failed seek gives 0.
uint32_t volume_file_length(int16_t handle) {
  uint32_t length = 0;
  return pc::c_runtime::dos_seek(uint16_t(handle), 0, 2, length) == 0 ? length : 0;
}

uint16_t chunk_read(int16_t handle, uint32_t position, ChunkHeader& header) {
  if (position == 0) return 0;
  VolumeLibrary& lib = library();
  // On failure the caller's header is left unchanged.
  if (!volume_read_at(handle, position, lib.scratch, sizeof(ChunkHeader))) return 0;
  header = *pc::machine().mem.object<ChunkHeader>(lib.scratch);
  return 1;
}

// The header goes through the scratch buffer because the DOS write takes a far pointer, which a
// host object does not have.
uint16_t chunk_write(int16_t handle, uint32_t position, const ChunkHeader& header) {
  if (position == 0) return 0;
  VolumeLibrary& lib = library();
  *pc::machine().mem.object<ChunkHeader>(lib.scratch) = header;
  return volume_write_at(handle, position, lib.scratch, sizeof(ChunkHeader));
}

}  // namespace storage
