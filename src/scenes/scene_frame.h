// A scene's work of one frame stays a function of its own, never inlined
// into the scene's loop. A WebAssembly engine runs a function's quick first
// code until a later call takes its optimised code, never switching in the
// middle of a call: frame work inlined into the scene's one long call would
// run unoptimised to the scene's end (the page's build also keeps large
// functions with one caller out of line).
#pragma once

#define SCENE_FRAME [[gnu::noinline]]
