/*
 * Looks up embedded art by exact name and keeps the latest failure message in one string shared by
 * the process.
 */
#include "art/art_sources.h"

namespace art {

namespace {
std::string& error_text() {
  static std::string text;
  return text;
}
}  // namespace

// The view points into the embedded bytes, without a copy.
std::optional<std::string_view> art_source(std::string_view name) {
  for (size_t i = 0; i < EMBEDDED_ART_SOURCES_COUNT; ++i)
    if (name == EMBEDDED_ART_SOURCES[i].name)
      return std::string_view(reinterpret_cast<const char*>(EMBEDDED_ART_SOURCES[i].bytes), EMBEDDED_ART_SOURCES[i].size);
  art_fail("no art source art/" + std::string(name));
  return std::nullopt;
}

// A later success does not clear the message.
const std::string& art_error() { return error_text(); }

bool art_fail(std::string message) {
  error_text() = std::move(message);
  return false;
}

}  // namespace art
