// The editable sources of the art (SVG drawings, POV-Ray scenes, texts,
// colour stops), in the repository's art/ folder, and the one error string
// of the art steps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace art {

std::filesystem::path art_source_dir();
// The whole file art/NAME, or nothing (and the art error says why).
std::optional<std::string> art_source(std::string_view name);

// Why the last art step failed.
const std::string& art_error();
bool art_fail(std::string message);  // sets it, false

}  // namespace art
