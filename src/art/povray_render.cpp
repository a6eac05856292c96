#include "art/povray_render.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "art/art_sources.h"
#include "art/scratch.h"
#include "art/text.h"

namespace art {

namespace fs = std::filesystem;

namespace {
// A directory under /tmp: POV-Ray's own configuration lets it write there.
// The next build removes one that a killed build left.
struct RenderDir {
  RenderDir() : scratch(fs::temp_directory_path(), "kvbuild-povray-"), path(scratch.path()) {}
  ScratchDir scratch;
  const fs::path& path;
};

// Runs one POV-Ray process; 0 or the error. The child starts with no
// signal blocked (kvbuild takes its signals on a thread of its own), is
// recorded so that a signal to kvbuild stops it, and is stopped by the
// kernel when kvbuild dies however it dies (SIGKILL included).
int spawn(pid_t& pid, std::vector<char*>& argv, char* const* env, const fs::path& dir,
          const std::string& log) {
  if (::access(argv[0], X_OK) != 0) return errno;
  const pid_t parent = ::getpid();
  return start_recorded_child(
      [&](pid_t& started) {
        started = ::fork();
        if (started != 0) return started < 0 ? errno : 0;
        // The child: calls that are safe after fork only, then the program.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);  // kvbuild died before the line above
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(1, 2) < 0 || ::chdir(dir.c_str()) != 0)
          ::_exit(127);
        ::execve(argv[0], argv.data(), env);
        ::_exit(127);
      },
      pid);
}

std::string tail_of(const fs::path& file) {
  std::ifstream in(file);
  std::string text(std::istreambuf_iterator<char>(in), {});
  return text.size() > 400 ? text.substr(text.size() - 400) : text;
}
// The command line of one render: fixed settings (no jitter, no display,
// four threads), so that the same scene gives the same pixels.
std::vector<std::string> povray_arguments(const PovScene& scene) {
  const std::string stem = fs::path(scene.source).stem().string();
  return {KV_POVRAY_PROGRAM,
          "+I" + scene.source,
          "+O" + stem + ".png",
          "+W" + std::to_string(scene.width),
          "+H" + std::to_string(scene.height),
          "+FN8",
          scene.alpha ? "+UA" : "-UA",
          "+Q9",
          "+A0.1",
          "+AM2",
          "+R2",
          "-J",
          "+WT4",
          "-D",
          "-V",
          "-P"};
}

// The renders in the order of the scenes; empty (and the art error) when one
// fails. A scene's font files are copied beside it under their own names.
std::vector<RgbaImage> povray_render(std::span<const PovScene> scenes) {
  RenderDir dir;
  if (dir.path.empty())
    return art_fail("cannot make a directory for POV-Ray in " + fs::temp_directory_path().string() +
                    ": " + std::strerror(dir.scratch.error())),
           std::vector<RgbaImage>{};
  std::error_code ec;
  for (const PovScene& scene : scenes) {
    const std::optional<std::string_view> text = art_source(scene.source);
    if (!text) return {};
    std::ofstream(dir.path / scene.source, std::ios::binary) << *text;
    for (const std::string& family : scene.fonts) {
      const char* file = truetype_file(family);
      if (!file)
        return art_fail(scene.source + ": no font file for " + family), std::vector<RgbaImage>{};
      fs::copy_file(file, dir.path / fs::path(file).filename(),
                    fs::copy_options::overwrite_existing, ec);
      if (ec)
        return art_fail(std::string("cannot copy ") + file + " for POV-Ray"),
               std::vector<RgbaImage>{};
    }
  }

  const std::string home = "HOME=" + dir.path.string();
  char* const env[] = {const_cast<char*>(home.c_str()), nullptr};
  std::vector<pid_t> running;
  for (const PovScene& scene : scenes) {
    const std::string stem = fs::path(scene.source).stem().string();
    std::vector<std::string> args = povray_arguments(scene);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (spawn(pid, argv, env, dir.path, (dir.path / (stem + ".log")).string()) != 0) {
      for (pid_t p : running) {
        waitpid(p, nullptr, 0);
        child_ended(p);
      }
      return art_fail(std::string("cannot run ") + KV_POVRAY_PROGRAM), std::vector<RgbaImage>{};
    }
    running.push_back(pid);
  }

  bool all_ran = true;
  std::string why;
  for (size_t i = 0; i < running.size(); ++i) {
    int status = 0;
    waitpid(running[i], &status, 0);
    child_ended(running[i]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (all_ran)
        why = "POV-Ray failed on " + scenes[i].source + ": " +
              tail_of(dir.path / (fs::path(scenes[i].source).stem().string() + ".log"));
      all_ran = false;
    }
  }
  if (!all_ran) return art_fail(why), std::vector<RgbaImage>{};

  std::vector<RgbaImage> renders;
  for (const PovScene& scene : scenes) {
    std::string error;
    RgbaImage image = load_png(dir.path / (fs::path(scene.source).stem().string() + ".png"), error);
    if (image.width != scene.width || image.height != scene.height)
      return art_fail("POV-Ray gave no picture for " + scene.source + " " + error),
             std::vector<RgbaImage>{};
    renders.push_back(std::move(image));
  }
  return renders;
}

// The position in this list is also the index of the render, so both must keep the same order.
const std::array<PovScene, 4> POV_SCENES{{
    {"kvlab.pov", 320, 200, false, {"DejaVu Sans Bold"}},
    {"ball.pov", 16, 16, true},
    {"pmbeer.pov", 320, 200, false, {"DejaVu Sans Bold"}},
    {"title.pov", 320, 90, true, {"DejaVu Sans Bold"}},
}};

// The renders of POV_SCENES, made on first use.
std::vector<RgbaImage>& renders() {
  static std::vector<RgbaImage> made;
  return made;
}
}  // namespace

const RgbaImage* povray_picture(std::string_view source) {
  const auto scene = std::find_if(POV_SCENES.begin(), POV_SCENES.end(),
                                  [&](const PovScene& s) { return s.source == source; });
  if (scene == POV_SCENES.end())
    return art_fail("no POV-Ray scene " + std::string(source)), nullptr;
  if (renders().empty()) renders() = povray_render(POV_SCENES);
  if (renders().empty()) return nullptr;
  return &renders()[size_t(scene - POV_SCENES.begin())];
}

}  // namespace art
