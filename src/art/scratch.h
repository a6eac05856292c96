// What a build leaves while it runs, and how none of it outlives the build:
// temporary folders and the POV-Ray processes that render into them.
//
// A ScratchDir holds a lock on its own folder for as long as it lives. The
// kernel lets go of the lock however the process ends (kill -9 included), so
// the next build tells a leftover (a folder whose lock it can take) from the
// folder of a build that still runs, and removes only the leftover. Child
// processes are recorded while they run, so that a signal can stop them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace art {

class ScratchDir {
 public:
  // Makes PARENT/PREFIXxxxxxx after removing the leftovers of PREFIX in
  // PARENT. When it cannot be made, path() is empty and error() the errno.
  ScratchDir(const std::filesystem::path& parent, const std::string& prefix);
  ~ScratchDir();  // removes the folder and all it holds
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::filesystem::path path_;
  int lock_fd_ = -1;
  int error_ = 0;
};

// Starts a child with `spawn` (0 or an error, the pid in its argument) and
// records it, as one step that a signal cannot come between.
int start_recorded_child(const std::function<int(pid_t&)>& spawn, pid_t& pid);
void child_ended(pid_t pid);

// For the thread that takes a build's signals: stops every recorded child
// and removes every live ScratchDir. The build does not go on after it.
void end_run_now();

}  // namespace art
