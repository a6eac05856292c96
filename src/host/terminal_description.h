// What the terminal standard output goes to says of its colours: COLORTERM,
// and the description (terminfo) that TERM names.
#pragma once

#include "host/terminal_colours.h"

namespace host {

TerminalColours describe_terminal_colours();

}  // namespace host
