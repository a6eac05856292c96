/*
 * Builds the volume by running a table of steps on an emulated PC, each step leaving its files on
 * C:, and then importing those files in table order into a new volume. The public builds share one
 * path: build_in sets up the machine and run_steps does the work on it, with or without the
 * packing. build_volume points C: at a staging folder beside the target and moves the result into
 * place only after everything succeeded. The contact sheet comes from a second machine that mounts
 * the finished volume.
 */
#include "tools/kvbuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "art/art_sources.h"
#include "art/contact_sheet.h"
#include "art/credit_pictures.h"
#include "art/face_picture.h"
#include "art/lab_and_sprite.h"
#include "art/lab_texture.h"
#include "art/lens_picture.h"
#include "art/scratch.h"
#include "art/stop_palettes.h"
#include "art/title_and_strips.h"
#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "scenes/lens/lens_table_generate.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/third_plasma_generator.h"
#include "scenes/water/water_table_generator.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"
#include "tools/host_files.h"

namespace tools {

namespace {
constexpr char VOLUME_NAME[] = "kvdemo.vol";

// A file whose bytes the build makes on the host, written to C:.
bool write_to_c(std::string_view name, std::span<const uint8_t> bytes) {
  // The root of the emulated C: is a host directory, so the later import finds this file under its
  // bare name.
  std::ofstream out(pc::machine().dos.drive().root() / std::string(name),
                    std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool make_driver() {
  const std::vector<uint8_t> image = drivers::write_vga_driver_file();
  return write_to_c("vga.drv", image);
}
bool make_second_plasma() { return scenes::second_plasma_generator(); }
bool make_third_plasma() { return scenes::third_plasma_generator(); }
bool make_lens_table() { return scenes::lens_table_generate(); }
bool make_water_table() {
  return scenes::water_table_generator(scenes::WATER_CENTRE_X, scenes::WATER_CENTRE_Y, 320, 200);
}

// Row order is both the order of making and the order of import. The array size must equal the
// number of rows: a spare slot would hold a null make, which run_steps would call. Each row needs
// at least one file, since the failure message takes the first.
const std::array<BuildStep, 14> STEPS{{
    {make_driver, {"vga.drv"}},
    {art::make_plasma_palette, {"plasma.col"}},
    {make_second_plasma, {"plasma2.dat", "plasma2.col"}},
    {make_third_plasma, {"plasma3.dat", "plasma3.col"}},
    {make_water_table, {"watdat01.dat"}},
    {art::make_water_palette, {"watcol.col"}},
    {make_lens_table, {"lendat01.dat"}},
    {art::make_glow_palette, {"vecs.col"}},
    {art::make_lab_and_sprite, {"kvlab.gif", "sf01.aim"}},
    {art::make_lab_texture, {"lab256.gif"}},
    {art::make_lens_picture, {"pmbeer.gif"}},
    {art::make_face_picture, {"face.gif"}},
    {art::make_title_and_strips,
     {"another.col", "another.aim", "01.aim", "02.aim", "03.aim", "04.aim", "05.aim", "06.aim",
      "07.aim", "08.aim", "09.aim", "10.aim", "11.aim", "12.aim", "13.aim", "14.aim", "15.aim"}},
    {art::make_credit_pictures, {"cred01.gif", "cred02.gif", "cred03.gif"}},
}};

// Collects what the program prints in the caller's string, which must outlive this object because
// only a reference is kept.
class OutputHost : public pc::Host {
 public:
  explicit OutputHost(std::string& out) : out_(out) {}
  void write_stdout(std::string_view s) override { out_ += s; }

 private:
  std::string& out_;
};

// Returns false so that a caller can set the message and its own result in one expression.
bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// ": No space left on device" when a host call of the PC's DOS failed, else "".
std::string host_cause() {
  const int error = pc::machine().dos.host_error();
  return error ? std::string(": ") + std::strerror(error) : "";
}
}  // namespace

std::span<const BuildStep> build_steps() { return STEPS; }

namespace {
// Runs the steps on the current machine; then, when `volume` is given, packs
// their files into a new volume of that name on C:.
bool run_steps(const char* volume, std::string& error) {
  // The first failing step ends the run. Its message prefers the art code's own reason and falls
  // back on the host error.
  for (const BuildStep& step : STEPS)
    if (!step.make())
      return fail(error, "cannot make " + std::string(*step.files.begin()) +
                             (art::art_error().empty() ? host_cause() : ": " + art::art_error()));
  if (!volume) return true;
  // The new volume becomes the current one, which is where the imports below put their files.
  const int16_t mounted = storage::volume_create(volume);
  if (!mounted) return fail(error, "cannot create the volume" + host_cause());
  // After a failed import the loops run on but import nothing more, so the first message is kept
  // and the unmount is still reached.
  bool packed = true;
  for (const BuildStep& step : STEPS)
    for (std::string_view name : step.files)
      if (packed && !storage::volume_import(name, name))
        packed = fail(error, "cannot import " + std::string(name) + host_cause());
  storage::volume_unmount(mounted);
  return packed;
}

bool build_in(const std::filesystem::path& dir, const char* volume, std::string& error,
              std::string& output) {
  // Declared before the machine, which gets a pointer to it, and therefore destroyed after it.
  OutputHost host(output);
  pc::MachineConfig config;
  config.c_drive = dir;
  config.clock_start = BUILD_CLOCK_START;
  config.host = &host;
  pc::Machine machine(config);
  // The driver has to be in place before the steps run on this machine.
  drivers::install_vga_driver(machine);
  const bool built = run_steps(volume, error);
  // Steps can all report success while the machine has recorded a fault; that run counts as failed
  // too. When a step failed already, its own message stays.
  if (built && machine.faults.any())
    return fail(error, "the emulated PC faulted: " + machine.faults.messages().front());
  return built;
}
}  // namespace

bool build_files(const std::filesystem::path& dir, std::string& error, std::string& output) {
  return build_in(dir, nullptr, error, output);
}

namespace {
// Puts the built volume at `target`: renamed over a regular file, written
// into anything else (a device, a pipe), which stays what it is.
bool place_volume(const std::filesystem::path& built, const std::filesystem::path& target,
                  const std::string& shown, std::string& error) {
  struct stat st;
  // A target that stat cannot find takes the rename path as well, which covers the first build of
  // a volume. The built file lies in a folder inside the target's directory.
  if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    if (::rename(built.c_str(), target.c_str()) == 0) return true;
    return fail(error, "cannot write " + shown + ": " + std::strerror(errno));
  }
  std::ifstream in(built, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  // No O_CREAT, because stat has just found the target. O_NOCTTY keeps a terminal named as the
  // output from becoming the controlling terminal.
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  const bool written = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
  // Saved now because the close below may overwrite errno.
  const int why = errno;
  // A failed close counts as a failed write, since some errors show up only there; after a write
  // that failed already, the earlier reason is reported instead.
  if (fd >= 0 && ::close(fd) != 0 && written)
    return fail(error, "cannot write " + shown + ": " + std::strerror(errno));
  return written || fail(error, "cannot write " + shown + ": " + std::strerror(why));
}
}  // namespace

bool build_volume(const std::filesystem::path& out, std::string& error, std::string& output) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Through a link, the volume is written where the link points.
  const fs::path target = through_links(out);
  // The volume goes into a directory that is there already: none is made for it.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Both directory checks come before any work, so a mistyped path fails at once and not after the
  // whole build.
  if (!fs::is_directory(dir, ec))
    return fail(error, out.string() + ": " +
                           (fs::exists(dir, ec) ? dir.string() + " is not a directory"
                                                : "no such directory " + dir.string()));
  if (fs::is_directory(target, ec)) return fail(error, out.string() + ": is a directory");
  // A staging folder of this build's own, beside the volume: two builds of
  // one volume never share one, and the next build removes one a killed build left.
  const art::ScratchDir staging(dir, "." + target.filename().string() + ".kvbuild-");
  if (staging.path().empty())
    return fail(error, "cannot make a staging folder in " + dir.string() + ": " +
                           std::strerror(staging.error()));
  // The target is touched only once the build has succeeded, so a failed build leaves an existing
  // volume as it was.
  return build_in(staging.path(), VOLUME_NAME, error, output) &&
         place_volume(staging.path() / VOLUME_NAME, target, out.string(), error);
}

bool write_contact_sheet(const std::filesystem::path& volume, const std::filesystem::path& png,
                         std::string& error) {
  namespace fs = std::filesystem;
  pc::MachineConfig config;
  // C: is the volume's own directory, so the mount below needs only the file name: for
  // out/demo.vol, C: is out and the name is demo.vol.
  config.c_drive = volume.has_parent_path() ? volume.parent_path() : fs::path(".");
  pc::Machine machine(config);
  const int16_t mounted = storage::volume_mount(volume.filename().string());
  if (!mounted) return fail(error, "cannot mount " + volume.string());
  const bool written = art::write_contact_sheet(fs::absolute(png));
  // Unmounted before the result is looked at, so success and failure both release the volume.
  storage::volume_unmount(mounted);
  return written || fail(error, art::art_error());
}

}  // namespace tools
