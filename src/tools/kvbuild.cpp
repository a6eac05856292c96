#include "tools/kvbuild.h"

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "art/plasma_palettes.h"
#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "scenes/lens/lens_table_generate.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/third_plasma_generator.h"
#include "scenes/water/water_table_generator.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"

namespace tools {

namespace {
constexpr char VOLUME_NAME[] = "kvdemo.vol";

// A file whose bytes the build makes on the host, written to C:.
bool write_to_c(std::string_view name, std::span<const uint8_t> bytes) {
  std::ofstream out(pc::machine().dos.drive().root() / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool make_driver() {
  const std::vector<uint8_t> image = drivers::write_vga_driver_file();
  return write_to_c("vga.drv", image);
}
bool make_plasma_palette() { return write_to_c("plasma.col", art::plasma_palette()); }
bool make_water_palette() { return write_to_c("watcol.col", art::water_palette()); }
bool make_second_plasma() { return scenes::second_plasma_generator(); }
bool make_third_plasma() { return scenes::third_plasma_generator(); }
bool make_lens_table() { return scenes::lens_table_generate(); }
bool make_water_table() {
  return scenes::water_table_generator(scenes::WATER_CENTRE_X, scenes::WATER_CENTRE_Y, 320, 200);
}

const std::array<BuildStep, 7> STEPS{{
    {make_driver, {"vga.drv"}},
    {make_plasma_palette, {"plasma.col"}},
    {make_second_plasma, {"plasma2.dat", "plasma2.col"}},
    {make_third_plasma, {"plasma3.dat", "plasma3.col"}},
    {make_water_table, {"watdat01.dat"}},
    {make_water_palette, {"watcol.col"}},
    {make_lens_table, {"lendat01.dat"}},
}};

class OutputHost : public pc::Host {
 public:
  explicit OutputHost(std::string& out) : out_(out) {}
  void write_stdout(std::string_view s) override { out_ += s; }

 private:
  std::string& out_;
};

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}
}  // namespace

std::span<const BuildStep> build_steps() { return STEPS; }

bool build_volume(const std::filesystem::path& out, std::string& error, std::string& output) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The volume goes into a directory that is there already: none is made for it.
  const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec))
    return fail(error, out.string() + ": " + (fs::exists(dir, ec) ? dir.string() + " is not a directory"
                                                                   : "no such directory " + dir.string()));
  const fs::path staging = fs::path(out).concat(".staging");
  fs::remove_all(staging, ec);
  if (!fs::create_directories(staging, ec)) return fail(error, "cannot create " + staging.string());

  bool built = false;
  {
    OutputHost host(output);
    pc::MachineConfig config;
    config.c_drive = staging;
    config.clock_start = BUILD_CLOCK_START;
    config.host = &host;
    pc::Machine machine(config);
    drivers::install_vga_driver(machine);

    built = true;
    for (const BuildStep& step : STEPS) {
      if (!step.make()) {
        built = fail(error, "cannot make " + std::string(*step.files.begin()));
        break;
      }
    }
    if (built) {
      const int16_t volume = storage::volume_create(VOLUME_NAME);
      if (!volume) built = fail(error, "cannot create the volume");
      for (const BuildStep& step : STEPS)
        for (std::string_view name : step.files)
          if (built && !storage::volume_import(name, name)) built = fail(error, "cannot import " + std::string(name));
      if (volume) storage::volume_unmount(volume);
    }
    if (built && machine.faults.any()) built = fail(error, "the emulated PC faulted: " + machine.faults.messages().front());
  }
  if (built) {
    fs::rename(staging / VOLUME_NAME, out, ec);
    if (ec) {
      fs::copy_file(staging / VOLUME_NAME, out, fs::copy_options::overwrite_existing, ec);
      if (ec) built = fail(error, "cannot write " + out.string());
    }
  }
  fs::remove_all(staging, ec);
  return built;
}

}  // namespace tools
