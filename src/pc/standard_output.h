// The end of a program's standard output. Output redirected to a file or a
// pipe is buffered, so a full disk or a closed reader may show only when the
// last bytes are flushed: every program closes its standard output through
// this before it exits, and a failure is its failure.
#pragma once

namespace pc {

// Flushes and closes standard output. With `status` 0, a failure writes
// "PROGRAM: cannot write the standard output: REASON" to standard error and
// gives 1; any other status is kept as it is (its own line was written).
int finish_standard_output(const char* program, int status);

}  // namespace pc
