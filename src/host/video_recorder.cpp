#include "host/video_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace host {

namespace {

constexpr const char* ENCODER_THREADS = "4";

std::vector<std::string> encoder_arguments(RecordingFormat format, const std::filesystem::path& file) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "yuv4mpegpipe", "-i", "pipe:0"};
  // The encoders split their work by the thread count, and by default take
  // it from the host's cores: a fixed count gives the same bytes everywhere.
  // The container gets no date, random identifier or version string either.
  if (format == RecordingFormat::WEBM) {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-row-mt", "1", "-crf", "32", "-b:v", "0"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
  }
  args.insert(args.end(), {"-threads", ENCODER_THREADS, "-fflags", "+bitexact", "-flags:v", "+bitexact"});
  if (format == RecordingFormat::MP4) args.insert(args.end(), {"-movflags", "+faststart"});
  args.push_back("-pix_fmt");
  args.push_back("yuv420p");
  args.push_back(file.string());
  return args;
}

}  // namespace

RecordingFormat recording_format(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".y4m") return RecordingFormat::Y4M;
  if (ext == ".mp4") return RecordingFormat::MP4;
  if (ext == ".mkv") return RecordingFormat::MKV;
  if (ext == ".webm") return RecordingFormat::WEBM;
  return RecordingFormat::UNKNOWN;
}

Yuv rgb_to_yuv(int r, int g, int b) {
  return {uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

std::string y4m_header() {
  return "YUV4MPEG2 W" + std::to_string(CANVAS_WIDTH) + " H" + std::to_string(CANVAS_HEIGHT) + " F" +
         std::to_string(FRAME_RATE_NUM) + ":" + std::to_string(FRAME_RATE_DEN) +
         " Ip A5:6 C420jpeg XCOLORRANGE=LIMITED\n";
}

void canvas_to_yuv420(const RgbImage& canvas, std::vector<uint8_t>& planes) {
  const int w = canvas.width, h = canvas.height, cw = w / 2, ch = h / 2;
  planes.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  uint8_t* y_plane = planes.data();
  uint8_t* u_plane = y_plane + size_t(w) * h;
  uint8_t* v_plane = u_plane + size_t(cw) * ch;
  const uint8_t* rgb = canvas.rgb.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb + (size_t(y) * w + x) * 3;
      y_plane[size_t(y) * w + x] = rgb_to_yuv(p[0], p[1], p[2]).y;
    }
  // Chroma of the mean colour of each 2 x 2 block (sited at its centre).
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = rgb + (size_t(2 * y + dy) * w + 2 * x + dx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      const Yuv c = rgb_to_yuv((sum[0] + 2) >> 2, (sum[1] + 2) >> 2, (sum[2] + 2) >> 2);
      u_plane[size_t(y) * cw + x] = c.u;
      v_plane[size_t(y) * cw + x] = c.v;
    }
}

void frame_to_yuv420(const pc::Frame& frame, RgbImage& canvas, std::vector<uint8_t>& planes) {
  if (frame.width * 2 != CANVAS_WIDTH || frame.height * 2 != CANVAS_HEIGHT) {
    frame_to_canvas(frame, canvas);
    canvas_to_yuv420(canvas, planes);
    return;
  }
  // Doubled pixels: each 2 x 2 block is one pixel, its chroma that pixel's own.
  std::array<Yuv, 256> lut;
  for (size_t i = 0; i < lut.size(); ++i) lut[i] = rgb_to_yuv(frame.palette[i].r, frame.palette[i].g, frame.palette[i].b);
  const size_t w = size_t(frame.width), h = size_t(frame.height);
  planes.resize(4 * w * h + 2 * w * h);
  uint8_t* y_plane = planes.data();
  uint8_t* u_plane = y_plane + 4 * w * h;
  uint8_t* v_plane = u_plane + w * h;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* in = frame.pixels.data() + y * w;
    uint8_t* top = y_plane + 2 * y * 2 * w;
    uint8_t* bottom = top + 2 * w;
    for (size_t x = 0; x < w; ++x) {
      const Yuv c = lut[in[x]];
      top[2 * x] = top[2 * x + 1] = bottom[2 * x] = bottom[2 * x + 1] = c.y;
      u_plane[y * w + x] = c.u;
      v_plane[y * w + x] = c.v;
    }
  }
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const std::filesystem::path& file, std::string& error) {
  const RecordingFormat format = recording_format(file);
  if (format == RecordingFormat::UNKNOWN) {
    error = file.string() + ": a recording's name must end in .mp4, .mkv, .webm or .y4m";
    return nullptr;
  }
  std::FILE* out = nullptr;
  pid_t encoder = 0;
  if (format == RecordingFormat::Y4M) {
    out = std::fopen(file.c_str(), "wb");
    if (!out) {
      error = file.string() + ": " + std::strerror(errno);
      return nullptr;
    }
  } else {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
      return nullptr;
    }
    // A dead encoder must show as a failed write, not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    const std::vector<std::string> args = encoder_arguments(format, file);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&encoder, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (rc != 0) {
      ::close(pipe_fds[1]);
      error = std::string("cannot start the ffmpeg program (needed for ") + file.extension().string() +
              "): " + std::strerror(rc);
      return nullptr;
    }
    out = ::fdopen(pipe_fds[1], "wb");
  }
  const std::string header = y4m_header();
  std::fwrite(header.data(), 1, header.size(), out);
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(out, encoder, file));
}

VideoRecorder::~VideoRecorder() {
  std::string ignored;
  finish(ignored);
}

void VideoRecorder::show(const pc::Frame& frame) {
  if (!out_ || write_failed_) return;
  frame_to_yuv420(frame, canvas_, planes_);
  static constexpr char FRAME_TAG[] = "FRAME\n";
  write_failed_ = std::fwrite(FRAME_TAG, 1, sizeof FRAME_TAG - 1, out_) != sizeof FRAME_TAG - 1 ||
                  std::fwrite(planes_.data(), 1, planes_.size(), out_) != planes_.size();
}

bool VideoRecorder::finish(std::string& error) {
  if (!out_) return true;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  bool ok = closed && !write_failed_;
  if (encoder_) {
    int status = 0;
    while (::waitpid(encoder_, &status, 0) < 0 && errno == EINTR) {
    }
    encoder_ = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error = file_.string() + ": ffmpeg failed to encode the recording";
      return false;
    }
  }
  if (!ok) error = file_.string() + ": writing the recording failed";
  return ok;
}

}  // namespace host
