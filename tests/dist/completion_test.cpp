// The bash completions of the three programs: every option and command
// their --help names, the values an option takes, files of the right kind,
// and the paths inside a volume.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "dist_test_support.h"
#include "support/machine_fixture.h"

namespace disttest {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

// Completes what follows the program's name on a command line, as bash
// does on TAB at its end, in dir; the program is the built one.
constexpr char COMPLETE[] = R"(
source /usr/share/bash-completion/bash_completion
source "$1"
COMP_LINE="$3 $4"
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"_$2" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}"
)";

// The script's printf writes one blank line when nothing is offered; dropping blank lines turns
// that into an empty set. As a set, the result ignores order and repeats.
Words lines_of(const std::string& text) {
  Words words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) words.insert(line);
  return words;
}

std::string run_built(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kvtest::built_program(program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return kvtest::run_child(argv).out;
}

class Completion : public ::testing::Test {
 protected:
  // A current directory with files of several kinds and a small volume.
  void SetUp() override {
    // The expected words turn on the names alone, so one letter is content enough; a.vol is a copy
    // of a real volume, since kvvol has to list what it holds.
    for (const char* file : {"demo.mp4", "notes.txt", "take.y4m", "me.png"})
      std::ofstream(dir_ / file) << "x";
    fs::create_directory(dir_ / "sub");
    fs::copy_file(fs::path(KV_BINARY_DIR) / "kvdemo.vol", dir_ / "a.vol");
  }
  Words complete(const std::string& program, const std::string& line) const {
    kvtest::ChildOptions in_dir;
    in_dir.working_directory = dir_.path();
    // After the script come its $0 and the arguments: $1 the completion file, $2 the program,
    // whose function is that name after an underscore, $3 the built binary, $4 the line. A line
    // ending in a space asks for a new word, any other for the rest of its last word.
    const kvtest::ChildResult r =
        run({"bash", "-c", COMPLETE, "bash",
             (fs::path(KV_SOURCE_DIR) / "dist/bash-completion" / program).string(), program,
             kvtest::built_program(program).string(), line},
            in_dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(r.out);
  }
  // Every option --help names is offered after "-".
  void expect_options_of_help(const std::string& program, const std::vector<std::string>& before) {
    // For before = {"create"} this runs kvvol create --help and completes "create -". The check
    // goes one way: an option offered but not named in the help is no failure.
    std::vector<std::string> args = before;
    args.push_back("--help");
    std::string line;
    for (const std::string& word : before) line += word + " ";
    const Words offered = complete(program, line + "-");
    for (const std::string& option : options_named(run_built(program, args)))
      EXPECT_TRUE(offered.count(option)) << program << " " << line << option << " is not completed";
  }

  kvtest::TempDir dir_;
};

TEST_F(Completion, EveryOptionTheHelpNames) {
  expect_options_of_help("kvdemo", {});
  expect_options_of_help("kvbuild", {});
  expect_options_of_help("kvvol", {});
  for (const char* command : {"create", "ls", "add", "get", "mkdir", "rm", "mv", "check"})
    expect_options_of_help("kvvol", {command});
}

TEST_F(Completion, ValuesOfKvdemoOptions) {
  Words machines = {"list"};
  for (const std::string& line : lines_of(run_built("kvdemo", {"--machine", "list"})))
    machines.insert(line.substr(0, line.find(' ')));
  Words scenes = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  const std::string help = run_built("kvdemo", {"--help"});
  // 9 is the length of "1 to 10: ". The names run from there to " (", split at commas; std::ws
  // skips the blanks and line breaks in between. Ten numbers and ten names make the 20 asserted
  // below, which shows that the help was cut in the right places.
  const size_t from = help.find("1 to 10: ") + 9;
  std::istringstream names(help.substr(from, help.find(" (", from) - from));
  for (std::string name; std::getline(names >> std::ws, name, ',');) scenes.insert(name);
  ASSERT_EQ(scenes.size(), 20u) << help;

  // An unfinished word narrows the values, as "t" leaves only terminal. --record offers videos and
  // the directory, but not notes.txt or me.png.
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"--display ", {"auto", "window", "terminal", "none"}},
      {"--display t", {"terminal"}},
      {"--machine ", machines},
      {"--start-at ", scenes},
      {"--start-at sec", {"second_plasma"}},
      {"--record ", {"demo.mp4", "take.y4m", "sub"}},
      {"--frames ", {"sub"}},
      {"--dir ", {"sub"}},
      {"--duration ", {}},
      {"--scale ", {"sharp", "integer", "smooth"}},
      {"--window-size ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete("kvdemo", c.line), c.words) << c.line;
}

TEST_F(Completion, KvvolCommandsArchivesAndPathsInsideTheVolume) {
  const std::string help = run_built("kvvol", {"--help"});
  Words commands;
  std::istringstream lines(help.substr(help.find("Subcommands:\n")));
  std::string line;
  std::getline(lines, line);
  // Takes the indented lines under the heading and stops at the first other one. In "  create ..."
  // the blank after the word is at 8, so substr(2, 6) gives "create".
  while (std::getline(lines, line) && line.starts_with("  "))
    commands.insert(line.substr(2, line.find(' ', 2) - 2));
  const Words inside = lines_of(run_built("kvvol", {"ls", "-R", (dir_ / "a.vol").string()}));
  // An empty listing would let the cases for inner paths pass with nothing offered.
  ASSERT_FALSE(inside.empty());
  Words plasma;
  for (const std::string& name : inside)
    if (name.starts_with("plasma")) plasma.insert(name);

  // With --wait 5 the number belongs to the option, so a.vol is still the volume and vga is looked
  // up inside it. After -o the word is a file on disk again, of whatever kind.
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"", commands},
      {"c", {"create", "check"}},
      {"ls ", {"a.vol", "sub"}},
      {"ls a.vol ", inside},
      {"get a.vol plasma", plasma},
      {"rm -R a.vol plasma", plasma},
      {"get a.vol vga.drv -o ", {"a.vol", "demo.mp4", "me.png", "notes.txt", "take.y4m", "sub"}},
      {"add a.vol no", {"notes.txt"}},
      {"add -C ", {}},
      {"rm --wait 5 a.vol vga", {"vga.drv"}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete("kvvol", c.line), c.words) << c.line;
}

TEST_F(Completion, KvbuildPicturesAndVolumes) {
  // The word has the form name=file: before the = names are offered with it attached, after it PNG
  // files and directories, with the typed name kept in front.
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"", {"a.vol", "sub"}},
      {"--picture cred", {"cred01.gif=", "cred02.gif=", "cred03.gif="}},
      {"--picture face.gif=", {"face.gif=me.png", "face.gif=sub"}},
      {"--contact-sheet ", {"me.png", "sub"}},
      {"--icons ", {"sub"}},
  };
  for (const Case& c : cases) EXPECT_EQ(complete("kvbuild", c.line), c.words) << c.line;
}

}  // namespace
}  // namespace disttest
