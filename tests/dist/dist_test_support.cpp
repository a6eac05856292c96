/*
 * Starts the system's programs and the install step through kvtest::run_child, and picks option
 * names out of help text.
 */
#include "dist_test_support.h"

#include <algorithm>
#include <regex>

namespace disttest {

kvtest::ChildResult run(const std::vector<std::string>& command,
                        const kvtest::ChildOptions& options) {
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), command.begin(), command.end());
  return kvtest::run_child(argv, options);
}

std::vector<std::string> options_named(std::string_view help) {
  // An option must follow the start, a blank, a comma or a bracket, so the "-only" in "read-only"
  // is not taken; group 2 is the name without that character.
  static const std::regex option(R"((^|[\s,\[])(--?[A-Za-z][A-Za-z0-9-]*))");
  std::vector<std::string> names;
  const std::string text(help);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[2];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

bool install_into(const std::filesystem::path& prefix, std::string& why) {
  const kvtest::ChildResult r =
      kvtest::run_child({KV_CMAKE, "--install", KV_BINARY_DIR, "--prefix", prefix.string()});
  why = r.err;
  return r.status == 0;
}

}  // namespace disttest
