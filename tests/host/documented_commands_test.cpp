// Every kvdemo command that the README and docs/ show, run as written from
// a directory laid out as the repository's root after `make`: the command
// lines of their code blocks (only the "$ " lines of a block that shows a
// prompt) and the inline code that starts with the program and gives it
// options. Whatever else a command does (play, record, or refuse its
// options), it never fails to find the volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

struct DocumentedCommand {
  std::string where;    // file:line
  std::string cwd;      // relative to the root, as a "cd" before it says
  std::string command;  // a shell command line
};

void PrintTo(const DocumentedCommand& c, std::ostream* os) { *os << c.where << ": " << c.command; }

const std::regex PROGRAM(R"(^(\./|build/)?kvdemo( |$))");

// "[--machine 386dx-40]": the command without the optional part and with it.
std::vector<std::string> expand_optional(const std::string& command) {
  const size_t open = command.find('['), close = command.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return {command};
  std::string without = command.substr(0, open) + command.substr(close + 1);
  while (without.ends_with(' ')) without.pop_back();
  return {without, command.substr(0, open) + command.substr(open + 1, close - open - 1) +
                       command.substr(close + 1)};
}

void add(std::vector<DocumentedCommand>& out, const std::string& where, std::string cwd,
         std::string line) {
  if (const size_t comment = line.find(" #"); comment != std::string::npos) line.erase(comment);
  while (line.ends_with(' ')) line.pop_back();
  if (line.starts_with("cd ") && line.find(" && ") != std::string::npos) {
    cwd = line.substr(3, line.find(" && ") - 3);
    line.erase(0, line.find(" && ") + 4);
  }
  if (!std::regex_search(line, PROGRAM)) return;
  for (const std::string& command : expand_optional(line)) out.push_back({where, cwd, command});
}

// The commands of one Markdown file.
void commands_of(const fs::path& file, const std::string& name,
                 std::vector<DocumentedCommand>& out) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = name + ":" + std::to_string(i + 1);
    if (!lines[i].starts_with("```")) {
      static const std::regex SPAN("`([^`]+)`");
      for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), SPAN), end; m != end; ++m)
        if (const std::string span = (*m)[1]; span.find(' ') != std::string::npos)
          add(out, where, ".", span);
      continue;
    }
    size_t close = i + 1;
    while (close < lines.size() && !lines[close].starts_with("```")) ++close;
    bool prompted = false;
    for (size_t j = i + 1; j < close; ++j) prompted = prompted || lines[j].starts_with("$ ");
    std::string cwd = ".";
    for (size_t j = i + 1; j < close; ++j) {
      std::string line = lines[j];
      while (line.starts_with(' ')) line.erase(0, 1);
      if (prompted && !line.starts_with("$ ")) continue;
      if (prompted) line.erase(0, 2);
      if (line.starts_with("cd ") && line.find(" && ") == std::string::npos) cwd = line.substr(3);
      else add(out, name + ":" + std::to_string(j + 1), cwd, line);
    }
    i = close;
  }
}

std::vector<DocumentedCommand> documented_commands() {
  const fs::path root = KV_SOURCE_DIR;
  std::vector<DocumentedCommand> out;
  commands_of(root / "README.md", "README.md", out);
  std::vector<fs::path> docs;
  for (const auto& e : fs::directory_iterator(root / "docs"))
    if (e.path().extension() == ".md") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  for (const fs::path& doc : docs) commands_of(doc, "docs/" + doc.filename().string(), out);
  return out;
}

// A recording without a --duration would be the whole presentation: two
// emulated seconds of it show the same.
std::string quick(std::string command) {
  const bool records = command.find("--record") != std::string::npos ||
                       command.find("--frames") != std::string::npos;
  if (records && command.find("--duration") == std::string::npos)
    command.insert(command.find("kvdemo") + 6, " --duration 2");
  return command;
}

class DocumentedCommands : public ::testing::TestWithParam<DocumentedCommand> {};

TEST_P(DocumentedCommands, FindTheVolumeFromTheRepositorysRoot) {
  const DocumentedCommand& c = GetParam();
  const fs::path build = KV_BINARY_DIR;
  if (!fs::exists(build / "kvdemo.vol")) GTEST_SKIP() << "kvdemo.vol is not built";
  // The root after make: build/ holds the program and its volume (the rest
  // of the build is not needed), and an installed kvdemo is the build's.
  kvtest::TempDir root;
  fs::create_directories(root / "build");
  fs::create_directories(root / "bin");
  fs::create_symlink(build / "kvdemo", root / "build" / "kvdemo");
  // A copy: the C: drive follows no link out of it.
  fs::copy_file(build / "kvdemo.vol", root / "build" / "kvdemo.vol");
  fs::create_symlink(build / "kvdemo", root / "bin" / "kvdemo");
  // Nothing installed on this host is found instead.
  const std::string script = "unset DISPLAY WAYLAND_DISPLAY; export XDG_DATA_HOME='" +
                             (root / "none").string() + "' XDG_DATA_DIRS='" +
                             (root / "none").string() + "'; PATH='" + (root / "bin").string() +
                             "':\"$PATH\"; cd '" + c.cwd + "' && " + quick(c.command);
  kvtest::ChildOptions options;
  options.working_directory = root.path();
  const kvtest::ChildResult r = kvtest::run_child({"/bin/sh", "-c", script}, options);
  EXPECT_LT(r.status, 128) << r.err;
  EXPECT_EQ(r.out.find("Can't open file kvdemo.vol"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("kvdemo.vol"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(AsWritten, DocumentedCommands, ::testing::ValuesIn(documented_commands()),
                         [](const auto& info) {
                           std::string name = info.param.where + "_" + std::to_string(info.index);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
