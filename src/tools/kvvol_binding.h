// How kvvol gives the emulated PC the host files a command names: C: is
// bound to the deepest directory that holds all of them, and each host path
// becomes a DOS path inside it. The program's DOS layer never sees a path
// that leaves that directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class HostBinding {
 public:
  // The files (existing or to be made) that the command will reach;
  // `resolved` ones are absolute and resolved already, and cost no lookup.
  explicit HostBinding(const std::vector<std::filesystem::path>& files,
                       const std::vector<std::filesystem::path>& resolved = {});
  const std::filesystem::path& root() const { return root_; }
  // The DOS path of a host file under root(): components joined by backslashes.
  std::string dos_path(const std::filesystem::path& file) const;
  std::string dos_path_resolved(const std::filesystem::path& real) const;

 private:
  std::filesystem::path root_;
};

// The absolute, symlink-resolved form of a host path (the parts that exist).
std::filesystem::path host_absolute(const std::filesystem::path& p);

}  // namespace tools
