// kvbuild ended by a signal it can catch (SIGINT, SIGTERM, SIGHUP, SIGQUIT):
// a thread of its own takes the signal, stops the POV-Ray processes, removes
// the build's temporary folders, and kvbuild then ends by that signal, as it
// would have without this. SIGKILL cannot be caught: the kernel stops
// POV-Ray then (art/povray_render.cpp), and the next build removes the
// folders such a build left (art/scratch.h).
#pragma once

namespace tools {

// Call first in main, before any thread or child is started.
void end_cleanly_on_signals();

}  // namespace tools
