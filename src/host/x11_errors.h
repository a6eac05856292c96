// Xlib's default error handler ends the process on any error. The window
// manager may destroy our window before the last requests SDL sends to it
// arrive (when the window is closed, or leaves full screen as it closes),
// and SDL's second connection may wake a window that is already gone: the
// BadWindow errors that answer them mean nothing to do.
#pragma once

namespace host {

// Installs, once, a handler that ignores BadWindow and passes every other
// error to the handler that was in force. Called before SDL's video starts:
// SDL keeps the handler it finds and puts it back before it closes its
// connections, whose last errors then reach it too.
void ignore_errors_of_gone_windows();

}  // namespace host
