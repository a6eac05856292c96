// The benchmarks that run the project's programs and the system's tools as
// processes, as a user runs them: a work folder of the run's own, the
// programs built beside kvdemo, and the wall time of one run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// TMP/kvbench-NAME-PID, made at the first call and removed with what it
// holds when the benchmark program ends.
inline std::filesystem::path bench_work_dir(const std::string& name) {
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder dir = [&] {
    const std::filesystem::path d = std::filesystem::temp_directory_path() /
                                    ("kvbench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return Folder{d};
  }();
  return dir.path;
}

// A program of the build (kvvol, kvdemo): one level above the benchmarks.
inline std::filesystem::path built_program(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

// Runs a program and waits; the wall time in seconds, or -1 when it failed.
// `quiet`: its standard output goes to /dev/null.
inline double timed_run(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0
             ? std::chrono::duration<double>(t1 - t0).count()
             : -1;
}
