#include "host/terminal_description.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// The description's names are macros: kept to this file.
#include <curses.h>
#include <term.h>

namespace host {

TerminalColours describe_terminal_colours() {
  TerminalColours colours;
  if (const char* colorterm = std::getenv("COLORTERM")) colours.colorterm = colorterm;
  int error = 0;
  // With an error pointer a missing description is reported, not fatal.
  if (::setupterm(nullptr, STDOUT_FILENO, &error) != OK) return colours;
  colours.colours = std::max(0, ::tigetnum("colors"));
  colours.direct = ::tigetflag("RGB") > 0 || ::tigetflag("Tc") > 0;
  ::del_curterm(cur_term);
  return colours;
}

}  // namespace host
