/*
 * Finds a folder's entry by name without regard to case, trying the cheapest way first. find()
 * asks the host for the exact spelling if the folder is readable, then turns to listing_of(),
 * which reuses a kept listing whose stamp still matches or makes a new one. The entry returned
 * lies in kept_, scratch_ or exact_, so a later call may overwrite or free it.
 */
#include "pc/folder_index.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos_name.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// Longer than the coarsest clock of a file system the drive may be on.
constexpr time_t RACY_SECONDS = 2;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool FolderIndex::FolderStamp::operator==(const FolderStamp& o) const {
  return same_time(modified, o.modified) && same_time(changed, o.changed) && inode == o.inode &&
         device == o.device;
}

bool FolderIndex::stamp_of(const fs::path& folder, FolderStamp& stamp) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  stamp.modified = st.st_mtim, stamp.changed = st.st_ctim;
  stamp.inode = st.st_ino, stamp.device = st.st_dev;
  return true;
}

FolderIndex::Listing FolderIndex::list(const fs::path& folder) {
  Listing listing;
  std::error_code ec;
  auto it = fs::directory_iterator(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    Entry entry{it->path().filename().string()};
    entry.link = it->is_symlink(type_ec);
    // is_directory() follows links, so links are ruled out first; this agrees with the lstat() in
    // exact().
    entry.directory = !entry.link && it->is_directory(type_ec);
    listing.by_upper_name[dos_upper(entry.name)].push_back(std::move(entry));
  }
  listing.complete = !ec;
  // Sorted so that the entry find() falls back on does not depend on the order in which the host
  // lists the folder.
  for (auto& [upper, entries] : listing.by_upper_name)
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return listing;
}

const FolderIndex::Listing& FolderIndex::listing_of(const fs::path& folder) {
  FolderStamp stamp;
  // Taken before the listing: a change made while listing then leaves an older stamp, which fails
  // the next comparison.
  const bool stamped = stamp_of(folder, stamp);
  const auto kept = kept_.find(folder.native());
  if (kept != kept_.end()) {
    if (stamped && kept->second.stamp == stamp) return kept->second;
    kept_.erase(kept);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Listing fresh = list(folder);
  fresh.stamp = stamp;
  // A folder modified at second 100 has its listing kept only from second 103 on, as 100 + 2 < 102
  // does not hold.
  if (stamped && fresh.complete && stamp.modified.tv_sec + RACY_SECONDS < now.tv_sec)
    return kept_[folder.native()] = std::move(fresh);
  return scratch_ = std::move(fresh);
}

bool FolderIndex::readable(const std::string& folder) {
  if (readable_.count(folder)) return true;
  // AT_EACCESS asks for the effective user and group, which opening the folder goes by.
  if (::faccessat(AT_FDCWD, folder.c_str(), R_OK, AT_EACCESS) != 0) return false;
  readable_.insert(folder);
  return true;
}

// The entry spelled exactly so, from the host's own lookup (one call, where
// a listing of a folder changed a moment ago would be made again); null when
// the host has none of that spelling.
const FolderIndex::Entry* FolderIndex::exact(const fs::path& folder, std::string_view name) {
  struct stat st {};
  if (::lstat((folder / name).c_str(), &st) != 0) return nullptr;
  exact_.name = name;
  exact_.link = S_ISLNK(st.st_mode);
  exact_.directory = S_ISDIR(st.st_mode);
  return &exact_;
}

const FolderIndex::Entry* FolderIndex::find(const fs::path& folder, std::string_view name) {
  // A folder that may be searched but not listed skips the exact lookup; its listing comes back
  // empty, so nothing is found there.
  if (readable(folder.native()))
    if (const Entry* entry = exact(folder, name)) return entry;
  const Listing& listing = listing_of(folder);
  const auto found = listing.by_upper_name.find(dos_upper(name));
  if (found == listing.by_upper_name.end()) return nullptr;
  for (const Entry& entry : found->second)
    if (entry.name == name) return &entry;
  return &found->second.front();
}

}  // namespace pc
