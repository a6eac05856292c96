// kvvol: the volume archive tool. Every command runs the program's own
// volume operations on an emulated PC whose C: drive holds the archive and
// the host files the command names.
//
//   kvvol create ARCHIVE                  a new, empty volume
//   kvvol ls [-l] [-R] ARCHIVE [PATH]     entries: type, size, chunk count
//   kvvol add ARCHIVE FILE... [-C DIR]    import host files and trees
//   kvvol get ARCHIVE PATH [-o FILE]      export a file (-o - : standard output)
//   kvvol get ARCHIVE [PATH...] [-C DIR]  extract files and trees as tar does
//   kvvol mkdir | rm | mv | check         see --help of each
//
// Commands that change an archive work on a copy beside it and put the copy
// in its place only when everything succeeded.
#pragma once

#include <iosfwd>

namespace tools {

// Exit status: 0 success, 1 a failed operation or a problem found by check,
// 2 a command line that cannot be parsed.
int kvvol_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tools
