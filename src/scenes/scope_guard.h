// A scene's release of what it holds, written once beside the taking and run
// on every path out of the scene:
//
//   if (!scene_bitmap(picture, 320, 200)) return 0;
//   ScopeGuard free_picture([=] { gfx::bitmap_free(picture); });
//
// Guards run in the reverse order of their taking. Freeing conventional
// memory costs no emulated time and leaves the same heap in any order, so
// those releases may wait for the end; a release that takes emulated time or
// that the next step depends on (closing a file, the screen as the target)
// runs where the program had it, through release().
#pragma once

#include <utility>

namespace scenes {

template <class Release>
class ScopeGuard {
 public:
  explicit ScopeGuard(Release release) : release_(std::move(release)) {}
  ~ScopeGuard() { release(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // Keeps what is held past the scope: its owner now releases it.
  void disarm() { armed_ = false; }

  // Runs the release now, once; the end of the scope then does nothing.
  void release() {
    if (!armed_) return;
    armed_ = false;
    release_();
  }

 private:
  Release release_;
  bool armed_ = true;
};

}  // namespace scenes
