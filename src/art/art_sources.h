// The editable sources of the art (SVG drawings, POV-Ray scenes, texts,
// colour stops), kept in the repository's art/ folder and built into the
// program (cmake/EmbedFiles.cmake), and the one error string of the art
// steps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace art {

struct EmbeddedFile {
  const char* name;  // relative to art/, e.g. "palettes/vecs.txt"
  const unsigned char* bytes;
  size_t size;
};
extern const EmbeddedFile EMBEDDED_ART_SOURCES[];
extern const size_t EMBEDDED_ART_SOURCES_COUNT;

// The whole file art/NAME, or nothing (and the art error says why).
std::optional<std::string_view> art_source(std::string_view name);

// Why the last art step failed.
const std::string& art_error();
bool art_fail(std::string message);  // sets it, false

}  // namespace art
