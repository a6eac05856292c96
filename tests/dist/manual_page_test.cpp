// The manual pages as installed: they render without a warning, carry the
// version, have the sections a manual page is read for, and name every
// option and command that the programs' --help names.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "dist_test_support.h"

namespace disttest {
namespace {

namespace fs = std::filesystem;

kvtest::ChildResult help(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), kvtest::built_program(program).string());
  return kvtest::run_child(args);
}

// The commands listed under "Subcommands:" in a --help.
std::vector<std::string> commands_named(const std::string& help_text) {
  std::vector<std::string> commands;
  std::istringstream lines(
      help_text.substr(std::min(help_text.find("Subcommands:\n"), help_text.size())));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.starts_with("  ")) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    commands.push_back(command);
  }
  return commands;
}

// The page as `man -l` shows it on an 80-column terminal; warnings in err.
kvtest::ChildResult rendered(const std::string& program) {
  const fs::path page = fs::path(KV_BINARY_DIR) / "dist/man" / (program + ".1.gz");
  return run({"MANWIDTH=80", "LC_ALL=C.UTF-8", "MAN_KEEP_FORMATTING=", "man", "--warnings=all",
              "-E", "UTF-8", "-l", page.string()});
}

class ManualPage : public ::testing::TestWithParam<std::string> {};

TEST_P(ManualPage, RendersWithoutWarningsWithTheSectionsAndVersion) {
  const kvtest::ChildResult page = rendered(GetParam());
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.err, "");
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(page.out.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  EXPECT_NE(page.out.find("kvdemo " KV_VERSION), std::string::npos) << page.out;
  EXPECT_EQ(page.out.find('@'), std::string::npos) << "a placeholder left in the page";
}

TEST_P(ManualPage, NamesEveryOptionAndCommandOfTheHelp) {
  const std::string program = GetParam();
  const kvtest::ChildResult page = rendered(program);
  ASSERT_EQ(page.status, 0) << page.err;
  const kvtest::ChildResult top = help(program, {"--help"});
  ASSERT_EQ(top.status, 0);
  std::vector<std::string> names = options_named(top.out);
  ASSERT_FALSE(names.empty()) << top.out;
  for (const std::string& command : commands_named(top.out)) {
    names.push_back(command);
    for (const std::string& option : options_named(help(program, {command, "--help"}).out))
      names.push_back(option);
  }
  for (const std::string& name : names)
    EXPECT_TRUE(
        std::regex_search(page.out, std::regex("(^|[^A-Za-z0-9-])" + name + "([^A-Za-z0-9-]|$)")))
        << "dist/man/" << program << ".1 does not name " << name << ", which " << program
        << " --help names: describe it there";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, ::testing::Values("kvdemo", "kvvol", "kvbuild"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace disttest
