// Helpers of the installation tests: the files an installation holds, and
// the system's programs (cmake, man, bash, dpkg-deb, lintian) run as
// children.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace disttest {

// Every file an installation puts under its prefix, but for the documents
// of docs/ and their pictures, which go to share/doc/kvdemo/docs/.
inline constexpr std::string_view INSTALLED_FILES[] = {
    "bin/kvdemo",
    "bin/kvvol",
    "bin/kvbuild",
    "share/kvdemo/kvdemo.vol",
    "share/man/man1/kvdemo.1.gz",
    "share/man/man1/kvvol.1.gz",
    "share/man/man1/kvbuild.1.gz",
    "share/bash-completion/completions/kvdemo",
    "share/bash-completion/completions/kvvol",
    "share/bash-completion/completions/kvbuild",
    "share/applications/kvdemo.desktop",
    "share/icons/hicolor/16x16/apps/kvdemo.png",
    "share/icons/hicolor/22x22/apps/kvdemo.png",
    "share/icons/hicolor/24x24/apps/kvdemo.png",
    "share/icons/hicolor/32x32/apps/kvdemo.png",
    "share/icons/hicolor/48x48/apps/kvdemo.png",
    "share/icons/hicolor/64x64/apps/kvdemo.png",
    "share/icons/hicolor/128x128/apps/kvdemo.png",
    "share/icons/hicolor/256x256/apps/kvdemo.png",
    "share/icons/hicolor/scalable/apps/kvdemo.svg",
    "share/doc/kvdemo/README.md",
    "share/doc/kvdemo/copyright",
    "share/doc/kvdemo/changelog.gz",
    "share/doc/kvdemo-tools/copyright",
    "share/doc/kvdemo-tools/changelog.gz",
};

// Runs a program found on PATH (through env), with "NAME=value" settings first.
kvtest::ChildResult run(const std::vector<std::string>& command,
                        const kvtest::ChildOptions& options = {});

// The options --help names ("--display", "-h", ...) in order, each once.
std::vector<std::string> options_named(std::string_view help);

// Where the installation rules install: `cmake --install` of this build.
bool install_into(const std::filesystem::path& prefix, std::string& why);

}  // namespace disttest
