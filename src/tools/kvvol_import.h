// kvvol add: host files and trees into an archive.
//
// Everything is planned and checked before the archive is touched: host
// names that cannot be stored, links that lead out of a tree, files the
// format cannot hold. The change then removes every file it replaces with
// one compaction and appends the new files, so that its cost grows with
// the archive's size once, not once per file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kvvol_archive.h"

namespace tools {

int add(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& inputs,
        const std::string& into, std::chrono::milliseconds wait, const Reporter& report);

}  // namespace tools
