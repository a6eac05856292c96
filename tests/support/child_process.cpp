/*
 * Runs programs and functions in forked children and brings back their exit status and output.
 * start_child opens the output files, forks, and lets the child redirect its streams, apply its
 * options and exec; wait_child then reaps it, reads the captured files and removes them.
 * run_unprivileged forks too but calls a function instead of a program. A child that cannot be set
 * up exits with 125, one whose program cannot be executed with 127. Each child from start_child
 * needs one wait_child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvtest {

namespace fs = std::filesystem;

namespace {

struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user the unprivileged children run as; none when the test is not root.
std::optional<Identity> nobody() {
  // Without root there is no right to switch users, so the child stays the test's own user.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  return Identity{pw->pw_uid, pw->pw_gid};
}

// In the forked child, before exec or the body: only calls that are safe after fork.
void prepare_child(const ChildOptions& options, const std::optional<Identity>& user) {
  // An ignored signal stays ignored across execv, so a write past the limit fails with EFBIG
  // instead of killing the program.
  if (options.file_size_limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(*options.file_size_limit), rlim_t(*options.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
  }
  if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
    ::_exit(125);
  if (options.unprivileged && user) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)
      ::_exit(125);
  }
}

// Follows the shell's convention: a child ended by SIGTERM (15) gives 143.
int decoded(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process number keeps test processes that run at once apart, the counter the calls within one
// process.
fs::path scratch_file(const fs::path& dir, const char* what) {
  static std::atomic<int> counter{0};
  return dir /
         ("child-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + what);
}

}  // namespace

fs::path built_program(const std::string& name) { return fs::path(KV_BINARY_DIR) / name; }

fs::path reachable_program(const std::string& name) {
  // Removed with what it holds when the test process exits (forked children leave by _exit).
  static const struct Folder {
    fs::path path = fs::temp_directory_path() / ("kvtest-programs-" + std::to_string(::getpid()));
    Folder() {
      fs::create_directories(path);
      fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    ~Folder() {
      // With an error code remove_all does not throw for file system errors, which would end the
      // process if it left a destructor.
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } folder;
  const fs::path copy = folder.path / name;
  // False means an earlier call already made the copy, so its permissions are set as well.
  if (!fs::copy_file(built_program(name), copy, fs::copy_options::skip_existing)) return copy;
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

std::string unprivileged_unavailable() {
  if (::geteuid() != 0)
    return "the tests do not run as root, so they cannot run the command as another user";
  if (!nobody())
    return "the tests run as root and there is no user \"nobody\" to run the command as";
  const fs::path temp = fs::temp_directory_path();
  // Comes after the two checks above, because without root or the user the child would keep the
  // test's rights and prove nothing.
  if (run_unprivileged([&] { return ::access(temp.c_str(), X_OK) == 0 ? 0 : 1; }) != 0)
    return "the user \"nobody\" cannot enter the temporary directory " + temp.string();
  return "";
}

RunningChild start_child(const std::vector<std::string>& argv, const fs::path& scratch,
                         const ChildOptions& options) {
  RunningChild child;
  // A file named by the caller, such as /dev/full, is neither read back nor removed.
  child.captured = options.stdout_file.empty();
  child.out = child.captured ? scratch_file(scratch, "out") : options.stdout_file;
  child.err = scratch_file(scratch, "err");
  const std::optional<Identity> user = options.unprivileged ? nobody() : std::nullopt;
  // The pointers refer to the strings in argv, which outlive the fork; execv needs the null
  // pointer at the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The files exist before the child drops its privileges, and it may write them.
  const int out = ::open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err = ::open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // If fork fails, pid is -1 and wait_child reports status -1.
  child.pid = ::fork();
  if (child.pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(125);
    prepare_child(options, user);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  return child;
}

ChildResult wait_child(const RunningChild& child) {
  ChildResult result;
  int status = 0;
  // The check on pid matters: waitpid with -1 would wait for some other child.
  if (child.pid > 0 && ::waitpid(child.pid, &status, 0) == child.pid)
    result.status = decoded(status);
  std::error_code ec;
  if (child.captured) {
    result.out = slurp(child.out);
    fs::remove(child.out, ec);
  }
  result.err = slurp(child.err);
  fs::remove(child.err, ec);
  return result;
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  return wait_child(start_child(argv, fs::temp_directory_path(), options));
}

int run_unprivileged(const std::function<int()>& body) {
  // Looked up before the fork, since getpwnam is not among the calls allowed in a child of a
  // threaded process.
  const std::optional<Identity> user = nobody();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only the low eight bits of body's value survive as exit status, so 256 would read as 0.
    ChildOptions options;
    options.unprivileged = true;
    prepare_child(options, user);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return decoded(status);
}

}  // namespace kvtest
