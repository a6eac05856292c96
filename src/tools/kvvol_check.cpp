/*
 * Checks the current volume in two passes and returns what it finds as texts. The first pass
 * starts at the root directory's block and follows directories and file chains, noting each
 * stretch of bytes together with its claimant. The second sorts those stretches and sweeps over
 * them once, so that bytes claimed twice or by nobody show up. A problem is recorded and the walk
 * goes on wherever it can. Directory blocks are read into the shared volume state, so a check
 * replaces the directory that was loaded there.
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

namespace tools {

using namespace storage;

namespace {

// A claim on the bytes from start up to, but not including, start + size. Both are 64-bit so that
// the end of a claim near the 4 GiB limit cannot wrap.
struct Region {
  uint64_t start, size;
  std::string owner;
};

std::string lowercase(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be, hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Walks one file's chain, recording its chunks as regions.
ChainSummary walk_chain(uint32_t first, uint32_t length, const std::string& owner, std::vector<Region>* regions) {
  ChainSummary s;
  // Positions already walked. Without them a chain that links back to itself would never end.
  std::unordered_set<uint32_t> seen;
  const int16_t handle = volume_current();
  ChunkHeader h{};
  // A next of 0 ends the chain, so a first of 0 gives an empty summary without a problem.
  for (uint32_t at = first; at != 0; at = h.next) {
    const std::string where = "chunk at " + std::to_string(at);
    if (!seen.insert(at).second) {
      s.problem = "the chain returns to the " + where;
      return s;
    }
    // Past this test length - at is at least 1, which the claim in cut_short relies on.
    if (at >= length) {
      s.problem = "the " + where + " lies outside the volume file";
      return s;
    }
    // A chunk cut short still owns the bytes up to the end: they are one problem, not two.
    const auto cut_short = [&] {
      // The cut chunk is claimed but not counted in size or chunks. One at 1000 that should end at
      // 1300 in a file of 1200 bytes claims 200 bytes.
      s.problem = "the " + where + " runs past the end of the volume file";
      if (regions) regions->push_back({at, length - at, owner});
      return s;
    };
    // The sum is 64-bit because at may lie close to the 32-bit limit. The header is read only once
    // it is known to fit.
    if (uint64_t(at) + sizeof(ChunkHeader) > length || !chunk_read(handle, at, h)) return cut_short();
    // A missing marker does not stop the walk: the chunk's length and next are still followed, and
    // a later problem replaces this text.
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
  // With no region list the walk only counts, so the owner is left empty.
  return walk_chain(first, volume_file_length(volume_current()), "", nullptr);
}

std::vector<std::string> volume_problems() {
  VolumeState& st = volume_state();
  const uint32_t length = volume_file_length(st.handle);
  std::vector<std::string> problems;
  const auto report = [&](const std::string& text) { problems.push_back(text); };
  // The header's claim comes first: it keeps the opening bytes from counting as a gap and exposes
  // a block that reaches into them.
  std::vector<Region> regions{{0, sizeof(VolumeHeader), "the volume header"}};
  if (st.root_pos != VOLUME_ROOT_POS)
    report("the root block is at " + std::to_string(st.root_pos) + ", not at " + std::to_string(VOLUME_ROOT_POS));

  struct Pending {
    // A parent of 0 marks the root, since position 0 belongs to the volume header.
    uint32_t position, parent;
    std::string path;
  };
  // An explicit stack, so deep nesting costs no recursion. Paths end in a slash, and a child's
  // path is its parent's plus name and slash.
  std::vector<Pending> pending{{st.root_pos, 0, "/"}};
  std::unordered_map<uint32_t, std::string> visited;
  while (!pending.empty()) {
    // Copied, because pop_back destroys the element.
    const Pending dir = pending.back();
    pending.pop_back();
    const std::string what = "directory " + dir.path;
    if (dir.position == 0 || dir.position >= length) {
      report(what + ": its block at " + std::to_string(dir.position) + " lies outside the volume file");
      continue;
    }
    if (uint64_t(dir.position) + sizeof(DirBlock) > length) {
      report(what + ": its block at " + std::to_string(dir.position) + " runs past the end of the volume file");
      regions.push_back({dir.position, length - dir.position, what});  // the bytes are its, cut short
      continue;
    }
    // A block is entered only once. This ends cycles between directories and keeps a shared block
    // from being claimed twice and reported again as an overlap.
    if (auto [it, fresh] = visited.emplace(dir.position, dir.path); !fresh) {
      report(what + ": the same block as " + it->second + " (a directory reached twice)");
      continue;
    }
    // Claimed before the read, so that an unreadable block is not reported as a gap too.
    regions.push_back({dir.position, sizeof(DirBlock), what});
    if (!volume_restore_directory(dir.position)) {
      report(what + ": its block cannot be read");
      continue;
    }
    // A copy, because the next directory read fills st.block again.
    const std::vector<DirEntry> entries(st.block.entries, st.block.entries + DIR_ENTRIES);
    // Keyed by type and lower-case name: two files A.TXT and a.txt clash, while a file and a
    // directory may share a name.
    std::set<std::pair<int, std::string>> names;
    for (int i = 0; i < DIR_ENTRIES; ++i) {
      const DirEntry& e = entries[i];
      const bool root = dir.parent == 0;
      if (i == 0 && !root) {
        if (!entry_is_parent_link(e)) report(what + ": entry 0 is not the parent link");
        else if (e.position != dir.parent)
          report(what + ": the parent link points to " + std::to_string(e.position) + ", not to " +
                 std::to_string(dir.parent));
        // Only a parent link is finished here. Anything else in entry 0 is reported above and then
        // checked as an ordinary entry, so its chain is still claimed.
        if (entry_is_parent_link(e)) continue;
      }
      if (e.type == ENTRY_FREE) continue;
      const std::string name = entry_name(e);
      const std::string entry = what + ": entry " + std::to_string(i);
      if (entry_is_parent_link(e)) {
        report(entry + ": a parent link out of place");
        continue;
      }
      if (e.type != ENTRY_DIRECTORY && e.type != ENTRY_FILE) {
        report(entry + ": unknown type " + std::to_string(e.type));
        continue;
      }
      if (!is_valid_name(name)) report(entry + ": \"" + name + "\" is not a volume name");
      if (!names.insert({e.type, lowercase(name)}).second)
        report(entry + ": a second " + (e.type == ENTRY_FILE ? "file" : "directory") + " named \"" + name + "\"");
      if (e.type == ENTRY_DIRECTORY) {
        // The position is not checked here but when the directory is taken off the stack.
        pending.push_back({e.position, dir.position, dir.path + name + "/"});
        continue;
      }
      const std::string file = "file " + dir.path + name;
      // Tested here because walk_chain would take 0 for an empty chain without a problem.
      if (e.position == 0) {
        report(file + ": no first chunk");
        continue;
      }
      const ChainSummary chain = walk_chain(e.position, length, file, &regions);
      if (!chain.problem.empty()) report(file + ": " + chain.problem);
    }
  }
  // Goes back to the root, not to the directory that was loaded before the call.
  volume_restore_directory(st.root_pos);

  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.start < b.start; });
  // covered is the end of the bytes claimed so far and last the region that reaches there. After
  // 0-99 and 100-299, a region 150-199 overlaps the second and changes neither; one starting at
  // 320 then leaves bytes 300 to 319 to nothing.
  uint64_t covered = 0;
  const Region* last = nullptr;
  for (const Region& r : regions) {
    if (r.start < covered && last)
      report(r.owner + " overlaps " + last->owner + " at " + std::to_string(r.start));
    else if (r.start > covered)
      report("bytes " + std::to_string(covered) + " to " + std::to_string(r.start - 1) + " belong to nothing");
    // A region inside an earlier one must not pull the end back, or the bytes after it would be
    // reported as a gap.
    if (r.start + r.size > covered) {
      covered = r.start + r.size;
      last = &r;
    }
  }
  if (covered < length)
    report("bytes " + std::to_string(covered) + " to " + std::to_string(length - 1) + " belong to nothing");
  return problems;
}

int check_current_volume(const std::string& label, std::ostream& out) {
  const std::vector<std::string> problems = volume_problems();
  for (const std::string& p : problems) out << label << ": " << p << "\n";
  return int(problems.size());
}

}  // namespace tools
