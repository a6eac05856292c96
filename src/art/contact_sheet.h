// One PNG with every picture, sprite and palette that the art puts into the
// volume, each decoded with the program's own readers from the current DOS
// directory (the mounted volume) and labelled with its file name.
#pragma once

#include <filesystem>

namespace art {

// False and the art error when a file cannot be read or the PNG written.
bool write_contact_sheet(const std::filesystem::path& png);

}  // namespace art
