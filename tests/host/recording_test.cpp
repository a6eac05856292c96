// Recordings hold exactly the frames the PC hands its host: the y4m stream
// and PNG frames byte for byte, an encoded video frame for frame.
#include <gtest/gtest.h>

#include <png.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/crt_scaler.h"
#include "host/front_end.h"
#include "host/video_recorder.h"
#include "host_test_support.h"
#include "pc/machine.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

// Compares what kvdemo records with frames worked out in the test process. The usual path is to
// run kvdemo on a temporary C: drive, repeat the same run with reference_frames, and turn those
// frames into the expected bytes with the test's own canvas and colour arithmetic. One test skips
// the program and connects a recorder to a machine directly. Encoded video is examined through
// ffprobe, and the last tests cover runs that are interrupted or whose encoder is absent or stops
// reading.
constexpr uint64_t MS = 1'000'000;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, which
// the callers notice through their checks of size or content.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// BT.601 studio range, written out independently of the recorder.
uint8_t luma(pc::Rgb c) { return uint8_t(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16); }
uint8_t blue_diff(pc::Rgb c) {
  return uint8_t(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
}
uint8_t red_diff(pc::Rgb c) {
  return uint8_t(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
}

// The colour of canvas pixel (x, y) of a frame: graphics doubled, text
// without the ninth dot of each cell.
pc::Rgb canvas_colour(const hosttest::KeptFrame& f, int x, int y) {
  // Halving both coordinates maps the 640 x 400 canvas onto 320 x 200, so (639, 399) reads source
  // pixel (319, 199). Any other width is taken to be 720-pixel text.
  if (f.width == 320) return f.palette_of_row(y / 2)[f.pixels[size_t(y / 2) * 320 + x / 2]];
  // Canvas column 8 reads source column 9, passing over column 8, the ninth dot of the first cell.
  // The last column, 639, reads 79 * 9 + 7 = 718.
  return f.palette_of_row(y)[f.pixels[size_t(y) * 720 + x / 8 * 9 + x % 8]];
}

// With the CRT look: the canvas colour times its multiplier (blue in the
// low byte, then green, red), each channel c * (m + 1) / 256.
pc::Rgb looked(pc::Rgb c, uint32_t m) {
  auto times = [](uint8_t v, uint32_t k) { return uint8_t(v * ((k & 0xFF) + 1) >> 8); };
  return {times(c.r, m >> 16), times(c.g, m >> 8), times(c.b, m)};
}

std::string expected_y4m_frame(const hosttest::KeptFrame& f, bool crt = false) {
  const std::vector<uint32_t> look =
      crt ? CrtScaler::crt_look(640, 400, f.height) : std::vector<uint32_t>{};
  auto colour = [&](int x, int y) {
    return crt ? looked(canvas_colour(f, x, y), look[size_t(y) * 640 + x]) : canvas_colour(f, x, y);
  };
  std::string out = "FRAME\n";
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) out += char(luma(colour(x, y)));
  std::string u, v;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int sum[3] = {0, 0, 0};
      for (int d = 0; d < 4; ++d) {
        const pc::Rgb c = colour(2 * x + d % 2, 2 * y + d / 2);
        sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
      }
      const pc::Rgb mean{uint8_t((sum[0] + 2) / 4), uint8_t((sum[1] + 2) / 4),
                         uint8_t((sum[2] + 2) / 4)};
      u += char(blue_diff(mean));
      v += char(red_diff(mean));
    }
  return out + u + v;
}

const std::string Y4M_HEADER =
    "YUV4MPEG2 W640 H400 F125875:1796 Ip A5:6 C420jpeg XCOLORRANGE=LIMITED\n";

TEST(Recording, Y4mHoldsEveryFrameOfTheRunExactly) {
  kvtest::TempDir c_drive, out;
  const auto r = hosttest::run_kvdemo({"--record", (out / "run.y4m").string(), "--duration", "0.5",
                                       "--dir", c_drive.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = hosttest::reference_frames(c_drive.path(), 500 * MS);
  ASSERT_EQ(frames.size(), 35u);  // retraces in the first half second at 70.086 Hz
  std::string want = Y4M_HEADER;
  for (const auto& f : frames) want += expected_y4m_frame(f);
  const std::string got = slurp(out / "run.y4m");
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "y4m differs from the PC's frames";
  EXPECT_EQ(r.out, hosttest::reference_text(c_drive.path()).substr(0, r.out.size()));
}

// --record-crt: the frames through the window's CRT look, text and graphics.
TEST(Recording, TheCrtLookIsRecordedWhenAsked) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  kvtest::TempDir out;
  const auto r = hosttest::run_kvdemo({"--record", (out / "crt.y4m").string(), "--record-crt",
                                       "--duration", "2", "--dir", volume_dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = hosttest::reference_frames(volume_dir, 2000 * MS);
  ASSERT_TRUE(std::any_of(frames.begin(), frames.end(), [](auto& f) { return f.width == 320; }))
      << "the run reaches no graphics frame";
  std::string want = Y4M_HEADER;
  for (const auto& f : frames) want += expected_y4m_frame(f, true);
  const std::string got = slurp(out / "crt.y4m");
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "y4m differs from the PC's frames through the CRT look";
}

// A graphics frame the test draws: every chroma sample is one pixel's own.
TEST(Recording, GraphicsFramesLoseNoColour) {
  kvtest::TempDir dir;
  FrontEnd front({});
  std::string error;
  auto recorder = VideoRecorder::open(dir / "g.y4m", error);
  ASSERT_TRUE(recorder) << error;
  front.add_output(std::move(recorder));
  pc::MachineConfig config;
  config.c_drive = dir.path();
  config.host = &front;
  pc::Machine m(config);
  front.attach(m);
  pc::Regs regs;
  regs.ax = 0x0013;
  m.cpu.interrupt(0x10, regs);
  m.io.out8(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    m.io.out8(0x3C9, uint8_t(i % 64));
    m.io.out8(0x3C9, uint8_t((i * 5) % 64));
    m.io.out8(0x3C9, uint8_t(63 - i % 64));
  }
  for (uint32_t i = 0; i < 320 * 200; ++i)
    m.video.write8(pc::VGA_GRAPHICS_BASE + i, uint8_t(i * 31 + i / 320));
  const uint64_t drawn = m.clock.now();
  m.cpu.spend_ns(30 * MS);
  const pc::Frame& shown = m.vga.build_frame();
  ASSERT_EQ(shown.width, 320);
  EXPECT_EQ(front.finish(), 0);
  const std::string y4m = slurp(dir / "g.y4m");
  const size_t frame_bytes = 6 + 640 * 400 * 3 / 2;
  ASSERT_EQ((y4m.size() - Y4M_HEADER.size()) % frame_bytes, 0u);
  // The last frame is the picture drawn (frames before it may predate it).
  ASSERT_GT(m.clock.now(), drawn);
  const char* last = y4m.data() + y4m.size() - frame_bytes + 6;
  const char* u = last + 640 * 400;
  const char* v = u + 320 * 200;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const pc::Rgb c = shown.colour_at(x, y);
      ASSERT_EQ(uint8_t(last[(2 * y + 1) * 640 + 2 * x + 1]), luma(c)) << x << "," << y;
      ASSERT_EQ(uint8_t(u[y * 320 + x]), blue_diff(c)) << x << "," << y;
      ASSERT_EQ(uint8_t(v[y * 320 + x]), red_diff(c)) << x << "," << y;
    }
  m.faults.clear();
}

TEST(Recording, PngFramesAreTheFramesOfThePc) {
  kvtest::TempDir c_drive, out;
  const auto r = hosttest::run_kvdemo(
      {"--frames", (out / "f").string(), "--duration", "0.2", "--dir", c_drive.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = hosttest::reference_frames(c_drive.path(), 200 * MS);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out / "f")) ++files;
  ASSERT_EQ(files, frames.size());
  char name[32];
  for (size_t i = 0; i < frames.size(); i += 5) {
    std::snprintf(name, sizeof name, "%06zu.png", i);
    hosttest::expect_png_is_frame(out / "f" / name, frames[i]);
  }
}

TEST(Recording, ScreenshotsTakeTheFirstFrameAtTheirTime) {
  kvtest::TempDir c_drive, out;
  const auto r =
      hosttest::run_kvdemo({"--screenshot", "0.3:" + (out / "a.png").string(), "--screenshot",
                            "0:" + (out / "b.png").string(), "--dir", c_drive.path().string()});
  ASSERT_EQ(r.status, 1)
      << r.err;  // no volume on this C: drive: nothing of the presentation played
  const auto frames = hosttest::reference_frames(c_drive.path(), 400 * MS);
  for (auto [at, file] : {std::pair{300 * MS, "a.png"}, std::pair{uint64_t(0), "b.png"}}) {
    const auto shown =
        std::find_if(frames.begin(), frames.end(), [&](auto& f) { return f.time_ns >= at; });
    ASSERT_NE(shown, frames.end());
    hosttest::expect_png_is_frame(out / file, *shown);
  }
  // A time the run never reaches is reported, not silently skipped.
  const auto late = hosttest::run_kvdemo({"--screenshot", "5000:" + (out / "late.png").string(),
                                          "--duration", "0.1", "--dir", c_drive.path().string()});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("late.png"), std::string::npos) << late.err;
  // Nor is a time before output started.
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol")) return;
  const auto early =
      hosttest::run_kvdemo({"--screenshot", "0.5:" + (out / "early.png").string(), "--start-at",
                            "5", "--duration", "0.1", "--dir", volume_dir.string()});
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find("early.png"), std::string::npos) << early.err;
  EXPECT_FALSE(std::filesystem::exists(out / "early.png"));
}

// A regular file is kept unless --replace; a device (here a null device of
// the test's own), directly or through a link, is written to and stays what
// it is.
TEST(Recording, AnExistingFileIsReplacedOnlyWhenAskedAndADeviceIsWrittenTo) {
  namespace fs = std::filesystem;
  kvtest::TempDir c_drive, out;
  const fs::path file = out / "run.y4m";
  std::ofstream(file) << "an earlier recording";
  const std::vector<std::string> run = {"--duration", "0.1", "--dir", c_drive.path().string()};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), run.begin(), run.end());
    return hosttest::run_kvdemo(args);
  };
  const auto refused = with({"--record", file.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "kvdemo: --record " + file.string() +
                ": the file exists: pass --replace to replace it, or name another file\n");
  EXPECT_EQ(hosttest::shell("cat " + file.string()), "an earlier recording");
  const auto replaced = with({"--record", file.string(), "--replace"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(hosttest::shell("head -c 200 " + file.string()).starts_with(Y4M_HEADER));

  const fs::path device = out / "null", link = out / "null.y4m";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node of its own (not root)";
  fs::create_symlink(device, link);
  for (const fs::path& target : {device, link}) {
    const auto r = with({"--record", target.string()});
    EXPECT_EQ(r.status, 0) << target << ": " << r.err;
    EXPECT_TRUE(fs::is_character_file(target)) << target;
  }
  EXPECT_TRUE(fs::is_symlink(link));
}

// A disk that fills up (a limit on the size of the files kvdemo and ffmpeg
// write): one line with the file and the system's reason, and no output
// left half written: the y4m stream ends at its last whole frame, an
// encoded file or a PNG is removed.
TEST(Recording, AFullDiskLeavesNoHalfWrittenOutputAndSaysWhyInOneLine) {
  namespace fs = std::filesystem;
  constexpr uint64_t FRAME_BYTES = 6 + 640 * 400 * 3 / 2;  // "FRAME\n" and the 4:2:0 planes
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" is the output directory
    uint64_t limit;
    std::string line;  // on standard error, after "kvdemo: @/"
    bool encoded;      // needs ffmpeg
  };
  const std::string removed = ": File too large; the unfinished file was removed\n";
  const Case cases[] = {
      {"y4m",
       {"--record", "@/run.y4m"},
       Y4M_HEADER.size() + 5 * FRAME_BYTES + FRAME_BYTES / 2,
       "run.y4m: File too large; the recording is cut to its last whole frame (5 frames)\n",
       false},
      {"y4m without a whole frame",
       {"--record", "@/run.y4m"},
       Y4M_HEADER.size() + 100,
       "run.y4m" + removed,
       false},
      {"mp4", {"--record", "@/run.mp4"}, 1024, "run.mp4" + removed, true},
      {"mkv", {"--record", "@/run.mkv"}, 1024, "run.mkv" + removed, true},
      {"webm", {"--record", "@/run.webm"}, 1024, "run.webm" + removed, true},
      {"frames", {"--frames", "@/f"}, 1024, "f/000000.png" + removed, false},
      {"screenshot", {"--screenshot", "0.2:@/shot.png"}, 1024, "shot.png" + removed, false},
  };
  const bool have_ffmpeg = hosttest::have_program("ffmpeg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.encoded && !have_ffmpeg) continue;
    kvtest::TempDir c_drive, out;
    // Ended before the program, which finds no volume on this C: drive, gives up.
    std::vector<std::string> argv = {kvtest::built_program("kvdemo").string(), "--duration", "0.5",
                                     "--dir", c_drive.path().string()};
    for (std::string a : c.args) {
      if (const size_t at = a.find('@'); at != std::string::npos)
        a.replace(at, 1, out.path().string());
      argv.push_back(a);
    }
    kvtest::ChildOptions limited;
    limited.file_size_limit = c.limit;
    const kvtest::ChildResult r = kvtest::run_child(argv, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kvdemo: " + out.path().string() + "/" + c.line);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(out.path()))
      if (e.is_regular_file())
        left.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()));
    if (c.line.find("cut to") != std::string::npos)
      EXPECT_EQ(left, std::vector<std::string>{
                          "run.y4m " + std::to_string(Y4M_HEADER.size() + 5 * FRAME_BYTES)});
    else EXPECT_EQ(left, std::vector<std::string>{});
  }
  // Through a link the stream is cut in the file it names; a link is never removed.
  kvtest::TempDir c_drive, out;
  fs::create_symlink(out / "target.y4m", out / "link.y4m");
  fs::create_symlink(out / "target.mp4", out / "link.mp4");
  for (const char* name : {"link.y4m", "link.mp4"}) {
    if (std::string(name).ends_with("mp4") && !have_ffmpeg) continue;
    kvtest::ChildOptions limited;
    limited.file_size_limit = Y4M_HEADER.size() + FRAME_BYTES + FRAME_BYTES / 2;
    if (std::string(name).ends_with("mp4")) limited.file_size_limit = 1024;
    const kvtest::ChildResult r =
        kvtest::run_child({kvtest::built_program("kvdemo").string(), "--duration", "0.5", "--dir",
                           c_drive.path().string(), "--record", (out / name).string()},
                          limited);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_TRUE(fs::is_symlink(out / name)) << name << ": " << r.err;
  }
  EXPECT_EQ(fs::file_size(out / "target.y4m"), Y4M_HEADER.size() + FRAME_BYTES);
}

// A device that is full: said in one line, and the device stays.
TEST(Recording, ARecordingToAFullDeviceSaysSo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  kvtest::TempDir c_drive;
  const auto r = hosttest::run_kvdemo(
      {"--record", "/dev/full", "--duration", "0.5", "--dir", c_drive.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kvdemo: /dev/full: No space left on device\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(Recording, Mp4DecodesToTheFramesRecorded) {
  if (!hosttest::have_program("ffmpeg") || !hosttest::have_program("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  kvtest::TempDir c_drive, out;
  const auto r = hosttest::run_kvdemo({"--record", (out / "run.mp4").string(), "--duration", "1",
                                       "--dir", c_drive.path().string()});
  // The program ends at 0.985 s on a C: drive without its volume: it played nothing.
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string probe = hosttest::shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames,sample_aspect_ratio -of default=noprint_wrappers=1 " +
      (out / "run.mp4").string());
  const size_t frames = hosttest::reference_frames(c_drive.path(), 1000 * MS).size();
  EXPECT_NE(probe.find("width=640\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=400\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_aspect_ratio=5:6\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos)
      << probe;
}

// Each container states what its stream holds, so that players turn it back
// into the palette's colours: BT.601 matrix in studio range, of sRGB colours.
TEST(Recording, EncodedRecordingsAreTaggedAsStudioRangeSrgb) {
  if (!hosttest::have_program("ffmpeg") || !hosttest::have_program("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  kvtest::TempDir c_drive, out;
  for (const char* name : {"run.mp4", "run.mkv", "run.webm"}) {
    const auto r = hosttest::run_kvdemo(
        {"--record", (out / name).string(), "--duration", "0.2", "--dir", c_drive.path().string()});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const std::string probe = hosttest::shell(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=color_range,color_space,color_primaries,color_transfer -of "
        "default=noprint_wrappers=1 " +
        (out / name).string());
    for (const char* tag : {"color_range=tv\n", "color_space=smpte170m\n",
                            "color_primaries=bt709\n", "color_transfer=iec61966-2-1\n"})
      EXPECT_NE(probe.find(tag), std::string::npos) << name << " lacks " << tag << probe;
  }
}

// Players show every container in the 4:3 shape of the CRT.
TEST(Recording, EncodedRecordingsShowFourByThree) {
  if (!hosttest::have_program("ffmpeg") || !hosttest::have_program("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  kvtest::TempDir c_drive, out;
  for (const char* name : {"run.mp4", "run.mkv", "run.webm"}) {
    const auto r = hosttest::run_kvdemo(
        {"--record", (out / name).string(), "--duration", "0.1", "--dir", c_drive.path().string()});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const std::string probe = hosttest::shell(
        "ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio "
        "-of default=noprint_wrappers=1 " +
        (out / name).string());
    EXPECT_EQ(probe, "display_aspect_ratio=4:3\n") << name;
  }
}

// The encoders' output does not depend on the cores they find: the same
// run recorded on one core and on all of them gives the same file.
TEST(Recording, EncodedRecordingsAreTheSameBytesOnAnyCoreCount) {
  if (!hosttest::have_program("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  kvtest::TempDir c_drive, out;
  for (const char* name : {"run.mp4", "run.mkv", "run.webm"}) {
    std::string bytes[2];
    for (int pass = 0; pass < 2; ++pass) {
      // The child inherits this thread's cores.
      ASSERT_EQ(::sched_setaffinity(0, sizeof(cpu_set_t), pass == 0 ? &one : &all), 0);
      const auto r = hosttest::run_kvdemo({"--record", (out / name).string(), "--replace",
                                           "--duration", "0.3", "--dir", c_drive.path().string()});
      ::sched_setaffinity(0, sizeof all, &all);
      ASSERT_EQ(r.status, 0) << name << ": " << r.err;
      bytes[pass] = slurp(out / name);
    }
    EXPECT_GT(bytes[0].size(), 1000u) << name;
    EXPECT_TRUE(bytes[0] == bytes[1])
        << name << ": " << bytes[0].size() << " and " << bytes[1].size() << " bytes";
  }
}

TEST(Recording, MissingEncoderIsAClearError) {
  // This directory stays empty and becomes the child's whole PATH, so no ffmpeg can be found
  // there.
  kvtest::TempDir out;
  const auto r = hosttest::run_kvdemo({"--record", (out / "x.mp4").string(), "--display", "none"},
                                      {"PATH=" + out.path().string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Runs kvdemo in the background until it exits by itself, a bounded time.
hosttest::RunResult run_bounded(hosttest::Child& child, double seconds = 30) {
  // has_exited() reaps the child and keeps its status for finish(). After a timeout the child is
  // killed first, so that finish() has an ended process to collect; the failure is recorded, but
  // the caller still gets a result to check.
  if (!hosttest::wait_until([&] { return hosttest::has_exited(child); }, seconds)) {
    ::kill(child.pid, SIGKILL);
    ADD_FAILURE() << "kvdemo did not end within " << seconds << " s";
  }
  return hosttest::finish(child);
}

// SIGINT or SIGTERM during a recording: the recording is closed as a valid
// file of whole frames, one line says where the run stopped, and the exit
// status is 128 + the signal.
TEST(Recording, AnInterruptedRecordingHoldsWholeFrames) {
  const std::filesystem::path volume_dir = KV_BINARY_DIR;
  if (!std::filesystem::exists(volume_dir / "kvdemo.vol"))
    GTEST_SKIP() << "kvdemo.vol is not built";
  constexpr size_t FRAME_BYTES = 6 + 640 * 400 * 3 / 2;
  kvtest::TempDir out;
  std::vector<std::pair<std::string, int>> runs = {{"int.y4m", SIGINT}, {"term.y4m", SIGTERM}};
  if (hosttest::have_program("ffmpeg") && hosttest::have_program("ffprobe"))
    runs.push_back({"int.mp4", SIGINT});
  for (const auto& [name, signal] : runs) {
    const std::filesystem::path file = out / name;
    hosttest::Child child = hosttest::start_kvdemo(
        {"--record", file.string(), "--dir", volume_dir.string()}, {}, out.path());
    // Some frames in, well before the run would end by itself.
    ASSERT_TRUE(hosttest::wait_until([&] {
      std::error_code ec;
      const uintmax_t size = std::filesystem::file_size(file, ec);
      return hosttest::has_exited(child) ||
             (!ec && size > (name.ends_with(".y4m") ? 20 * FRAME_BYTES : 1));
    })) << name;
    std::this_thread::sleep_for(std::chrono::milliseconds(name.ends_with(".mp4") ? 500 : 0));
    ::kill(child.pid, signal);
    const hosttest::RunResult r = run_bounded(child);
    EXPECT_EQ(r.status, 128 + signal) << name << ": " << r.err;
    const std::string line =
        std::string("kvdemo: stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + " at ";
    EXPECT_TRUE(r.err.starts_with(line)) << name << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with(" s of emulated time; the outputs hold every frame up to there\n"))
        << name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    if (name.ends_with(".mp4")) {
      // ffmpeg completed the file: every frame decodes.
      const std::string probe = hosttest::shell(
          "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=nb_read_frames -of default=noprint_wrappers=1 " +
          file.string());
      EXPECT_TRUE(probe.starts_with("nb_read_frames=") && probe != "nb_read_frames=0\n") << probe;
      continue;
    }
    const std::string bytes = slurp(file);
    ASSERT_TRUE(bytes.starts_with(Y4M_HEADER)) << name;
    const size_t frames = (bytes.size() - Y4M_HEADER.size()) / FRAME_BYTES;
    EXPECT_EQ((bytes.size() - Y4M_HEADER.size()) % FRAME_BYTES, 0u)
        << name << ": a partial frame at the end";
    EXPECT_GE(frames, 20u) << name;
    for (size_t i = 0; i < frames; ++i)
      ASSERT_EQ(bytes.compare(Y4M_HEADER.size() + i * FRAME_BYTES, 6, "FRAME\n"), 0)
          << name << ": frame " << i;
  }
}

// An encoder that stops reading (stopped, or ended early) is reported at
// once and the run ends with status 1, instead of waiting on it forever.
TEST(Recording, AnEncoderThatStopsReadingEndsTheRun) {
  kvtest::TempDir c_drive, tools;
  for (const char* body : {"kill -STOP $$", "exit 0"}) {
    {
      std::ofstream fake(tools / "ffmpeg");
      fake << "#!/bin/sh\n" << body << "\n";
    }
    std::filesystem::permissions(tools / "ffmpeg", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    hosttest::Child child = hosttest::start_kvdemo(
        {"--record", (tools / "x.mp4").string(), "--dir", c_drive.path().string()},
        {"PATH=" + tools.path().string() + ":" + (path ? path : "/usr/bin:/bin")}, tools.path());
    const hosttest::RunResult r = run_bounded(child);
    EXPECT_EQ(r.status, 1) << body << ": " << r.err;
    EXPECT_EQ(r.err,
              "kvdemo: " + (tools / "x.mp4").string() + ": ffmpeg stopped reading the recording\n")
        << body;
  }
}

}  // namespace
}  // namespace host
