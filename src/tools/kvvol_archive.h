// What every kvvol command stands on: one error line, an emulated PC whose
// C: holds the files a command reaches, and the archive mounted on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tools/kvvol_binding.h"
#include "tools/kvvol_change.h"

namespace tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Positions and lengths are 32-bit: no volume file is longer.
inline constexpr uint64_t VOLUME_MAX_BYTES = 0xFFFFFFFFu;

extern const char* const NAME_RULE;
extern const char* const VOLUME_LIMIT;  // "a volume holds at most ..."

// What a stream status means to a user.
const char* status_text(uint16_t status);

// One error line: "kvvol: ARCHIVE: PATH: REASON", control characters escaped.
struct Reporter {
  std::ostream& err;
  std::string archive;
  int fail(const std::string& path, const std::string& reason) const;
};

// Why a volume of `bytes` cannot be, naming the limit, or "".
std::string too_large(uint64_t bytes);

// An emulated PC with C: bound around the files a command reaches.
class Pc {
 public:
  // `resolved`: files given absolute and resolved already.
  explicit Pc(const std::vector<std::filesystem::path>& files,
              const std::vector<std::filesystem::path>& resolved = {});
  std::string dos(const std::filesystem::path& host) const { return binding_.dos_path(host); }
  std::string dos_resolved(const std::filesystem::path& real) const {
    return binding_.dos_path_resolved(real);
  }

 private:
  HostBinding binding_;
  pc::Profile profile_ = pc::default_profile();
  std::unique_ptr<pc::Machine> machine_;
};

enum class What { NOTHING, FILE, DIRECTORY };

// What a volume path names, from the root; the current directory is left at the root.
What what_is(const std::string& vpath, uint16_t* status = nullptr);
// Makes the directory `vpath` current; false when it is not one.
bool enter(const std::string& vpath);
// Why a volume operation failed, with the host's cause when a host call failed.
std::string with_cause(const std::string& what);

enum class Access { READ, CHANGE };

// A mounted archive. A reading command mounts the archive itself, read-only;
// a changing one mounts a locked working copy, which replaces the archive
// only when commit() is called, and refuses an archive that is damaged.
class Archive {
 public:
  Archive(const std::filesystem::path& archive, Access access, std::chrono::milliseconds wait,
          std::vector<std::filesystem::path> others, const Reporter& report,
          const std::vector<std::filesystem::path>& resolved = {});
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  bool ok() const { return ok_; }
  int error() const { return error_; }
  std::string dos(const std::filesystem::path& host) const { return pc_->dos(host); }
  std::string dos_resolved(const std::filesystem::path& real) const {
    return pc_->dos_resolved(real);
  }
  // A changing command's working copy starts on its way to the disk.
  void write_out() const { change_.write_out(); }
  // Unmounts and puts the changed copy in place of the archive.
  int commit();

 private:
  bool refuse_damage(const std::filesystem::path& archive);

  const Reporter& report_;
  ArchiveChange change_;  // outlives the PC that has the copy open
  std::optional<Pc> pc_;
  int16_t handle_ = 0;
  bool ok_ = false;
  int error_ = EXIT_FAILED;
};

}  // namespace tools
