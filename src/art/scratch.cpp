#include "art/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace art {

namespace fs = std::filesystem;

namespace {

struct Live {
  std::mutex mutex;
  std::vector<fs::path> dirs;
  std::vector<pid_t> children;
};

Live& live() {
  static Live l;
  return l;
}

// Removes the folders of `prefix` in `parent` whose lock nobody holds.
void remove_leftovers(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::error_code ignored;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(it->path(), ignored);
    ::close(fd);
  }
}

// Waits up to a second for a child asked to stop, then stops it for good.
void stop_child(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// Another build may take the lock of a folder just made, before its maker
// does, and remove it as a leftover: the maker then holds the lock of a
// folder that is gone, sees so, and makes another.
ScratchDir::ScratchDir(const fs::path& parent, const std::string& prefix) {
  remove_leftovers(parent, prefix);
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      error_ = errno;
      return;
    }
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;  // removed before it could be opened
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
      error_ = errno;
      if (fd >= 0) ::close(fd);
      std::error_code ignored;
      fs::remove_all(pattern, ignored);
      return;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock_fd_ = fd;
      path_ = pattern;
    } else {
      ::close(fd);
    }
  }
  if (path_.empty()) {
    if (!error_) error_ = EAGAIN;
    return;
  }
  const std::lock_guard<std::mutex> hold(live().mutex);
  live().dirs.push_back(path_);
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  {
    const std::lock_guard<std::mutex> hold(live().mutex);
    std::erase(live().dirs, path_);
  }
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  ::close(lock_fd_);
}

int start_recorded_child(const std::function<int(pid_t&)>& spawn, pid_t& pid) {
  const std::lock_guard<std::mutex> hold(live().mutex);
  const int failed = spawn(pid);
  if (!failed) live().children.push_back(pid);
  return failed;
}

void child_ended(pid_t pid) {
  const std::lock_guard<std::mutex> hold(live().mutex);
  std::erase(live().children, pid);
}

void end_run_now() {
  // Held to the end: the build's own thread waits here if it comes to start
  // or record anything, so no child starts after these are stopped.
  live().mutex.lock();
  for (pid_t pid : live().children) stop_child(pid);
  for (const fs::path& dir : live().dirs) {
    // The build's own thread may still be writing there: a second pass takes what it added.
    std::error_code ignored;
    for (int pass = 0; pass < 3 && fs::exists(dir, ignored); ++pass) fs::remove_all(dir, ignored);
  }
}

}  // namespace art
