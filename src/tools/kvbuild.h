// Building "kvdemo.vol": every file the presentation reads, made by the
// program's own generators and writers on an emulated PC whose C: is a
// staging directory, then imported into a new volume with the volume
// maintenance operations.
//
// The PC's clock starts at a fixed date (the third plasma's generator seeds
// from the time of day), so the same sources give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tools {

// 1994-11-05 18:30:00, local time: the date every build runs at.
inline constexpr int64_t BUILD_CLOCK_START = 784060200;

// One step of the build: what makes the files and the files it makes, in
// the order they go into the volume.
struct BuildStep {
  bool (*make)();
  std::initializer_list<std::string_view> files;
};

std::span<const BuildStep> build_steps();

// Runs every step on an emulated PC whose C: is `dir` (which must exist):
// the files of the steps are left there, loose. On failure the result is
// false and `error` says why; whatever the program printed is in `output`.
bool build_files(const std::filesystem::path& dir, std::string& error, std::string& output);

// Makes the volume at `out`. On failure the result is false and `error`
// says why; whatever the program printed on the way is in `output`.
bool build_volume(const std::filesystem::path& out, std::string& error, std::string& output);

// Writes the contact sheet of the art in the volume `volume` (see
// art/contact_sheet.h) to `png`, reading the volume on a PC of its own.
bool write_contact_sheet(const std::filesystem::path& volume, const std::filesystem::path& png,
                         std::string& error);

}  // namespace tools
