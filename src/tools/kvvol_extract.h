// kvvol get: files out of an archive.
//
// One file to a host file of its name here, to -o FILE or to standard
// output; or, as tar extracts, the named files and folders (the whole
// archive when none is named) under a host folder with their paths in the
// volume. No name a damaged archive holds can make an extraction write
// outside that folder: every name is checked before anything is written,
// every folder is entered without following links, and an output that is a
// link or not a regular file is left as it is.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/kvvol_archive.h"

namespace tools {

// One file: `output` "" (its stored name here), "-" (standard output) or a host file.
int get_file(const std::filesystem::path& archive, const std::string& path,
             const std::string& output, std::ostream& out, const Reporter& report);

// The files and folders `paths` (all when empty) under the host folder `into`.
int extract(const std::filesystem::path& archive, const std::vector<std::string>& paths,
            const std::filesystem::path& into, const Reporter& report);

}  // namespace tools
