/*
 * Flushes and then closes stdout, and turns a failure of either into exit status 1 when the
 * caller's status was 0.
 */
#include "pc/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc {

int finish_standard_output(const char* program, int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  // Must be read before fclose(), after which the stream may not be used.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (error == 0) error = errno;
  if (status != 0 || (flushed && closed && !failed_before)) return status;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
               error ? std::strerror(error) : "a write failed");
  return 1;
}

}  // namespace pc
