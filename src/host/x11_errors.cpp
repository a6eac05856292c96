/*
 * Puts a filter in front of Xlib's process-wide error handler, which drops BadWindow and hands
 * other errors to the handler it replaced.
 */
#include "host/x11_errors.h"

#include <X11/Xlib.h>

namespace host {

namespace {

XErrorHandler previous_handler = nullptr;

int ignore_gone_window(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void ignore_errors_of_gone_windows() {
  // Installing twice would save the filter as its own previous handler, and an error it passes on
  // would recurse without end.
  static const bool installed = [] {
    previous_handler = XSetErrorHandler(ignore_gone_window);
    return true;
  }();
  (void)installed;
}

}  // namespace host
