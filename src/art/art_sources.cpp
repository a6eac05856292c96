/*
 * Serves art sources by name, from the copies built into the program or, once use_art_directory
 * has set one, from a host directory. Directory files are read on first request and kept, so the
 * views handed out point into stored text. Failures go through art_fail, which records the message
 * that art_error returns.
 */
#include "art/art_sources.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace art {

namespace {
std::string& error_text() {
  static std::string text;
  return text;
}

// The directory of use_art_directory, and the files read from it so far
// (their views stay valid for the run).
struct ArtDirectory {
  std::filesystem::path dir;
  // Map nodes do not move when others are added, so a view of one file survives the reading of the
  // next. The transparent less<> finds a string_view without building a string.
  std::map<std::string, std::string, std::less<>> files;
};
ArtDirectory& art_directory() {
  static ArtDirectory directory;
  return directory;
}

std::optional<std::string_view> directory_source(std::string_view name) {
  ArtDirectory& art = art_directory();
  if (const auto found = art.files.find(name); found != art.files.end()) return found->second;
  const std::filesystem::path path = art.dir / std::string(name);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) {
    art_fail("cannot read the art source " + path.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  return art.files.emplace(std::string(name), bytes.str()).first->second;
}
}  // namespace

std::optional<std::string_view> art_source(std::string_view name) {
  // A set directory replaces the built-in sources entirely: a file it lacks is an error, with no
  // fall back.
  if (!art_directory().dir.empty()) return directory_source(name);
  for (size_t i = 0; i < EMBEDDED_ART_SOURCES_COUNT; ++i)
    if (name == EMBEDDED_ART_SOURCES[i].name)
      return std::string_view(reinterpret_cast<const char*>(EMBEDDED_ART_SOURCES[i].bytes),
                              EMBEDDED_ART_SOURCES[i].size);
  art_fail("no art source art/" + std::string(name));
  return std::nullopt;
}

bool use_art_directory(const std::filesystem::path& dir) {
  if (dir.empty()) {
    art_directory() = {};
    return true;
  }
  std::error_code ec;
  // A plain file leaves ec clear, hence the second wording.
  if (!std::filesystem::is_directory(dir, ec))
    return art_fail(dir.string() + ": " + (ec ? ec.message() : "not a directory"));
  // The map is replaced too, so names read from a former directory are read anew.
  art_directory() = {dir, {}};
  return true;
}

bool export_art(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A failure part way leaves the files already written, so a retry into the same directory is
  // refused until it is emptied.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec)))
    return art_fail(dir.string() + ": exists and is not an empty directory");
  for (size_t i = 0; i < EMBEDDED_ART_SOURCES_COUNT; ++i) {
    const fs::path path = dir / EMBEDDED_ART_SOURCES[i].name;
    // Tests ec, since create_directories also returns false when the directory already exists.
    if (fs::create_directories(path.parent_path(), ec); ec)
      return art_fail("cannot make " + path.parent_path().string() + ": " + ec.message());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(EMBEDDED_ART_SOURCES[i].bytes),
              std::streamsize(EMBEDDED_ART_SOURCES[i].size));
    // Flushing here brings out write errors that the destructor would swallow.
    if (!out.flush())
      return art_fail("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  return true;
}

const std::string& art_error() { return error_text(); }

// Returns false so that a bool step can record and fail in one statement. Success does not clear
// the text, so it has meaning only after a failure.
bool art_fail(std::string message) {
  error_text() = std::move(message);
  return false;
}

}  // namespace art
