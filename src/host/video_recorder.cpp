#include "host/video_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "host/crt_scaler.h"

extern char** environ;

namespace host {

namespace {

constexpr const char* ENCODER_THREADS = "4";
constexpr int PIPE_AHEAD = 1 << 20;
constexpr int ENCODER_POLL_MS = 20;
// No encoder keeps a frame waiting this long while it works.
constexpr auto ENCODER_STALL_LIMIT = std::chrono::seconds(10);
// Finishing the file after the last frame: moving the index to the front of an .mp4.
constexpr auto ENCODER_FINISH_LIMIT = std::chrono::seconds(120);

std::vector<std::string> encoder_arguments(RecordingFormat format,
                                           const std::filesystem::path& file) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f",     "yuv4mpegpipe", "-i",        "pipe:0"};
  // The encoders split their work by the thread count, and by default take
  // it from the host's cores: a fixed count gives the same bytes everywhere.
  // The container gets no date, random identifier or version string either.
  if (format == RecordingFormat::WEBM) {
    // WebM states the shape as a display width at the coded height, and
    // 400 rows have no whole 4:3 width: the rows are tripled from the
    // frame's (each 200-line row three, 5:4 pixels), which 600 rows have.
    args.insert(args.end(), {"-vf", "scale=640:600:flags=neighbor,setsar=5/4"});
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-row-mt", "1", "-crf", "32", "-b:v", "0"});
  } else {
    // ultrafast at crf 21 is over twice as fast as veryfast at 18, at a
    // higher PSNR against the stream (bench/record_speed.sh).
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "21"});
  }
  args.insert(args.end(),
              {"-threads", ENCODER_THREADS, "-fflags", "+bitexact", "-flags:v", "+bitexact"});
  if (format == RecordingFormat::MP4) args.insert(args.end(), {"-movflags", "+faststart"});
  // What the stream holds, so that players convert it back exactly: BT.601
  // matrix in studio range, of sRGB colours (the palette's).
  args.insert(args.end(), {"-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries",
                           "bt709", "-color_trc", "iec61966-2-1"});
  args.push_back("-pix_fmt");
  args.push_back("yuv420p");
  args.push_back(file.string());
  return args;
}

// The whole of an unnamed file, from its start.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) return text;
    text.append(buffer, size_t(got));
    at += got;
  }
}

// The system's reason for a failure (such as "No space left on device")
// that comes first in a program's messages, or "".
std::string system_reason_in(const std::string& messages) {
  size_t first = std::string::npos;
  std::string reason;
  for (int e = 1; e <= EHWPOISON; ++e) {
    const std::string text = std::strerror(e);
    const size_t at = messages.find(text);
    if (at < first) first = at, reason = text;
  }
  return reason;
}

}  // namespace

RecordingFormat recording_format(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // Lower case first, so that .MP4 is accepted too.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".y4m") return RecordingFormat::Y4M;
  if (ext == ".mp4") return RecordingFormat::MP4;
  if (ext == ".mkv") return RecordingFormat::MKV;
  if (ext == ".webm") return RecordingFormat::WEBM;
  return RecordingFormat::UNKNOWN;
}

RecordingFormat recording_stream_format(const std::filesystem::path& file) {
  const RecordingFormat named = recording_format(file);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  const bool device_or_pipe =
      std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status) ||
      std::filesystem::is_fifo(status) || std::filesystem::is_socket(status);
  return named == RecordingFormat::UNKNOWN && device_or_pipe ? RecordingFormat::Y4M : named;
}

std::string y4m_header() {
  return "YUV4MPEG2 W" + std::to_string(CANVAS_WIDTH) + " H" + std::to_string(CANVAS_HEIGHT) +
         " F" + std::to_string(FRAME_RATE_NUM) + ":" + std::to_string(FRAME_RATE_DEN) +
         " Ip A5:6 C420jpeg XCOLORRANGE=LIMITED\n";
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const std::filesystem::path& file,
                                                   std::string& error) {
  const RecordingFormat format = recording_stream_format(file);
  if (format == RecordingFormat::UNKNOWN) {
    error = file.string() + ": a recording's name must end in .mp4, .mkv, .webm or .y4m";
    return nullptr;
  }
  int out = -1, encoder_log = -1;
  pid_t encoder = 0;
  std::error_code ec;
  // Only a file of this path's own may be removed: never a device, a pipe or a link.
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  const bool own_file =
      !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
  if (format == RecordingFormat::Y4M) {
    out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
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
    // Its messages are kept, not shown: a failure is one line of ours, with
    // the system's reason found in them.
    encoder_log = ::memfd_create("ffmpeg messages", MFD_CLOEXEC);
    if (encoder_log >= 0) posix_spawn_file_actions_adddup2(&actions, encoder_log, STDERR_FILENO);
    // A process group of its own: Ctrl+C in the terminal reaches kvdemo
    // alone, which ends the stream so that ffmpeg completes the file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::vector<std::string> args = encoder_arguments(format, file);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&encoder, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (rc != 0) {
      ::close(pipe_fds[1]);
      if (encoder_log >= 0) ::close(encoder_log);
      error = std::string("cannot start the ffmpeg program (needed for ") +
              file.extension().string() + "): " + std::strerror(rc);
      return nullptr;
    }
    // Room for a few frames ahead of the encoder, so that neither side
    // waits for the other each frame: 1 MB, the most the system gives a
    // user by default (where it gives less, the pipe keeps its size).
    ::fcntl(pipe_fds[1], F_SETPIPE_SZ, PIPE_AHEAD);
    // Writes that do not block: an encoder that stops reading is noticed.
    ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
    out = pipe_fds[1];
  }
  std::unique_ptr<VideoRecorder> recorder(
      new VideoRecorder(out, encoder, encoder_log, file, own_file));
  const std::string header = y4m_header();
  recorder->write_all(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  recorder->whole_bytes_ = recorder->written_;
  return recorder;
}

// Completes a recording that was not finished explicitly; an error at this point has nowhere to
// go.
VideoRecorder::~VideoRecorder() {
  std::string ignored;
  finish(ignored);
}

// True when the encoder has ended, or when a pause by a signal is newly reported. Just the first
// case fills encoder_status_, which is how finish tells them apart. The status is kept because
// waitpid hands over an ended child once.
bool VideoRecorder::encoder_stopped() {
  if (!encoder_ || encoder_status_) return encoder_status_.has_value();
  int status = 0;
  if (::waitpid(encoder_, &status, WNOHANG | WUNTRACED) != encoder_) return false;
  if (!WIFSTOPPED(status)) encoder_status_ = status;
  return true;
}

void VideoRecorder::write_all(const uint8_t* data, size_t size) {
  std::vector<iovec> one{{const_cast<uint8_t*>(data), size}};
  write_all(one);
}

void VideoRecorder::write_all(std::vector<iovec>& pieces) {
  auto progress = std::chrono::steady_clock::now();
  size_t first = 0, unwritten = 0;
  for (const iovec& piece : pieces) unwritten += piece.iov_len;
  while (first < pieces.size() && error_.empty()) {
    const int count = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
    const ssize_t put = ::writev(out_, pieces.data() + first, count);
    if (put > 0) {
      written_ += uint64_t(put);
      unwritten -= size_t(put);
      if (unwritten == 0) break;
      // Past the pieces written whole, into the one written in part.
      for (size_t left = size_t(put); left > 0 && first < pieces.size();) {
        const size_t taken = std::min(left, pieces[first].iov_len);
        pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + taken;
        pieces[first].iov_len -= taken;
        left -= taken;
        if (pieces[first].iov_len == 0) ++first;
      }
      progress = std::chrono::steady_clock::now();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      pollfd room{out_, POLLOUT, 0};
      if (::poll(&room, 1, ENCODER_POLL_MS) > 0) continue;
      if (encoder_stopped() || std::chrono::steady_clock::now() - progress > ENCODER_STALL_LIMIT)
        error_ = file_.string() + ": ffmpeg stopped reading the recording";
      continue;
    }
    error_ = file_.string() + ": " +
             (encoder_ ? "ffmpeg stopped reading the recording" : std::strerror(errno));
  }
}

void VideoRecorder::show(const pc::Frame& frame) {
  if (out_ < 0 || !error_.empty()) return;
  if (crt_look_) {
    if (look_lines_ != frame.height) {
      look_ = CrtScaler::crt_look(CANVAS_WIDTH, CANVAS_HEIGHT, frame.height);
      look_lines_ = frame.height;
    }
    frame_to_yuv420_with_look(frame, look_, canvas_, planes_);
  } else {
    frame_to_yuv420(frame, canvas_, planes_);
  }
  static constexpr char FRAME_TAG[] = "FRAME\n";
  pieces_.assign(1, iovec{const_cast<char*>(FRAME_TAG), sizeof FRAME_TAG - 1});
  planes_.pieces(pieces_);
  write_all(pieces_);
  if (error_.empty()) whole_bytes_ = written_, ++whole_frames_;
}

bool VideoRecorder::finish(std::string& error) {
  if (out_ < 0) return error_.empty();
  std::string messages;
  // The stream's last frame, when cut, ends where the file does (a regular
  // file, also through a link).
  struct stat target {};
  if (!error_.empty() && !encoded_ && whole_frames_ > 0 && ::fstat(out_, &target) == 0 &&
      S_ISREG(target.st_mode))
    (void)::ftruncate(out_, off_t(whole_bytes_));
  if (::close(out_) != 0 && error_.empty()) error_ = file_.string() + ": " + std::strerror(errno);
  out_ = -1;
  if (encoder_) {
    // An encoder that no longer reads is not waited for; one that finishes
    // the file is, a bounded time.
    if (!error_.empty() && !encoder_status_) ::kill(encoder_, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + ENCODER_FINISH_LIMIT;
    while (!encoder_stopped() || !encoder_status_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(encoder_, SIGKILL);
        if (error_.empty()) error_ = file_.string() + ": ffmpeg did not finish the recording";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ENCODER_POLL_MS));
    }
    const int status = *encoder_status_;
    encoder_ = 0;
    // ffmpeg can end with 0 after a write of its file failed; at the error
    // level it says nothing unless something went wrong.
    messages = encoder_log_ >= 0 ? read_all(encoder_log_) : "";
    if (error_.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !messages.empty()))
      error_ = file_.string() + ": ffmpeg failed to encode the recording";
  }
  if (!error_.empty()) settle_failed_file(messages);
  if (encoder_log_ >= 0) ::close(encoder_log_);
  encoder_log_ = -1;
  error = error_;
  return error_.empty();
}

void VideoRecorder::settle_failed_file(const std::string& encoder_messages) {
  if (const std::string reason = system_reason_in(encoder_messages); !reason.empty())
    error_ = file_.string() + ": " + reason;
  std::error_code ec;
  if (!encoded_ && whole_frames_ > 0) {
    if (std::filesystem::is_regular_file(file_, ec))
      error_ += "; the recording is cut to its last whole frame (" + std::to_string(whole_frames_) +
                (whole_frames_ == 1 ? " frame)" : " frames)");
  } else if (own_file_ && std::filesystem::remove(file_, ec)) {
    error_ += "; the unfinished file was removed";
  }
}

}  // namespace host
