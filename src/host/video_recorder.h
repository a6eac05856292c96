// Video recordings of every retrace frame, at the VGA's 70.086 frames a
// second (25.175 MHz / (800 x 449), exactly 125875/1796).
//
// The frames go on the 640 x 400 canvas (frame_image.h) into a YUV4MPEG2
// stream (frame_yuv.h): 4:2:0 with centred chroma, BT.601 studio range,
// pixels 5:6 so that players show 4:3. A graphics frame loses nothing: its
// pixels are doubled, so each chroma sample is one pixel's own. ".y4m" writes that
// stream to the file; ".mp4", ".mkv" and ".webm" pipe it into the ffmpeg
// program, started as a child process, which encodes it (H.264, or VP9
// in .webm at 640 x 600, so that its display size is exactly 4:3).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/frame_yuv.h"
#include "host/output.h"

namespace host {

enum class RecordingFormat { UNKNOWN, Y4M, MP4, MKV, WEBM };
RecordingFormat recording_format(const std::filesystem::path& file);
// The format a recording to file is written in: by its name, and the raw
// stream for a device or a pipe whose name gives none (/dev/null, /dev/fd/3).
RecordingFormat recording_stream_format(const std::filesystem::path& file);

inline constexpr int FRAME_RATE_NUM = 125875;  // retraces in 1796 seconds
inline constexpr int FRAME_RATE_DEN = 1796;

// The stream's header line.
std::string y4m_header();

class VideoRecorder : public Output {
 public:
  // Null with a reason when the file or the encoder cannot be started.
  static std::unique_ptr<VideoRecorder> open(const std::filesystem::path& file, std::string& error);
  ~VideoRecorder() override;
  // The window's CRT look on the canvas (crt_scaler.h: two rows a line of
  // 320 x 200), through RGB: slower, and never unless asked.
  void set_crt_look(bool on) { crt_look_ = on; }
  // For measurement: the frames converted in this way (yuv_ways()).
  void set_yuv_way(const YuvWay& way) { planes_.way = &way; }

  void show(const pc::Frame& frame) override;
  // A recording that cannot be written ends the run: it is reported at once.
  bool closed() const override { return !error_.empty(); }
  bool finish(std::string& error) override;

 private:
  VideoRecorder(int out, pid_t encoder, int encoder_log, std::filesystem::path file, bool own_file)
      : out_(out),
        encoder_(encoder),
        encoded_(encoder != 0),
        encoder_log_(encoder_log),
        file_(std::move(file)),
        own_file_(own_file) {}
  // Whole or not at all: a failure (a full disk, an encoder that ended or
  // stopped reading) is kept in error_ and ends the writing.
  void write_all(const uint8_t* data, size_t size);
  void write_all(std::vector<iovec>& pieces);
  // The encoder has ended (its status is kept) or was stopped.
  bool encoder_stopped();
  // After a failure: the stream cut to its last whole frame, or the file
  // removed, and error_ completed to say so with the system's reason.
  void settle_failed_file(const std::string& encoder_messages);

  int out_;        // the file, or the pipe to the encoder (non-blocking)
  pid_t encoder_;  // 0 when writing the file itself
  std::optional<int> encoder_status_;
  bool encoded_;     // through the encoder: its file cannot be cut to a whole frame
  int encoder_log_;  // the encoder's messages (an unnamed file), read only when it fails
  std::filesystem::path file_;
  bool own_file_;  // a regular file of this path's own, not a device, a pipe or a link: it may be
                   // removed
  uint64_t written_ = 0, whole_bytes_ = 0, whole_frames_ = 0;
  RgbImage canvas_;
  YuvFrame planes_;
  bool crt_look_ = false;
  std::vector<uint32_t> look_;  // the CRT look of the canvas for frames of look_lines_ lines
  int look_lines_ = 0;
  std::vector<iovec> pieces_;
  std::string error_;
};

}  // namespace host
