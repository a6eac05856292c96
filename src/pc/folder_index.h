// The names in the host folders of the C: drive, listed once and kept while a
// folder is unchanged, so that finding a file by its DOS name does not list
// its folder again on every open. A folder counts as unchanged while its
// modification and change times, inode and device stay the same; a listing
// made within a moment of the folder's last change is not kept, since a change
// in the same tick of the file system's clock would leave the times as they were.
// In a folder it may list, a name spelled exactly as the host spells it is
// looked up in the folder itself, which needs no listing and is never stale.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pc {

class FolderIndex {
 public:
  struct Entry {
    std::string name;        // as the host spells it
    bool link = false;       // a symbolic link: where it leads is looked at on every use
    bool directory = false;  // for an entry that is no link
  };

  // The entry of FOLDER that NAME names without regard to case: the one
  // spelled exactly so, else the first by name of those that differ in case
  // only; nullptr when there is none (or the folder cannot be listed).
  [[nodiscard]] const Entry* find(const std::filesystem::path& folder, std::string_view name);
  // Whether this process may list FOLDER (asked of the host until it may).
  [[nodiscard]] bool readable(const std::string& folder);

 private:
  struct FolderStamp {
    timespec modified{}, changed{};
    uint64_t inode = 0, device = 0;
    bool operator==(const FolderStamp&) const;
  };
  struct Listing {
    FolderStamp stamp;
    bool complete = false;  // the folder could be read to its end
    // Upper-case name -> the entries of that name, in order of their names.
    std::unordered_map<std::string, std::vector<Entry>> by_upper_name;
  };
  static bool stamp_of(const std::filesystem::path& folder, FolderStamp& stamp);
  static Listing list(const std::filesystem::path& folder);
  const Entry* exact(const std::filesystem::path& folder, std::string_view name);
  const Listing& listing_of(const std::filesystem::path& folder);

  std::unordered_map<std::string, Listing> kept_;  // by the folder's host path
  Listing scratch_;                                // the last listing not kept
  std::unordered_set<std::string> readable_;       // folders this process may list
  Entry exact_;                                    // the last entry found by its exact name
};

}  // namespace pc
