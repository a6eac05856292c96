// Programs of the build run as child processes, the way a user starts them:
// optionally as a user without the test's privileges (the tests run as root
// in CI, and root ignores permission bits) and with a limit on the size of
// the files it writes (a disk that fills up).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct ChildOptions {
  bool unprivileged = false;                // as "nobody" when the test runs as root
  std::optional<uint64_t> file_size_limit;  // RLIMIT_FSIZE in bytes; SIGXFSZ ignored
  std::filesystem::path stdout_file;  // empty: standard output is captured in ChildResult::out
  std::filesystem::path working_directory;  // empty: the test's own
};

// Options for a child run as "nobody" (when the test runs as root).
inline ChildOptions unprivileged() {
  ChildOptions options;
  options.unprivileged = true;
  return options;
}

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// The built program NAME (kvvol, kvdemo, kvbuild) with its arguments.
std::filesystem::path built_program(const std::string& name);
// A copy of the built program NAME in a temporary folder every user may
// enter, for a child run as "nobody": the build may lie under a home folder
// that user cannot reach. The folder goes when the test process ends.
std::filesystem::path reachable_program(const std::string& name);
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Starts a child that runs in the background; finish it with wait_child.
struct RunningChild {
  pid_t pid = -1;
  std::filesystem::path out, err;  // out is read back only when it was captured
  bool captured = false;
};
RunningChild start_child(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                         const ChildOptions& options = {});
ChildResult wait_child(const RunningChild& child);

// Runs body in a forked child (dropped to "nobody" when the test runs as
// root) and returns its exit status; body's return value is the status.
int run_unprivileged(const std::function<int()>& body);

// Why a test cannot run a child as "nobody", or "" when it can: the test
// must be root, and "nobody" must reach the temporary directory.
std::string unprivileged_unavailable();

}  // namespace kvtest
