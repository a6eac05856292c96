// kvbuild [--art DIR] [--picture NAME=FILE.png]... [--contact-sheet FILE.png]
// OUT.vol: makes the presentation's volume from scratch. kvbuild --icons DIR:
// the desktop icons. kvbuild --export-art DIR: the art's sources to edit.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "art/app_icon.h"
#include "art/art_sources.h"
#include "art/picture_overrides.h"
#include "pc/standard_output.h"
#include "tools/kvbuild.h"
#include "tools/kvbuild_signals.h"
#include "tools/printable.h"

#ifndef KV_VERSION
// Has to be a string literal: the version line joins it to its neighbours at compile time.
#define KV_VERSION "unknown"
#endif

namespace {

// Status 2 stands for a command line that cannot be used, while work that was tried and failed
// ends with 1.
int refuse(const std::string& problem) {
  std::fprintf(stderr, "kvbuild: %s (see kvbuild --help)\n", tools::printable(problem).c_str());
  return 2;
}

constexpr char HELP[] =
    "usage: kvbuild [--art DIR] [--picture NAME=FILE.png]... [--contact-sheet FILE.png] OUT.vol\n"
    "       kvbuild --icons DIR\n"
    "       kvbuild --export-art DIR\n"
    "Makes the volume the presentation plays from: the video driver, tables, palettes,\n"
    "pictures and sprites. OUT.vol's directory must exist.\n"
    "  --art DIR                   build from the art sources in DIR (laid out as --export-art\n"
    "                              writes them) instead of the built-in ones\n"
    "  --picture NAME=FILE.png     your PNG in place of the picture NAME (kvlab.gif, lab256.gif,\n"
    "                              pmbeer.gif, face.gif, cred01.gif .. cred03.gif): scaled and\n"
    "                              cropped to its size, quantised into the colours its scene "
    "leaves\n"
    "                              free; repeatable\n"
    "  --contact-sheet FILE.png    also write one PNG with every picture, sprite and palette\n"
    "  --icons DIR                 write the desktop icons into the existing DIR instead, as an\n"
    "                              icon theme holds them (hicolor/48x48/apps/kvdemo.png, ...)\n"
    "  --export-art DIR            write the built-in art sources (drawings, scenes, texts,\n"
    "                              palettes) into the new or empty DIR, to edit and build with "
    "--art\n"
    "  -h, --help                  this text\n"
    "  --version                   the version\n";

// Handles the forms that build no volume first, then reads options and operands in one pass, then
// builds. Everything wrong with the command line is refused before the build starts.
int run(const std::vector<std::string_view>& args) {
  namespace fs = std::filesystem;
  // Help and version count only as the sole argument; beside others they reach the option loop and
  // are refused there as unknown.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(HELP, stdout);
    return pc::finish_standard_output("kvbuild", 0);
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fputs("kvbuild " KV_VERSION "\n", stdout);
    return pc::finish_standard_output("kvbuild", 0);
  }
  // Recognised only in first place, and it must have exactly one value after it.
  if (!args.empty() && args[0] == "--icons") {
    if (args.size() != 2) return refuse("--icons takes one directory and nothing else");
    if (!art::write_icons(args[1])) {
      std::fprintf(stderr, "kvbuild: --icons: %s\n", tools::printable(art::art_error()).c_str());
      return 1;
    }
    return 0;
  }
  if (!args.empty() && args[0] == "--export-art") {
    if (args.size() != 2) return refuse("--export-art takes one directory and nothing else");
    if (!art::export_art(args[1])) {
      std::fprintf(stderr, "kvbuild: --export-art: %s\n",
                   tools::printable(art::art_error()).c_str());
      return 1;
    }
    return 0;
  }
  std::vector<std::string_view> operands;
  std::string sheet;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--picture" || a == "--contact-sheet" || a == "--art") {
      if (i + 1 == args.size()) return refuse(std::string(a) + " needs a value");
      // Advancing i here consumes the value, so a value that begins with a dash is not taken for
      // an option.
      const std::string_view value = args[++i];
      if (a == "--art") {
        // Applied as soon as it is read, so the art directory is set before any step of the build
        // runs.
        if (!art::use_art_directory(value)) return refuse("--art: " + art::art_error());
        continue;
      }
      if (a == "--contact-sheet") {
        const fs::path dir =
            fs::path(value).has_parent_path() ? fs::path(value).parent_path() : fs::path(".");
        std::error_code ec;
        // The comparison is case-sensitive: sheet.png passes and sheet.PNG is refused. This and
        // the directory are checked now because the sheet is written only at the very end.
        if (!fs::path(value).extension().string().ends_with(".png"))
          return refuse("--contact-sheet " + std::string(value) + ": the sheet is a .png file");
        if (!fs::is_directory(dir, ec))
          return refuse("--contact-sheet " + std::string(value) + ": no such directory " +
                        dir.string());
        sheet = value;
        continue;
      }
      // Splits at the first equals sign, so face.gif=a=b.png means the picture face.gif and the
      // file a=b.png. An empty name or an empty file is refused.
      const size_t equals = value.find('=');
      if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size())
        return refuse("--picture " + std::string(value) + ": expected NAME=FILE.png");
      std::string error;
      if (!art::set_picture_override(value.substr(0, equals), fs::path(value.substr(equals + 1)),
                                     error))
        return refuse("--picture: " + error);
    } else if (a.starts_with('-') && a.size() > 1) {
      return refuse("unknown option '" + std::string(a) + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1) return refuse("expected one argument, the volume to make (OUT.vol)");
  std::string error, output;
  // The sheet is drawn from the finished volume, so it is tried only after the build. If it fails,
  // the status is 1 although the volume is already in place.
  const bool built = tools::build_volume(operands[0], error, output) &&
                     (sheet.empty() || tools::write_contact_sheet(operands[0], sheet, error));
  // The program's own lines ("Can't write file plasma2.dat !") end without
  // a newline; kvbuild's line comes on a line of its own.
  if (!output.empty())
    std::fprintf(stderr, "%s%s", output.c_str(), output.ends_with('\n') ? "" : "\n");
  if (!built) {
    std::fprintf(stderr, "kvbuild: %s\n", tools::printable(error).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede everything else: threads inherit the signal mask of the thread that starts them,
  // so one started earlier could still receive these signals.
  tools::end_cleanly_on_signals();
  // No exception ends kvbuild unsaid; the temporary folders go on the way out.
  try {
    // The views point into argv, which lives as long as the process, so run may keep them without
    // copying.
    return run(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base class, and reported with a fixed string so that the
    // message needs no allocation of its own.
    std::fputs("kvbuild: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvbuild: %s\n", tools::printable(e.what()).c_str());
  }
  // Reached only after one of the handlers above.
  return 1;
}
