// GIF decoding and encoding against giflib, on the same pictures in the
// same run: our gif_read from a DOS file on the emulated C: drive into a
// conventional 320 x 200 bitmap versus giflib's DGifSlurp of the same file,
// and our gif_write of a bitmap target versus giflib's EGifPutLine path.
// The run ends with the ratios (ours / giflib; below 1.0 is faster).
//
// The 1024 x 1024 picture does not fit conventional memory: it decodes whole
// into the 320 x 200 bitmap (the rows and columns outside are decoded and
// dropped), and is written from a bitmap in expanded memory.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

// giflib's success code is a macro of the same name as the reader's status.
constexpr int GIFLIB_OK = GIF_OK;
#undef GIF_OK

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "gfx/bitmap.h"
#include "gfx/image_transfer.h"
#include "gfx/targets.h"
#include "image/gif_file.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"

namespace {

struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 bytes, 0..63
};

// A picture with the texture of the demo's: smooth colour bands with grain.
Picture make_picture(int w, int h) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(768)};
  std::mt19937 rng(uint32_t(w * 31 + h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v =
          64 * std::sin(x / 23.0) + 48 * std::cos(y / 17.0) + 40 * std::sin((x + y) / 41.0);
      p.pixels[size_t(y) * w + x] = uint8_t(int(v + 152) + int(rng() % 6));
    }
  for (int i = 0; i < 768; ++i) p.palette[i] = uint8_t((i * 37) % 64);
  return p;
}

// Both sides read and write the same files, in memory when the host has a
// RAM file system, so that the disk does not decide the figures.
std::filesystem::path scratch_root() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

class Bench {
 public:
  Bench() : dir_(scratch_root() / ("kvbench-image-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    pc::MachineConfig config;
    config.c_drive = dir_;
    machine_ = std::make_unique<pc::Machine>(config);
  }
  ~Bench() {
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The picture as the drawing target: a bitmap of its size in `kind` memory.
  void select_picture(const Picture& p, uint16_t kind) {
    const pc::FarPtr bitmap = gfx::shared_bitmap(0);
    setup_must(gfx::bitmap_alloc(bitmap, uint16_t(p.width), uint16_t(p.height), kind), "bitmap");
    gfx::Bitmap* b = gfx::bitmap_at(bitmap);
    std::copy(p.palette.begin(), p.palette.end(), b->palette);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
    for (int y = 0; y < p.height; ++y) {
      setup_must(storage::block_map(b->pixels, uint32_t(y) * p.width), "map");
      machine_->mem.store(b->pixels.window,
                          {p.pixels.data() + size_t(y) * p.width, size_t(p.width)});
    }
    gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
  }
  void free_picture() {
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    gfx::bitmap_free(gfx::shared_bitmap(0));
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<pc::Machine> machine_;
};

Bench& bench() {
  static Bench b;
  return b;
}

const Picture& picture(int size) {
  static std::map<int, Picture> pictures;
  auto it = pictures.find(size);
  if (it == pictures.end())
    it = pictures.emplace(size, size == 320 ? make_picture(320, 200) : make_picture(1024, 1024))
             .first;
  return it->second;
}

std::string file_of(int size) { return "pic" + std::to_string(size) + ".gif"; }

// Our writer makes the files both decoders read.
void ensure_file(int size) {
  static std::map<int, bool> made;
  if (made[size]) return;
  const Picture& p = picture(size);
  bench().select_picture(p, size == 320 ? storage::MEM_CONVENTIONAL : storage::MEM_EXPANDED);
  image::GifFile out;
  image::gif_create(out, file_of(size));
  setup_must(image::gif_write(out), "GIF file");
  image::gif_close(&out, 0);
  bench().free_picture();
  made[size] = true;
}

void BM_DecodeOurs(benchmark::State& state) {
  const int size = int(state.range(0));
  ensure_file(size);
  bench().select_picture(picture(320), storage::MEM_CONVENTIONAL);
  for (auto _ : state) {
    image::GifFile* gif = image::gif_open(nullptr, file_of(size));
    if (gif->gif_status != image::GIF_OK || !image::gif_read(*gif))
      state.SkipWithError("gif_read failed");
    image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  }
  bench().free_picture();
}

// The stream reads alone that gif_read makes for the image data: a count
// byte, then the sub-block, as the coder reads them, and nothing decoded.
void BM_SubBlockReads(benchmark::State& state) {
  const int size = int(state.range(0));
  ensure_file(size);
  constexpr uint32_t IMAGE_DATA = 13 + 768 + 10 + 1;  // our writer: the first count byte
  storage::MemoryBlock buffer{};
  setup_must(storage::block_alloc(buffer, 256, storage::MEM_CONVENTIONAL), "buffer");
  for (auto _ : state) {
    storage::Stream* s = storage::stream_open(nullptr, file_of(size), storage::STREAM_READ);
    setup_must(storage::stream_seek(*s, IMAGE_DATA, storage::SEEK_FROM_START), "seek");
    while (s->read(buffer, 0, 1)) {
      const uint8_t n = pc::machine().mem.read8(buffer.base);
      if (n == 0 || !s->read(buffer, 1, n)) break;
    }
    storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
  }
  storage::block_free(buffer);
}

void BM_DecodeGiflib(benchmark::State& state) {
  const int size = int(state.range(0));
  ensure_file(size);
  const std::string path = bench().path(file_of(size));
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIFLIB_OK) state.SkipWithError("DGifSlurp failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &error);
  }
}

void BM_EncodeOurs(benchmark::State& state) {
  const int size = int(state.range(0));
  bench().select_picture(picture(size),
                         size == 320 ? storage::MEM_CONVENTIONAL : storage::MEM_EXPANDED);
  for (auto _ : state) {
    image::GifFile out;
    image::gif_create(out, "ours_out.gif");
    if (!image::gif_write(out)) state.SkipWithError("gif_write failed");
    image::gif_close(&out, 0);
  }
  bench().free_picture();
}

// The target's rows alone, as gif_write reads them with gfx_get_row (from
// expanded memory for the large picture), and nothing encoded.
void BM_TargetRowReads(benchmark::State& state) {
  const int size = int(state.range(0));
  const Picture& p = picture(size);
  bench().select_picture(p, size == 320 ? storage::MEM_CONVENTIONAL : storage::MEM_EXPANDED);
  storage::MemoryBlock row{};
  setup_must(storage::block_alloc(row, uint32_t(p.width), storage::MEM_CONVENTIONAL), "row");
  for (auto _ : state)
    for (int y = 0; y < p.height; ++y)
      gfx::gfx_get_row(0, uint16_t(y), uint16_t(p.width), row.base);
  storage::block_free(row);
  bench().free_picture();
}

void BM_EncodeGiflib(benchmark::State& state) {
  const Picture& p = picture(int(state.range(0)));
  const std::string path = bench().path("giflib_out.gif");
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = {uint8_t(p.palette[3 * i] << 2), uint8_t(p.palette[3 * i + 1] << 2),
                  uint8_t(p.palette[3 * i + 2] << 2)};
  std::vector<uint8_t> row(size_t(p.width));
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, 6, 0, map) == GIFLIB_OK &&
              EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIFLIB_OK;
    for (int y = 0; ok && y < p.height; ++y) {
      std::copy_n(p.pixels.begin() + ptrdiff_t(y) * p.width, p.width, row.begin());
      ok = EGifPutLine(gif, row.data(), p.width) == GIFLIB_OK;
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIFLIB_OK || !ok) state.SkipWithError("giflib encode failed");
  }
}

BENCHMARK(BM_DecodeOurs)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubBlockReads)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGiflib)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOurs)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetRowReads)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGiflib)->Arg(320)->Arg(1024)->Unit(benchmark::kMillisecond);

// Prints the ratios of each pair once the runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Single runs, or the median of repeated ones.
    for (const Run& r : runs)
      if (r.aggregate_name.empty() || r.aggregate_name == "median")
        times_[r.run_name.str()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* what : {"Decode", "Encode"})
      for (const char* size : {"320", "1024"}) {
        const std::string ours = std::string("BM_") + what + "Ours/" + size;
        const std::string theirs = std::string("BM_") + what + "Giflib/" + size;
        if (!times_.count(ours) || !times_.count(theirs) || times_[theirs] <= 0) continue;
        const char* picture = std::string(size) == "320" ? "320x200" : "1024x1024";
        GetOutputStream() << what << " " << picture
                          << ": ours / giflib = " << times_[ours] / times_[theirs] << "\n";
        const bool decode = std::string(what) == "Decode";
        const std::string reads =
            std::string(decode ? "BM_SubBlockReads/" : "BM_TargetRowReads/") + size;
        if (times_.count(reads))
          GetOutputStream() << what << " " << picture << " less the "
                            << (decode ? "sub-block" : "target row") << " reads: ours / giflib = "
                            << (times_[ours] - times_[reads]) / times_[theirs] << "\n";
      }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
