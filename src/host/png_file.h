// PNG files of frames (libpng): the frame's own pixels and palette (an
// indexed PNG, so nothing is lost and little is written; RGB when the
// palette changed while the frame was shown) at its own size, with the
// pixel aspect of the 4:3 CRT in the pHYs chunk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/output.h"

namespace host {

// False with a one-line reason when the file cannot be written.
bool write_png(const std::filesystem::path& file, const pc::Frame& frame, std::string& error);

// --frames DIR: every frame as DIR/000000.png, DIR/000001.png, ...
// The frame files an earlier run left in dir (000000.png, 000001.png, ...).
std::vector<std::filesystem::path> frame_files_in(const std::filesystem::path& dir);

class FrameFiles : public Output {
 public:
  // With replace, the frame files already in dir are removed first, so that
  // none beyond this run's end is left over.
  FrameFiles(std::filesystem::path dir, bool replace);
  void show(const pc::Frame& frame) override;
  // Frames that cannot be written end the run, as a recording's do.
  bool closed() const override { return !error_.empty(); }
  bool finish(std::string& error) override;

 private:
  std::filesystem::path dir_;
  uint64_t next_ = 0;
  std::string error_;
};

}  // namespace host
