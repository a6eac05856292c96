#include "art/art_sources.h"

#include <fstream>
#include <iterator>

namespace art {

namespace {
std::string& error_text() {
  static std::string text;
  return text;
}
}  // namespace

std::filesystem::path art_source_dir() { return KV_ART_SOURCE_DIR; }

std::optional<std::string> art_source(std::string_view name) {
  const std::filesystem::path path = art_source_dir() / std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    art_fail("cannot read the art source " + path.string());
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& art_error() { return error_text(); }

bool art_fail(std::string message) {
  error_text() = std::move(message);
  return false;
}

}  // namespace art
