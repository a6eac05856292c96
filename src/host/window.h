// The window (SDL2): frames scaled into the 4:3 shape (crt_scaler.h: sharp,
// integer or smooth, with or without the CRT look), keys passed to the
// emulated keyboard.
//
// - Opens at the size asked for, else at the largest multiple of 320 x 240
//   within three quarters of the desktop.
// - Opens only on a real display: SDL is asked for the wayland and x11 video
//   drivers of the displays the environment names (unless SDL_VIDEODRIVER
//   says otherwise), never its off-screen one.
// - With a graphics processor, the frame goes up as a texture and the GPU
//   scales it (sharp: nearest neighbour into a texture of whole multiples,
//   then linear into the window; the CRT look multiplied over it). Under a software-only OpenGL
//   (Xvfb, remote X: llvmpipe, softpipe) that costs several times more than drawing on the CPU, so
//   there the frame is scaled by CrtScaler into the window's own framebuffer, with SDL's
//   accelerated framebuffer off (a window without one, as on Wayland, goes through any renderer SDL
//   has). SDL_RENDER_DRIVER, when set, chooses the renderer and the GPU path.
// - A frame equal to the one on screen is not drawn again, and at most one
//   frame is drawn per refresh of the display (the VGA's 70 Hz on a 60 Hz
//   desktop): the display would never show the others. Refreshes count in
//   the PC's time, which is the host's in realtime; a display that does not
//   tell its rate (Xvfb) counts as 60 Hz. A frame held back is drawn at the
//   next refresh, or when the window holds the last frame.
// - Alt+Enter and F11 toggle full screen (desktop size); the player's keys
//   (player_keys.h) go to the player, other keys to the keyboard; closing
//   the window ends the run.
// - The overlay (overlay.h): the status with Tab, the keys with F1, the
//   seek bar for two seconds after the mouse moves; a click on the bar seeks.
// - Titled "kvdemo"; while it holds the last frame after the program has
//   ended, "kvdemo: press a key to close".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/crt_scaler.h"
#include "host/frame_copy.h"
#include "host/output.h"
#include "host/overlay.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_PixelFormat;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

struct WindowSettings {
  bool fullscreen = false;
  int width = 0, height = 0;  // of the window's inside; 0: from the desktop's size
  Look look;
};

class Window : public Output {
 public:
  // Null with SDL's reason when there is no display to open it on.
  static std::unique_ptr<Window> open(const WindowSettings& settings, std::string& error);
  ~Window() override;

  void show(const pc::Frame& frame) override;
  void pump_input(ViewerInput& input, uint64_t now_ns) override;
  bool has_viewer() const override { return true; }
  // The overlay (overlay.h) for this state, drawn at once while paused.
  void player_status(const PlayerStatus& status) override;
  bool closed() const override { return closed_; }

  // After the program ends: shows the frame, under a title saying that a
  // key closes the window, until a key is pressed or the window is closed.
  void hold(const pc::Frame& frame);
  void toggle_fullscreen();
  bool fullscreen() const;
  bool on_gpu() const { return renderer_ != nullptr; }
  uint64_t frames_drawn() const { return frames_drawn_; }

 private:
  Window(SDL_Window* window, SDL_Renderer* renderer, Look look)
      : window_(window), renderer_(renderer), look_(look), refresh_ns_(display_refresh_ns()) {}
  uint64_t display_refresh_ns() const;
  // True when the event was a key for the emulated keyboard.
  bool handle(const SDL_Event& event, ViewerInput* input);
  void draw();
  void draw_on_gpu();
  void draw_on_cpu();
  // The texture the GPU draws the frame from, scaled as the look says.
  SDL_Texture* scaled_on_gpu(const Rect& content);
  // The CRT look over content, on the GPU.
  void cover_with_look(const Rect& content, int frame_height);
  // The overlay over content: on the GPU, on the CPU into the surface.
  void overlay_on_gpu(const Rect& content);
  void overlay_on_cpu(SDL_Surface* surface, const Rect& content);
  // A point of the window (in SDL's window coordinates) in the overlay's.
  std::pair<int, int> to_overlay(int x, int y) const;
  // The kept frame's palettes as 32-bit pixels of format (null: ARGB8888), into colours_.
  void map_palettes(const SDL_PixelFormat* format);

  SDL_Window* window_;
  SDL_Renderer* renderer_;  // null: drawn on the CPU
  SDL_Texture* frame_texture_ = nullptr;
  SDL_Texture* sharp_texture_ = nullptr;  // the frame at whole multiples
  int sharp_w_ = 0, sharp_h_ = 0;
  SDL_Texture* look_texture_ = nullptr;  // the CRT look at the content's size
  int look_w_ = 0, look_h_ = 0, look_lines_ = 0;
  Look look_;
  SDL_Surface* shadow_ = nullptr;  // when the window's pixels are not 32 bits
  Overlay overlay_;
  bool overlay_shown_ = false;  // it has something to draw
  bool overlay_dirty_ = false;  // changed since last drawn
  std::string overlay_state_;   // what it was drawn for
  SDL_Texture* overlay_texture_ = nullptr;
  uint32_t bar_until_ms_ = 0;  // SDL ticks until which the seek bar shows
  uint64_t length_ns_ = 0;     // for a click on the bar
  Rect content_;               // where the picture was last drawn, in the window's pixels
  CrtScaler scaler_;
  Rect last_content_;
  bool needs_clear_ = true;
  uint64_t refresh_ns_;           // one refresh of the window's display
  uint64_t next_refresh_ns_ = 0;  // PC time from which the next frame may be drawn
  bool waiting_ = false;          // the frame kept was held back, not drawn
  bool closed_ = false;
  uint64_t frames_drawn_ = 0;
  // The frame on screen, kept for redraws and to skip frames that repeat it.
  FrameCopy shown_;
  std::vector<uint32_t> colours_;  // 256 a palette, in the order of the frame's palettes
};

}  // namespace host
