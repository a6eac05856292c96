// PNG files of frames (libpng): the frame's own pixels and palette (an
// indexed PNG, so nothing is lost and little is written; RGB when the
// palette changed while the frame was shown) at its own size, with the
// pixel aspect of the 4:3 CRT in the pHYs chunk.
#pragma once

#include <filesystem>
#include <string>

#include "host/output.h"

namespace host {

// False with a one-line reason when the file cannot be written.
bool write_png(const std::filesystem::path& file, const pc::Frame& frame, std::string& error);

// --frames DIR: every frame as DIR/000000.png, DIR/000001.png, ...
class FrameFiles : public Output {
 public:
  explicit FrameFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void show(const pc::Frame& frame) override;
  bool finish(std::string& error) override;

 private:
  std::filesystem::path dir_;
  uint64_t next_ = 0;
  std::string error_;
};

}  // namespace host
