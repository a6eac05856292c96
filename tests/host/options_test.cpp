// The command line: values that parse, values that do not, and how kvdemo
// refuses bad ones before anything runs.
#include <gtest/gtest.h>

#include <fstream>

#include "host/options.h"
#include "host_test_support.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

// The tests look for this as one piece of text, so order and separators count as well as the
// names. A name's place is its scene number: rotozoom is fourth and parses to 4.
constexpr const char* SCENE_NAMES =
    "face, dot_objects, sprite_objects, rotozoom, plasma, second_plasma, third_plasma, water, "
    "lens, credits";

// Whole seconds and fraction are each limited to nine digits, so a value is an exact count of
// nanoseconds: "12.5" is 12 * 10^9 + 5 * 10^8. The largest whole value tested, about 10^18, fits
// well within 64 bits. A point may come first but needs a digit after it, and signs, exponents and
// units are refused.
TEST(Seconds, ParseToExactNanoseconds) {
  struct Case {
    const char* text;
    std::optional<uint64_t> ns;
  } cases[] = {
      {"0", 0},
      {"12", 12'000'000'000},
      {"12.5", 12'500'000'000},
      {".25", 250'000'000},
      {"0.000000001", 1},
      {"999999999", 999'999'999'000'000'000},
      {"", std::nullopt},
      {".", std::nullopt},
      {"12.", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0.0000000001", std::nullopt},  // finer than a nanosecond
      {"1000000000", std::nullopt},    // too many digits to keep exactly
      {"12s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_seconds(c.text), c.ns) << c.text;
}

// Entries keep the order they were written in: 1:Enter comes after 40:esc and stays at index 2, so
// the parser does not sort by time. The same entry shows that a blank before the time and capitals
// in the name are accepted.
TEST(KeyScript, ParsesTimesAndKeyNames) {
  const auto keys = parse_key_script("12.5:space,40:esc, 1:Enter,2:a,3:7,4:left");
  ASSERT_TRUE(keys);
  // An assertion rather than an expectation, because the lines below index up to 5.
  ASSERT_EQ(keys->keys.size(), 6u);
  EXPECT_EQ(keys->keys[0].at_ns, 12'500'000'000u);
  EXPECT_EQ(keys->keys[0].key.word(), pc::keys::SPACE.word());
  EXPECT_EQ(keys->keys[1].key.word(), pc::keys::ESC.word());
  EXPECT_EQ(keys->keys[2].key.word(), pc::keys::ENTER.word());
  // A key's word holds the scan code in the high byte and the ASCII code in the low byte: 0x1E and
  // 0x61 make 0x1E61.
  EXPECT_EQ(keys->keys[3].key.word(), 0x1E61);  // scan 1Eh, 'a'
  EXPECT_EQ(keys->keys[4].key.word(), 0x0837);  // scan 08h, '7'
  EXPECT_EQ(keys->keys[5].key.word(), pc::keys::LEFT.word());
  // One bad entry refuses the whole script. The list covers a missing time, a missing or misspelt
  // key, an empty entry after a trailing comma, and a semicolon used as separator.
  for (const char* bad :
       {"", "12.5", "12.5:", ":space", "x:space", "1:spaec", "1:space,", "1:space;2:esc"})
    EXPECT_FALSE(parse_key_script(bad)) << bad;
}

// Scenes count from 1, which leaves 0 free to mean "not a scene". Names match in any case, with
// blanks around them ignored and "_scene" optional. That suffix must be complete, so "rotozoom_"
// is refused, and a number followed by other characters, as in "4x", is refused too.
TEST(StartScene, NumbersAndNames) {
  struct Case {
    const char* text;
    int scene;
  } cases[] = {{"1", 1},         {"10", 10},         {"rotozoom_scene", 4},
               {"rotozoom", 4},  {"credits", 10},    {"face_scene", 1},
               {"Water", 8},     {"WATER_SCENE", 8}, {"Second_Plasma", 6},
               {" lens ", 9},    {"0", 0},           {"11", 0},
               {"-1", 0},        {"4x", 0},          {"", 0},
               {"rotozoom_", 0}, {"WATER_", 0}};
  for (const Case& c : cases) EXPECT_EQ(parse_scene(c.text), c.scene) << c.text;
}

// Parses in this process and starts no machine. One long command line is used so that options are
// also seen not to disturb each other.
TEST(Options, GoodCommandLinesGiveWhatTheySay) {
  kvtest::TempDir dir;
  const std::string frames = (dir / "frames").string(), shot = (dir / "a.png").string();
  const std::vector<std::string> args = {
      "kvdemo",   "--display",         "none",    "--machine",    "386dx-40",  "--start-at",
      "lens",     "--duration",        "2.5",     "--keys",       "1:esc",     "--keys",
      "2:space",  "--frames",          frames,    "--screenshot", "3:" + shot, "--timeline",
      "--dir",    dir.path().string(), "--scale", "integer",      "--crt",     "--window-size",
      "1280x960", "--whole-frames"};
  // argv only borrows the text, so args must stay unchanged while argv is in use. The first entry
  // is the program name, as in main.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const ParsedOptions p = parse_options(int(argv.size()), argv.data());
  // Everything below reads through p.options, so a refusal has to end the test here, with the
  // parser's own message.
  ASSERT_TRUE(p.options) << p.error;
  const Options& o = *p.options;
  EXPECT_EQ(o.display, Display::NONE);
  EXPECT_EQ(o.profile->name, "386dx-40");
  // "lens" is the ninth scene name.
  EXPECT_EQ(o.start_at, 9);
  EXPECT_EQ(o.duration_ns, 2'500'000'000u);
  // --keys was given twice, and the second script adds to the first instead of replacing it.
  ASSERT_EQ(o.keys.size(), 2u);
  EXPECT_EQ(o.keys[1].key.word(), pc::keys::SPACE.word());
  ASSERT_EQ(o.screenshots.size(), 1u);
  EXPECT_EQ(o.screenshots[0].at_ns, 3'000'000'000u);
  // The directory did not exist before the call, so parsing has an effect on the file system.
  EXPECT_TRUE(std::filesystem::is_directory(frames));  // made for the frames
  EXPECT_TRUE(o.timeline);
  EXPECT_TRUE(o.records());
  EXPECT_EQ(o.look.scale, ScaleMode::INTEGER);
  EXPECT_TRUE(o.look.crt);
  EXPECT_EQ(o.window_width, 1280);
  EXPECT_EQ(o.window_height, 960);
  EXPECT_TRUE(o.whole_frames);
}

// Both limits are inclusive: 64 and 16384 pass, 63 and 16385 fail. The separator is a lower-case
// x, with no sign, blank or third number allowed. The eleven-digit width does not fit in 32 bits
// and must be refused, not wrapped to a smaller number.
TEST(WindowSize, WidthByHeightWithinBounds) {
  struct Case {
    const char* text;
    std::optional<WindowSize> size;
  } cases[] = {{"1280x960", WindowSize{1280, 960}},
               {"64x64", WindowSize{64, 64}},
               {"16384x16384", WindowSize{16384, 16384}},
               {"63x480", {}},
               {"640x16385", {}},
               {"640", {}},
               {"640x", {}},
               {"x480", {}},
               {"640X480", {}},
               {"-640x480", {}},
               {"640x480x2", {}},
               {" 640x480", {}},
               {"99999999999x480", {}}};
  for (const Case& c : cases) {
    const auto got = parse_window_size(c.text);
    // Once both sides agree on having a value, a parsed size means c.size has one too, so it can
    // be dereferenced below.
    ASSERT_EQ(got.has_value(), c.size.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(std::pair(got->width, got->height), std::pair(c.size->width, c.size->height))
          << c.text;
    }
  }
}

// Every refusal: status 2, one line on stderr naming the problem, nothing on
// stdout, and nothing run (no text of the program).
TEST(Options, TerminalColoursAndRate) {
  // An option left out stays nullopt, which differs from a rate of 0 that was asked for. The
  // suffixes are decimal: 500k is 500 * 1000 and 2M is 2 * 1,000,000.
  const struct {
    std::vector<std::string> args;
    std::optional<ColourDepth> colours;
    std::optional<uint64_t> rate;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--terminal-colours", "256", "--terminal-rate", "500000"},
       ColourDepth::COLOURS_256,
       500'000},
      {{"--terminal-colours", "16", "--terminal-rate", "500k"}, ColourDepth::COLOURS_16, 500'000},
      {{"--terminal-colours", "24bit", "--terminal-rate", "2M"},
       ColourDepth::TRUE_COLOUR,
       2'000'000},
      {{"--terminal-rate", "0"}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"kvdemo"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    const ParsedOptions p = parse_options(int(argv.size()), argv.data());
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->terminal_colours, c.colours) << testing::PrintToString(c.args);
    EXPECT_EQ(p.options->terminal_rate, c.rate) << testing::PrintToString(c.args);
  }
}

// Runs the real program for each case, so exit status and both output streams are checked along
// with the parser. The paths set up first each stand for a different obstacle: a missing
// directory, a file where a directory is wanted, a directory where a file is wanted, and output
// left by an earlier run.
TEST(Options, BadCommandLinesAreRefusedWithOneLine) {
  kvtest::TempDir dir;
  const std::string missing = (dir / "no" / "such").string(), file = (dir / "file").string();
  std::ofstream(file) << "a file, not a directory";
  // The directory's name ends in .png so that it gets past the check of the extension. The long
  // name has 304 characters, above the 255 that common Linux file systems allow.
  const std::string shot_dir = (dir / "shot.png").string(),
                    long_shot = (dir / (std::string(300, 's') + ".png")).string();
  std::filesystem::create_directory(shot_dir);
  const std::string old_frames = (dir / "old").string();
  std::filesystem::create_directory(old_frames);
  // A frame file under the name that a new run would write, which makes the directory count as
  // occupied.
  std::ofstream(old_frames + "/000000.png") << "a frame of an earlier run";
  const std::string old_recording = (dir / "old.y4m").string(),
                    recording_dir = (dir / "dir.mp4").string();
  std::ofstream(old_recording) << "a recording of an earlier run";
  std::filesystem::create_directory(recording_dir);
  // says is a part of the expected line. Short texts only check that the option or value is named,
  // longer ones fix the wording. The --duration cases tell apart zero, a value below one
  // nanosecond, one with too fine a fraction and one that is too long, since each has its own
  // message.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      // The words in the order they were given.
      {{"--sped", "2"}, "The following arguments were not expected: --sped 2 (see --help)"},
      {{"--display", "tv"}, "--display"},
      {{"--machine", "8086"}, "8086"},
      {{"--keys", "x:space"}, "--keys"},
      {{"--keys", "1:nokey"}, "--keys"},
      {{"--keys", "5:space,6:f1"},
       "--keys 5:space,6:f1: 'f1' is neither a key nor a player action; the keys are esc, space, "
       "enter"},
      {{"--keys", "5:seek=9:99"}, "--keys 5:seek=9:99: 'seek=9:99' is neither"},
      {{"--keys", "5:speed=0"}, "the actions pause, play, step, seek=TIME"},
      {{"--screenshot", "abc.png"}, "--screenshot"},
      {{"--screenshot", "1:shot.bmp"}, ".png"},
      {{"--screenshot", "1:" + missing + "/a.png"},
       "--screenshot " + missing + "/a.png: no such directory " + missing},
      {{"--start-at", "0"}, "--start-at"},
      {{"--start-at", "11"}, "--start-at"},
      {{"--start-at", "nowhere"}, "--start-at"},
      {{"--start-at", "Nowhere"}, "or a name (" + std::string(SCENE_NAMES) + "), or a time"},
      {{"--start-at", "9:99"}, "--start-at 9:99: expected a scene"},
      {{"--start-at", "1:2:3"}, "--start-at"},
      {{"--start-at", "-5.0"}, "--start-at"},
      {{"--speed", "0"}, "--speed 0: expected a speed from 0.125 to 8, as in 0.5 or 2"},
      {{"--speed", "-1"}, "--speed -1: expected a speed from 0.125 to 8"},
      {{"--speed", "16"}, "--speed 16: expected"},
      {{"--speed", "fast"}, "--speed fast: expected"},
      {{"--duration", "soon"}, "--duration"},
      {{"--duration", "0"}, "--duration"},
      {{"--duration", "0.0000000000"},
       "--duration 0.0000000000: expected a number of seconds above 0"},
      {{"--duration", "0.0000000001"},
       "--duration 0.0000000001: below the clock's 1 ns resolution"},
      {{"--duration", ".00000000099"}, "below the clock's 1 ns resolution"},
      {{"--duration", "2.0000000001"},
       "--duration 2.0000000001: finer than the clock's 1 ns resolution"},
      {{"--duration", "0.0000000001x"},
       "expected a number of seconds above 0 and at most 999999999.999999999"},
      {{"--duration", "1e9"},
       "--duration 1e9: longer than the longest run, 999999999.999999999 seconds"},
      {{"--duration", "1000000000"}, "longer than the longest run"},
      {{"--record", "out.avi"}, ".y4m"},
      {{"--record", missing + "/out.y4m"},
       "--record " + missing + "/out.y4m: no such directory " + missing},
      {{"--record", old_recording},
       "--record " + old_recording +
           ": the file exists: pass --replace to replace it, or name another file"},
      {{"--record", recording_dir}, "--record " + recording_dir + ": is a directory"},
      {{"--frames", "/proc/kvdemo-frames"},
       "--frames /proc/kvdemo-frames: cannot make this directory: "},
      {{"--frames", file}, "--frames " + file + ": not a directory"},
      {{"--frames", old_frames},
       "--frames " + old_frames +
           ": holds the frames of an earlier run (000000.png ...): pass --replace to replace them"},
      {{"--dir", missing}, "--dir " + missing + ": no such directory"},
      {{"--dir", file}, "--dir " + file + ": not a directory"},
      {{"--turbo", "--realtime"}, "--"},
      {{"--scale", "bilinear"}, "--scale bilinear: expected sharp, integer or smooth"},
      {{"--record-crt"}, "--record-crt: needs --record FILE"},
      {{"--window-size", "big"}, "--window-size big: expected WIDTHxHEIGHT, each 64 to 16384"},
      {{"--window-size", "20x20"}, "--window-size 20x20: expected WIDTHxHEIGHT"},
      {{"--terminal-colours", "8"}, "--terminal-colours 8: expected 24bit, 256 or 16"},
      {{"--terminal-rate", "fast"}, "--terminal-rate fast: expected bytes a second"},
      {{"--terminal-rate", "500kB"}, "--terminal-rate 500kB"},
      {{"--terminal-rate", "k"}, "--terminal-rate k"},
      {{"--terminal-rate", "-5"}, "--terminal-rate"},
      // Found before the run, not after it.
      {{"--screenshot", "3:" + shot_dir}, "--screenshot " + shot_dir + ": is a directory"},
      {{"--screenshot", "3:" + long_shot}, ": the name is too long for the file system"},
      // An empty value is refused, not taken for no option.
      {{"--start-at", ""}, "--start-at '': an empty value"},
      {{"--record", ""}, "--record '': an empty value"},
      {{"--frames", ""}, "--frames '': an empty value"},
      {{"--duration", ""}, "--duration '': an empty value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Asks for no display, so the outcome does not depend on whether the test machine has a
    // screen.
    args.insert(args.end(), {"--display", "none"});
    // Takes the added pair off again when the case is about --display itself, so that its bad
    // value is the only one given.
    if (c.args[0] == "--display") args.resize(c.args.size());
    const hosttest::RunResult r = hosttest::run_kvdemo(args);
    // A label for failure messages. Every case needs at least one argument, because args[0] is
    // read without a check.
    const std::string line = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    // Also tells a refusal from a crash or a failed start, which run_kvdemo reports as 128 plus
    // the signal, or as -1.
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    // Counting newlines checks that the message is a single line and that the line is ended.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << ": " << r.err;
  }
}

// These requests are answers, not errors, so they end with status 0 and their text is looked for
// on standard output. The option check is a plain search: "--record" would also be found inside
// "--record-crt".
TEST(Options, HelpVersionAndProfilesGoToStdout) {
  const hosttest::RunResult help = hosttest::run_kvdemo({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--display",  "--fullscreen", "--machine",      "--turbo", "--realtime",
        "--record",   "--frames",     "--screenshot",   "--keys",  "--start-at",
        "--duration", "--timeline",   "--dir",          "--scale", "--window-size",
        "--crt",      "--record-crt", "--whole-frames", "--help",  "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // The scene names --start-at takes, in their order.
  EXPECT_NE(help.out.find(SCENE_NAMES), std::string::npos) << help.out;
  const hosttest::RunResult version = hosttest::run_kvdemo({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("kvdemo ")) << version.out;
  // "list" is a value of --machine that prints the profiles. The expected names come from
  // pc::profiles(), so a profile added there is checked without a change here.
  const hosttest::RunResult list = hosttest::run_kvdemo({"--machine", "list"});
  EXPECT_EQ(list.status, 0);
  for (const pc::Profile& p : pc::profiles())
    EXPECT_NE(list.out.find(std::string(p.name)), std::string::npos);
}

}  // namespace
}  // namespace host
