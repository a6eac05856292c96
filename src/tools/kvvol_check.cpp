/*
 * Looks for damage in the mounted volume by walking it from the root while keeping a list of which
 * part owns which bytes. Directories wait on a stack: one taken off has its block claimed and its
 * entries checked, its subdirectories go on the stack, and its files' chains are followed chunk by
 * chunk. After the walk the claimed regions are sorted and compared, which shows bytes owned twice
 * or by nothing. The walk loads directory blocks into the shared volume state, so the root block
 * is loaded again afterwards.
 */
#include "tools/kvvol_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/volume.h"
#include "tools/kvvol_paths.h"

namespace tools {

using namespace storage;

namespace {

struct Region {
  uint64_t start, size;
  std::string owner;
};

std::string lowercase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Walks one file's chain, recording its chunks as regions.
ChainSummary walk_chain(uint32_t first, uint32_t length, const std::string& owner,
                        std::vector<Region>* regions) {
  ChainSummary s;
  // Offsets already visited. Without them a chain whose next leads back to an earlier chunk would
  // never end.
  std::unordered_set<uint32_t> seen;
  const int16_t handle = volume_current();
  ChunkHeader h{};
  for (uint32_t at = first; at != 0; at = h.next) {
    const std::string where = "chunk at " + std::to_string(at);
    if (!seen.insert(at).second) {
      s.problem = "the chain returns to the " + where;
      return s;
    }
    if (at >= length) {
      s.problem = "the " + where + " lies outside the volume file";
      return s;
    }
    // A chunk cut short still owns the bytes up to the end: they are one problem, not two.
    const auto cut_short = [&] {
      s.problem = "the " + where + " runs past the end of the volume file";
      if (regions) regions->push_back({at, length - at, owner});
      return s;
    };
    // Summed in 64 bits, because an offset near 4294967295 plus the header size would wrap to a
    // small number and pass the test.
    if (uint64_t(at) + sizeof(ChunkHeader) > length || !chunk_read(handle, at, h))
      return cut_short();
    // A missing marker does not stop the walk, so later chunks still get their regions; the text
    // of a later problem replaces this one.
    if (h.marker != CHUNK_MARKER) s.problem = "the " + where + " has no chunk marker";
    if (uint64_t(at) + sizeof(ChunkHeader) + h.length > length) return cut_short();
    s.size += h.length;
    ++s.chunks;
    if (regions) regions->push_back({at, sizeof(ChunkHeader) + uint64_t(h.length), owner});
  }
  return s;
}

}  // namespace

ChainSummary chain_summary(uint32_t first) {
  return walk_chain(first, volume_file_length(volume_current()), "", nullptr);
}

namespace {

struct PendingDirectory {
  uint32_t position, parent;
  std::string path;
};

// The walk of check: what it found, the bytes each part owns, and the
// directories still to see.
class VolumeWalk {
 public:
  explicit VolumeWalk(uint32_t length) : length_(length) {}
  void run(uint32_t root);
  // Bytes owned twice or by nothing.
  void check_regions();
  std::vector<std::string>& problems() { return problems_; }

 private:
  void report(const std::string& text) { problems_.push_back(text); }
  bool enter_block(const PendingDirectory& dir);
  void check_directory(const PendingDirectory& dir);
  void check_entry(const PendingDirectory& dir, int index, const DirEntry& e,
                   std::set<std::string>& names);

  uint32_t length_;
  std::vector<std::string> problems_;
  std::vector<Region> regions_{{0, sizeof(VolumeHeader), "the volume header"}};
  std::vector<PendingDirectory> pending_;
  std::unordered_map<uint32_t, std::string> visited_;
};

void VolumeWalk::run(uint32_t root) {
  // Parent 0 marks the root. No subdirectory can have it, because enter_block turns away position
  // 0 before any entries are read from there.
  pending_.push_back({root, 0, "/"});
  while (!pending_.empty()) {
    const PendingDirectory dir = pending_.back();
    pending_.pop_back();
    if (enter_block(dir)) check_directory(dir);
  }
}

// Claims the directory's block and reads it; false when it cannot be walked.
bool VolumeWalk::enter_block(const PendingDirectory& dir) {
  const std::string what = "directory " + dir.path;
  if (dir.position == 0 || dir.position >= length_) {
    report(what + ": its block at " + std::to_string(dir.position) +
           " lies outside the volume file");
    return false;
  }
  if (uint64_t(dir.position) + sizeof(DirBlock) > length_) {
    report(what + ": its block at " + std::to_string(dir.position) +
           " runs past the end of the volume file");
    regions_.push_back(
        {dir.position, length_ - dir.position, what});  // the bytes are its, cut short
    return false;
  }
  // Tested before the block is claimed, so a directory reached twice gives one problem here and no
  // overlap later. It also ends cycles among directories.
  if (auto [it, fresh] = visited_.emplace(dir.position, dir.path); !fresh) {
    report(what + ": the same block as " + it->second + " (a directory reached twice)");
    return false;
  }
  regions_.push_back({dir.position, sizeof(DirBlock), what});
  if (volume_restore_directory(dir.position)) return true;
  report(what + ": its block cannot be read");
  return false;
}

void VolumeWalk::check_directory(const PendingDirectory& dir) {
  const VolumeState& st = volume_state();
  const std::vector<DirEntry> entries(st.block.entries, st.block.entries + DIR_ENTRIES);
  // Names without regard to case and kind: a file and a directory of one
  // name hide one another from the commands that take a path.
  std::set<std::string> names;
  for (int i = 0; i < DIR_ENTRIES; ++i) {
    const DirEntry& e = entries[i];
    // A directory below the root must start with a link to its parent. A link with the wrong
    // target is reported and then passed over; an entry that is no link is reported and still
    // checked as an ordinary one.
    if (i == 0 && dir.parent != 0) {
      const std::string what = "directory " + dir.path;
      if (!entry_is_parent_link(e)) report(what + ": entry 0 is not the parent link");
      else if (e.position != dir.parent)
        report(what + ": the parent link points to " + std::to_string(e.position) + ", not to " +
               std::to_string(dir.parent));
      if (entry_is_parent_link(e)) continue;
    }
    if (e.type != ENTRY_FREE) check_entry(dir, i, e, names);
  }
}

void VolumeWalk::check_entry(const PendingDirectory& dir, int index, const DirEntry& e,
                             std::set<std::string>& names) {
  const std::string name = entry_name(e);
  const std::string entry = "directory " + dir.path + ": entry " + std::to_string(index);
  if (entry_is_parent_link(e)) return report(entry + ": a parent link out of place");
  if (e.type != ENTRY_DIRECTORY && e.type != ENTRY_FILE)
    return report(entry + ": unknown type " + std::to_string(e.type));
  // A bad or repeated name does not end the check: the entry's bytes must still be claimed, or
  // they would also be reported as belonging to nothing.
  if (!is_valid_name(name)) report(entry + ": \"" + name + "\" is not a volume name");
  if (!names.insert(lowercase(name)).second)
    report(entry + ": a second entry named \"" + name + "\"");
  if (e.type == ENTRY_DIRECTORY)
    return pending_.push_back({e.position, dir.position, dir.path + name + "/"});
  const std::string file = "file " + dir.path + name;
  // walk_chain takes 0 as the end of a chain and would return an empty one without a problem, so
  // the missing chunk is caught here.
  if (e.position == 0) return report(file + ": no first chunk");
  const ChainSummary chain = walk_chain(e.position, length_, file, &regions_);
  if (!chain.problem.empty()) report(file + ": " + chain.problem);
}

void VolumeWalk::check_regions() {
  std::sort(regions_.begin(), regions_.end(),
            [](const Region& a, const Region& b) { return a.start < b.start; });
  // Everything below covered has been dealt with, and last is the region that reaches furthest.
  // With regions 0-99, 10-19 and 120-149, the second starts below covered (100) and so overlaps
  // the first, and the third leaves bytes 100 to 119 unowned.
  uint64_t covered = 0;
  const Region* last = nullptr;
  for (const Region& r : regions_) {
    if (r.start < covered && last)
      report(r.owner + " overlaps " + last->owner + " at " + std::to_string(r.start));
    else if (r.start > covered)
      report("bytes " + std::to_string(covered) + " to " + std::to_string(r.start - 1) +
             " belong to nothing");
    // A region lying within an earlier one leaves last alone, so the next overlap names the region
    // that really reaches that far.
    if (r.start + r.size > covered) {
      covered = r.start + r.size;
      last = &r;
    }
  }
  if (covered < length_)
    report("bytes " + std::to_string(covered) + " to " + std::to_string(length_ - 1) +
           " belong to nothing");
}

}  // namespace

std::vector<std::string> volume_problems() {
  VolumeState& st = volume_state();
  VolumeWalk walk(volume_file_length(st.handle));
  if (st.root_pos != VOLUME_ROOT_POS)
    walk.problems().push_back("the root block is at " + std::to_string(st.root_pos) + ", not at " +
                              std::to_string(VOLUME_ROOT_POS));
  walk.run(st.root_pos);
  volume_restore_directory(st.root_pos);
  // Runs after the whole walk, since a region not yet claimed would look like a gap.
  walk.check_regions();
  return std::move(walk.problems());
}

int check_current_volume(const std::string& label, std::ostream& out) {
  const std::vector<std::string> problems = volume_problems();
  for (const std::string& p : problems) out << label << ": " << printable(p) << "\n";
  return int(problems.size());
}

}  // namespace tools
