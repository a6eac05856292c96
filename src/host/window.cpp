#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/key_names.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr int CRT_UNIT_W = 320, CRT_UNIT_H = 240;  // the 4:3 size a window is a multiple of
constexpr int DESKTOP_SHARE_PERCENT = 75;           // of the usable desktop, at most

std::optional<pc::Key> key_of(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_UP: return pc::keys::UP;
    case SDLK_DOWN: return pc::keys::DOWN;
    case SDLK_LEFT: return pc::keys::LEFT;
    case SDLK_RIGHT: return pc::keys::RIGHT;
    case SDLK_KP_ENTER: return pc::keys::ENTER;
    default: break;
  }
  if (k.sym < 0 || k.sym > 0x7F) return std::nullopt;
  char c = char(k.sym);
  if (c >= 'a' && c <= 'z' && (k.mod & (KMOD_SHIFT | KMOD_CAPS))) c = char(c - 'a' + 'A');
  return key_for_char(c);
}

}  // namespace

std::unique_ptr<Window> Window::open(bool fullscreen, std::string& error) {
  if (!std::getenv("SDL_VIDEODRIVER")) {
    // Only real displays; SDL would otherwise fall back to an off-screen driver.
    std::string drivers;
    if (std::getenv("WAYLAND_DISPLAY")) drivers = "wayland";
    if (std::getenv("DISPLAY")) drivers += drivers.empty() ? "x11" : ",x11";
    if (drivers.empty()) {
      error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_Rect usable{0, 0, CRT_UNIT_W * 2, CRT_UNIT_H * 2};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int factor = std::max(1, std::min(usable.w * DESKTOP_SHARE_PERCENT / 100 / CRT_UNIT_W,
                                          usable.h * DESKTOP_SHARE_PERCENT / 100 / CRT_UNIT_H));
  SDL_Window* w = SDL_CreateWindow("kvdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   CRT_UNIT_W * factor, CRT_UNIT_H * factor,
                                   SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!w) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() {
  if (shadow_) SDL_FreeSurface(shadow_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::show(const pc::Frame& frame) {
  const bool same = frame.width == width_ && frame.height == height_ &&
                    std::equal(frame.pixels.begin(), frame.pixels.end(), pixels_.begin()) &&
                    std::equal(frame.palette.begin(), frame.palette.end(), palette_.begin());
  if (same && !needs_clear_) return;
  width_ = frame.width;
  height_ = frame.height;
  pixels_.assign(frame.pixels.begin(), frame.pixels.end());
  palette_.assign(frame.palette.begin(), frame.palette.end());
  draw();
}

void Window::draw() {
  if (pixels_.empty()) return;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  SDL_Surface* surface = target;
  if (target->format->BytesPerPixel != 4) {
    if (!shadow_ || shadow_->w != target->w || shadow_->h != target->h) {
      if (shadow_) SDL_FreeSurface(shadow_);
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
      if (!shadow_) return;
      needs_clear_ = true;
    }
    surface = shadow_;
  }
  scaler_.configure(width_, height_, surface->w, surface->h);
  if (scaler_.content() != last_content_) needs_clear_ = true;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (needs_clear_) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    last_content_ = scaler_.content();
    needs_clear_ = false;
  }
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = SDL_MapRGB(surface->format, palette_[size_t(i)].r, palette_[size_t(i)].g, palette_[size_t(i)].b);
  scaler_.scale(pixels_.data(), palette, static_cast<uint32_t*>(surface->pixels), size_t(surface->pitch) / 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (surface == shadow_) SDL_BlitSurface(shadow_, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(window_);
  ++frames_drawn_;
}

bool Window::handle(const SDL_Event& e, pc::Keyboard* keyboard, uint64_t now_ns) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        needs_clear_ = true;
        draw();
      }
      return false;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (k.sym == SDLK_F11 || (k.sym == SDLK_RETURN && (k.mod & KMOD_ALT))) {
        if (!e.key.repeat) toggle_fullscreen();
        return false;
      }
      const auto key = key_of(k);
      if (!key) return false;
      if (keyboard) keyboard->press(*key, now_ns);
      return true;
    }
    default:
      return false;
  }
}

void Window::pump_input(pc::Keyboard& keyboard, uint64_t now_ns) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e, &keyboard, now_ns);
}

void Window::hold(const pc::Frame& frame) {
  show(frame);
  SDL_Event e;
  while (!closed_ && SDL_WaitEvent(&e))
    if (handle(e, nullptr, 0)) return;
}

void Window::toggle_fullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  needs_clear_ = true;
  draw();
}

bool Window::fullscreen() const {
  return SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace host
