/*
 * Shows the emulated PC's frames in an SDL window and turns window events into player actions and
 * program keys. show() keeps a copy of the frame and limits drawing to the display's refresh rate;
 * draw() then paints that copy through the renderer or, when there is none, by software into the
 * window's surface. Both ways end with the player's overlay and record where the picture lies,
 * which to_overlay() later needs to place a mouse click. Flags carry work from one call to the
 * next: a frame put off, an overlay changed, borders to blacken.
 */
#include "host/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/interrupts.h"
#include "host/key_names.h"
#include "host/player_keys.h"
#include "host/player_text.h"
#include "host/x11_errors.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr int CRT_UNIT_W = 320, CRT_UNIT_H = 240;  // the 4:3 size a window is a multiple of
constexpr int DESKTOP_SHARE_PERCENT = 75;          // of the usable desktop, at most
constexpr int UNKNOWN_REFRESH_HZ = 60;             // what nearly every desktop runs at
constexpr int HOLD_POLL_MS = 50;                   // how often the hold looks for Ctrl+C
constexpr char TITLE[] = "kvdemo";
constexpr uint32_t BAR_SHOW_MS = 2000;                         // the seek bar after the mouse moved
constexpr char HOLD_TITLE[] = "kvdemo: press a key to close";  // once the program has ended

// The player's keys (player_keys.h); a held key repeats only where that helps.
std::optional<PlayerKey> player_key_of(const SDL_Keysym& k, bool repeat) {
  const bool shift = k.mod & KMOD_SHIFT;
  switch (k.sym) {
    // Arrows without Shift are refused here, so handle() goes on to key_of() and the program gets
    // them.
    case SDLK_LEFT: return shift ? std::optional(PlayerKey::SHIFT_LEFT) : std::nullopt;
    case SDLK_RIGHT: return shift ? std::optional(PlayerKey::SHIFT_RIGHT) : std::nullopt;
    case SDLK_PERIOD: return PlayerKey::PERIOD;
    case SDLK_LEFTBRACKET: return PlayerKey::LEFT_BRACKET;
    case SDLK_RIGHTBRACKET: return PlayerKey::RIGHT_BRACKET;
    default: break;
  }
  // From here a held key counts once: a repeated Pause or Tab would otherwise act again at the
  // keyboard's repeat rate.
  if (repeat) return std::nullopt;
  switch (k.sym) {
    case SDLK_PAUSE: return PlayerKey::PAUSE;
    case SDLK_F5: return PlayerKey::F5;
    case SDLK_PAGEUP: return PlayerKey::PAGE_UP;
    case SDLK_PAGEDOWN: return PlayerKey::PAGE_DOWN;
    case SDLK_HOME: return PlayerKey::HOME;
    case SDLK_BACKSPACE: return PlayerKey::BACKSPACE;
    case SDLK_F12: return PlayerKey::F12;
    case SDLK_TAB: return PlayerKey::TAB;
    case SDLK_F1: return PlayerKey::F1;
    default: return std::nullopt;
  }
}

// The program's key for a key press: arrows and keypad Enter by name, the rest through their ASCII
// character.
std::optional<pc::Key> key_of(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_UP: return pc::keys::UP;
    case SDLK_DOWN: return pc::keys::DOWN;
    case SDLK_LEFT: return pc::keys::LEFT;
    case SDLK_RIGHT: return pc::keys::RIGHT;
    case SDLK_KP_ENTER: return pc::keys::ENTER;
    default: break;
  }
  // SDL gives keys without a character, such as F2, codes far above 0x7F, and letters like é lie
  // above it too: none of them reaches the program.
  if (k.sym < 0 || k.sym > 0x7F) return std::nullopt;
  char c = char(k.sym);
  // SDL names a letter key by its small letter whatever the modifiers, so the case is made here:
  // 'q' with Shift is 113 - 97 + 65 = 81, 'Q'.
  if (c >= 'a' && c <= 'z' && (k.mod & (KMOD_SHIFT | KMOD_CAPS))) c = char(c - 'a' + 'A');
  return key_for_char(c);
}

// A variable set to the empty string counts as not set.
bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether OpenGL is drawn by the processor, judged by the name its renderer gives. It needs a
// current OpenGL context, so gpu_renderer() asks only after SDL has made an OpenGL renderer.
bool software_opengl() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int GL_RENDERER = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(GL_RENDERER) : nullptr;
  // Without a name nothing shows that a graphics processor is there, so the answer is software.
  if (!name) return true;
  std::string lower(reinterpret_cast<const char*>(name));
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
    if (lower.find(soft) != std::string::npos) return true;
  return false;
}

// A renderer that scales on a graphics processor, or null.
SDL_Renderer* gpu_renderer(SDL_Window* window) {
  // Render targets are asked for because the sharp scaling draws into a texture first
  // (scaled_on_gpu).
  SDL_Renderer* r =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // A driver named by the user in the environment is taken as it is, even one that renders in
  // software.
  if (!r || set_in_environment("SDL_RENDER_DRIVER")) return r;
  SDL_RendererInfo info;
  const bool software = SDL_GetRendererInfo(r, &info) != 0 ||
                        (info.flags & SDL_RENDERER_SOFTWARE) ||
                        (std::string_view(info.name).starts_with("opengl") && software_opengl());
  if (!software) return r;
  // The renderer must go before the window's surface is used; the null result sends draw() to
  // draw_on_cpu().
  SDL_DestroyRenderer(r);
  return nullptr;
}

// SDL's video drivers write their own lines to standard error when no
// display answers ("XDG_RUNTIME_DIR is invalid ..."): they are kept aside
// and shown only when the window opens anyway, so that a failure is
// kvdemo's one line, with SDL's reason in it.
bool init_video_quietly() {
  std::FILE* aside = std::tmpfile();
  const int saved = aside ? ::dup(STDERR_FILENO) : -1;
  // With nowhere to put the messages, SDL starts as usual and they appear as they come.
  if (saved < 0) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Text already buffered belongs to the real standard error, so it goes out before the descriptor
  // is switched.
  std::fflush(stderr);
  ::dup2(::fileno(aside), STDERR_FILENO);
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Flushed again before switching back, or what SDL left in the buffer would come out on the real
  // standard error.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  if (ok) {
    // The duplicated descriptor shares its file position with aside, which now stands at the end
    // of what was written.
    std::rewind(aside);
    char line[512];
    while (std::fgets(line, sizeof line, aside)) std::fputs(line, stderr);
  }
  std::fclose(aside);
  return ok;
}

}  // namespace

// Starts SDL's video, sizes and creates the window, and picks the way of drawing. On failure the
// result is null and error holds the reason. A missing renderer is no failure: the window then
// draws by software.
std::unique_ptr<Window> Window::open(const WindowSettings& settings, std::string& error) {
  if (!set_in_environment("SDL_VIDEODRIVER")) {
    // Only real displays; SDL would otherwise fall back to an off-screen driver.
    std::string drivers;
    // With both variables set the list is "wayland,x11", and SDL tries them in that order.
    if (set_in_environment("WAYLAND_DISPLAY")) drivers = "wayland";
    if (set_in_environment("DISPLAY")) drivers += drivers.empty() ? "x11" : ",x11";
    if (drivers.empty()) {
      error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // Keeps SDL from building the window's surface on a renderer of its own; draw_on_cpu() makes one
  // itself when there is no surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click on the seek bar seeks, whether or not the window had the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  ignore_errors_of_gone_windows();
  if (!init_video_quietly()) {
    error = SDL_GetError();
    return nullptr;
  }
  int width = settings.width, height = settings.height;
  if (width <= 0 || height <= 0) {
    // This size stands in when the display's bounds are not filled in; it leads to a factor of 1.
    SDL_Rect usable{0, 0, CRT_UNIT_W * 2, CRT_UNIT_H * 2};
    SDL_GetDisplayUsableBounds(0, &usable);
    // The largest whole multiple of 320 x 240 within the share. Of a usable 1920 x 1040, 1440 x
    // 780 may be used: 1440 / 320 = 4, 780 / 240 = 3, so the factor is 3 and the window 960 x 720.
    // On a tiny desktop the factor stays 1.
    const int factor = std::max(1, std::min(usable.w * DESKTOP_SHARE_PERCENT / 100 / CRT_UNIT_W,
                                            usable.h * DESKTOP_SHARE_PERCENT / 100 / CRT_UNIT_H));
    width = CRT_UNIT_W * factor;
    height = CRT_UNIT_H * factor;
  }
  SDL_Window* w =
      SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN |
                           (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!w) {
    // The reason is taken before the shutdown, which could replace SDL's last error.
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Trying an OpenGL renderer makes SDL create the window anew; hidden until
  // then, the desktop sees one window, not one that vanishes and returns.
  SDL_Renderer* renderer = gpu_renderer(w);
  SDL_ShowWindow(w);
  return std::unique_ptr<Window>(new Window(w, renderer, settings.look));
}

// Textures belong to the renderer and the renderer to the window, so they are destroyed in that
// order; destroying the renderer first would free the textures and leave these pointers dangling.
Window::~Window() {
  if (shadow_) SDL_FreeSurface(shadow_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  if (sharp_texture_) SDL_DestroyTexture(sharp_texture_);
  if (look_texture_) SDL_DestroyTexture(look_texture_);
  if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Takes each frame but draws only when something changed and a refresh is due, both measured on
// the frame's emulated time.
void Window::show(const pc::Frame& frame) {
  const bool same = shown_.same_picture(frame);
  // An unchanged picture is still drawn when borders need clearing, an earlier frame was put off,
  // or the overlay changed.
  if (same && !needs_clear_ && !waiting_ && !overlay_dirty_) return;
  if (!same) shown_.assign(frame);
  if (frame.time_ns < next_refresh_ns_ && !needs_clear_) {
    // The copy is kept, so a later call draws it or a newer one in its place, even if that call
    // brings the same picture.
    waiting_ = true;
    return;
  }
  // After a pause the refreshes count from this frame, without catching up.
  if (frame.time_ns >= next_refresh_ns_ + refresh_ns_) next_refresh_ns_ = frame.time_ns;
  // The due time moves by whole refreshes, not from the frame's own time, so the average rate
  // holds. With 16.67 ms refreshes and the next due at 16.67, a frame at 14.27 waits; one at 28.54
  // is drawn and the next is due at 33.33.
  next_refresh_ns_ += refresh_ns_;
  draw();
}

void Window::draw() {
  // Resizes, exposures and status changes can ask for a drawing before the first frame has come.
  if (shown_.empty()) return;
  if (renderer_) draw_on_gpu();
  else draw_on_cpu();
  // Every drawing uses the newest kept frame, so nothing is left waiting, whoever called.
  needs_clear_ = false;
  waiting_ = false;
  ++frames_drawn_;
}

uint64_t Window::display_refresh_ns() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // SDL reports a rate of 0 when it does not know it; that and a failed query both take the 60 Hz
  // fallback, 16,666,666 ns.
  const int hz =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  return 1'000'000'000ull / uint64_t(hz > 0 ? hz : UNKNOWN_REFRESH_HZ);
}

// Fills colours_ with ready pixels, 256 for each palette, so that palette n starts at n * 256. A
// null format means ARGB8888, the layout of the frame texture.
void Window::map_palettes(const SDL_PixelFormat* format) {
  const pc::Frame& f = shown_.view();
  // A frame without palettes by row has just the one, treated here as a list of length 1.
  const std::span<const pc::Palette> palettes =
      f.row_palette.empty() ? std::span<const pc::Palette>(&f.palette, 1) : f.palettes;
  colours_.resize(palettes.size() * 256);
  uint32_t* out = colours_.data();
  // Channels of whole bytes are placed at their shifts: what SDL_MapRGB
  // gives, without a call a colour (a frame may hold a palette a row).
  const bool bytes = !format || (format->Rloss | format->Gloss | format->Bloss) == 0;
  // With no format, red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
  const uint32_t r_shift = format ? format->Rshift : 16, g_shift = format ? format->Gshift : 8,
                 b_shift = format ? format->Bshift : 0,
                 alpha = format ? format->Amask : 0xFF000000u;
  for (const pc::Palette& p : palettes)
    for (const pc::Rgb& c : p)
      *out++ = bytes ? alpha | uint32_t(c.r) << r_shift | uint32_t(c.g) << g_shift |
                           uint32_t(c.b) << b_shift
                     : SDL_MapRGB(format, c.r, c.g, c.b);
}

// Uploads the frame as a texture, lets the renderer scale it, lays the CRT look and the overlay
// over it, and presents the result.
void Window::draw_on_gpu() {
  const pc::Frame& f = shown_.view();
  const int width = f.width, height = f.height;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const Rect content = picture_rect(look_.scale, width, height, out_w, out_h);
  int tex_w = 0, tex_h = 0;
  if (frame_texture_) SDL_QueryTexture(frame_texture_, nullptr, nullptr, &tex_w, &tex_h);
  // The texture has the frame's own size, so a change of video mode needs a new one; with no
  // texture yet, tex_w and tex_h are 0 and differ too.
  if (tex_w != width || tex_h != height) {
    if (frame_texture_) SDL_DestroyTexture(frame_texture_);
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!frame_texture_) return;
    SDL_SetTextureScaleMode(frame_texture_, look_.scale == ScaleMode::SMOOTH
                                                ? SDL_ScaleModeLinear
                                                : SDL_ScaleModeNearest);
  }
  map_palettes(nullptr);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = f.pixels.data() + size_t(y) * width;
    // The palette is chosen once a row, since a frame may change colours from row to row.
    const uint32_t* palette =
        colours_.data() + (f.row_palette.empty() ? 0 : size_t(f.row_palette[size_t(y)]) * 256);
    // Rows are stepped by the pitch in bytes, which may be more than width * 4.
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * pitch);
    for (int x = 0; x < width; ++x) out[x] = palette[in[x]];
  }
  SDL_UnlockTexture(frame_texture_);
  // This may switch the render target and back, so it comes before the window is cleared and
  // drawn.
  SDL_Texture* shown = scaled_on_gpu(content);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Cleared for every picture: after a present the back buffer's contents are undefined, borders
  // included.
  SDL_RenderClear(renderer_);
  const SDL_Rect dst{content.x, content.y, content.w, content.h};
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  // The look darkens what is already there, so it goes before the overlay, which stays at full
  // brightness.
  if (look_.crt) cover_with_look(content, height);
  overlay_on_gpu(content);
  SDL_RenderPresent(renderer_);
}

// For SHARP the frame is first enlarged by whole factors with nearest sampling, then smoothed only
// over the remaining stretch. A 320 x 200 frame shown at 960 x 720 becomes 960 x 600 first; only
// the step from 600 to 720 rows blends neighbours.
SDL_Texture* Window::scaled_on_gpu(const Rect& content) {
  if (look_.scale != ScaleMode::SHARP) return frame_texture_;
  const pc::Frame& f = shown_.view();
  const int sharp_w = f.width * std::max(1, content.w / f.width),
            sharp_h = f.height * std::max(1, content.h / f.height);
  if (sharp_w != sharp_w_ || sharp_h != sharp_h_) {
    if (sharp_texture_) SDL_DestroyTexture(sharp_texture_);
    sharp_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_TARGET, sharp_w, sharp_h);
    if (sharp_texture_) SDL_SetTextureScaleMode(sharp_texture_, SDL_ScaleModeLinear);
    // Kept even if the texture could not be made, so that creation is tried again only at another
    // size.
    sharp_w_ = sharp_w;
    sharp_h_ = sharp_h;
  }
  // Without render targets the frame goes straight to the window, nearest only.
  if (!sharp_texture_ || SDL_SetRenderTarget(renderer_, sharp_texture_) != 0) return frame_texture_;
  SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
  // Back to the window; otherwise the clear and the copies that follow would land in this texture.
  SDL_SetRenderTarget(renderer_, nullptr);
  return sharp_texture_;
}

// Multiplies the picture by the CRT look. The pattern depends only on the picture's size and the
// frame's line count, so it is computed again only when one of them changes.
void Window::cover_with_look(const Rect& content, int frame_height) {
  if (content.w != look_w_ || content.h != look_h_ || frame_height != look_lines_) {
    if (look_texture_) SDL_DestroyTexture(look_texture_);
    look_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      content.w, content.h);
    // Recorded before the check below: a texture that failed is not tried again each frame, and
    // the picture shows without the look.
    look_w_ = content.w;
    look_h_ = content.h;
    look_lines_ = frame_height;
    if (!look_texture_) return;
    const std::vector<uint32_t> look = CrtScaler::crt_look(content.w, content.h, frame_height);
    SDL_UpdateTexture(look_texture_, nullptr, look.data(), content.w * 4);
    // MOD multiplies colours: white leaves a pixel as it is, darker values dim it.
    SDL_SetTextureBlendMode(look_texture_, SDL_BLENDMODE_MOD);
    SDL_SetTextureScaleMode(look_texture_, SDL_ScaleModeNearest);
  }
  if (!look_texture_) return;
  const SDL_Rect dst{content.x, content.y, content.w, content.h};
  SDL_RenderCopy(renderer_, look_texture_, nullptr, &dst);
}

// Renders the overlay again only when what it shows has changed.
void Window::player_status(const PlayerStatus& status) {
  // Zero means the mouse has not moved yet. SDL_TICKS_PASSED compares correctly even when the
  // 32-bit millisecond count wraps.
  const bool bar = bar_until_ms_ != 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), bar_until_ms_);
  const Overlay::Parts parts{.status = status.overlay, .bar = bar, .help = status.help};
  // A key to the overlay's contents, compared with the last one. The parts are bits of one digit:
  // status and help without the bar give 1 + 4, '5'.
  const std::string state =
      status_line(status) + char('0' + parts.status + 2 * parts.bar + 4 * parts.help) +
      std::to_string(status.length_ns) + std::to_string(status.scene_starts.size());
  // Set before the early return, because a click on the bar needs the current length.
  length_ns_ = status.length_ns;
  // An overlay still on screen gets one more render after its last part is switched off, so that
  // it can go away.
  if (state == overlay_state_ || (!overlay_shown_ && !parts.status && !parts.bar && !parts.help))
    return;
  overlay_state_ = state;
  overlay_shown_ = overlay_.render(status, parts);
  overlay_dirty_ = true;
  // Paused, no frame comes to carry it.
  if (status.paused || status.seeking) draw();
}

void Window::overlay_on_gpu(const Rect& content) {
  // Remembered even with no overlay shown: to_overlay() needs it for the next click.
  content_ = content;
  if (!overlay_shown_) return;
  if (!overlay_texture_) {
    overlay_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          Overlay::WIDTH, Overlay::HEIGHT);
    if (!overlay_texture_) return;
    SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
    // A new texture has no contents yet, so the pixels are uploaded even if they did not change.
    overlay_dirty_ = true;
  }
  if (overlay_dirty_)
    SDL_UpdateTexture(overlay_texture_, nullptr, overlay_.pixels().data(), Overlay::WIDTH * 4);
  overlay_dirty_ = false;
  const SDL_Rect dst{content.x, content.y, content.w, content.h};
  SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &dst);
}

// Blends the overlay into the surface, picking the nearest overlay pixel for each one on screen.
// The surface must have 4 bytes a pixel, which draw_on_cpu() sees to.
void Window::overlay_on_cpu(SDL_Surface* surface, const Rect& content) {
  content_ = content;
  overlay_dirty_ = false;
  if (!overlay_shown_ || content.w <= 0 || content.h <= 0) return;
  const std::vector<uint32_t>& over = overlay_.pixels();
  for (int y = 0; y < content.h; ++y) {
    const uint32_t* row = over.data() + size_t(y * Overlay::HEIGHT / content.h) * Overlay::WIDTH;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            size_t(content.y + y) * surface->pitch) +
                content.x;
    for (int x = 0; x < content.w; ++x) {
      const uint32_t o = row[x * Overlay::WIDTH / content.w];
      const uint32_t a = o >> 24;
      if (a == 0) continue;
      uint8_t r, g, b;
      SDL_GetRGB(out[x], surface->format, &r, &g, &b);
      const auto mix = [a](uint32_t over_c, uint8_t under) {
        // Alpha 255 gives the overlay's colour alone. With alpha 128, 200 over 100 gives (25600 +
        // 12700) / 255 = 150.
        return uint8_t((over_c * a + under * (255 - a)) / 255);
      };
      out[x] = SDL_MapRGB(surface->format, mix(o >> 16 & 0xFF, r), mix(o >> 8 & 0xFF, g),
                          mix(o & 0xFF, b));
    }
  }
}

// Turns a mouse position in the window into overlay coordinates by undoing the placement of the
// last picture.
std::pair<int, int> Window::to_overlay(int x, int y) const {
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // The renderer's pixels may be finer than the window's points.
  if (out_w > 0 && win_w > 0) x = x * out_w / win_w, y = y * out_h / win_h;
  // No picture has been placed yet, so there is nothing to map onto.
  if (content_.w <= 0 || content_.h <= 0) return {-1, -1};
  return {(x - content_.x) * Overlay::WIDTH / content_.w,
          (y - content_.y) * Overlay::HEIGHT / content_.h};
}

// Scales by software into the window's surface. Only the picture's area is repainted each time;
// the borders are filled only when needs_clear_ asks for it.
void Window::draw_on_cpu() {
  // Fetched anew for each drawing, since a resize makes the earlier surface invalid.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) {
    // No framebuffer of its own (Wayland has none): any renderer will do.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // renderer_ is now set, so later calls of draw() go to the GPU path directly.
    if (renderer_) draw_on_gpu();
    return;
  }
  SDL_Surface* surface = target;
  // The scaler writes 32-bit pixels; for a display of another depth they go to a shadow surface,
  // converted at the end.
  if (target->format->BytesPerPixel != 4) {
    if (!shadow_ || shadow_->w != target->w || shadow_->h != target->h) {
      if (shadow_) SDL_FreeSurface(shadow_);
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
      if (!shadow_) return;
      needs_clear_ = true;
    }
    surface = shadow_;
  }
  const pc::Frame& f = shown_.view();
  scaler_.configure(f.width, f.height, surface->w, surface->h, look_);
  // A picture that moved or shrank would leave parts of the old one in the borders.
  if (scaler_.content() != last_content_) needs_clear_ = true;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (needs_clear_) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    last_content_ = scaler_.content();
    needs_clear_ = false;
  }
  map_palettes(surface->format);
  scaler_.scale(f.pixels.data(), colours_.data(),
                f.row_palette.empty() ? nullptr : f.row_palette.data(),
                static_cast<uint32_t*>(surface->pixels), size_t(surface->pitch) / 4);
  overlay_on_cpu(surface, scaler_.content());
  // Unlocked before the blit: SDL does not allow blitting from or to a locked surface.
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (surface == shadow_) SDL_BlitSurface(shadow_, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(window_);
}

// Deals with one event; true only for a key press that belongs to the program, which is what ends
// hold(). There input is null, and seeks and player actions are dropped.
bool Window::handle(const SDL_Event& e, ViewerInput* input) {
  switch (e.type) {
    case SDL_QUIT: closed_ = true; return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      // The window may have moved to a display with another refresh rate, so show()'s pacing
      // follows it.
      if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) refresh_ns_ = display_refresh_ns();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        // Drawn at once, because while paused no frame may come to repair the window.
        needs_clear_ = true;
        draw();
      }
      return false;
    case SDL_MOUSEMOTION: bar_until_ms_ = SDL_GetTicks() + BAR_SHOW_MS; return false;
    case SDL_MOUSEBUTTONDOWN: {
      bar_until_ms_ = SDL_GetTicks() + BAR_SHOW_MS;
      const auto [x, y] = to_overlay(e.button.x, e.button.y);
      if (e.button.button != SDL_BUTTON_LEFT || !input || !Overlay::on_bar(x, y)) return false;
      if (const auto at = Overlay::time_at(length_ns_, x))
        input->act({PlayerCommand::SEEK_TO, int64_t(*at)});
      return false;
    }
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      // Checked before the other keys, or the Enter of Alt+Enter would also reach the program.
      if (k.sym == SDLK_F11 || (k.sym == SDLK_RETURN && (k.mod & KMOD_ALT))) {
        // Repeats are swallowed, so a held key does not flip the window back and forth.
        if (!e.key.repeat) toggle_fullscreen();
        return false;
      }
      // The player's keys come first; what it does not claim goes on to the program.
      if (const auto player_key = player_key_of(k, e.key.repeat)) {
        if (input) input->act(player_action_of(*player_key));
        return false;
      }
      const auto key = key_of(k);
      if (!key) return false;
      if (input) input->program_key(*key);
      return true;
    }
    default: return false;
  }
}

void Window::pump_input(ViewerInput& input, uint64_t) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e, &input);
}

// Keeps the last screen up until a program key, a close or an interrupt. Events still pass through
// handle(), so resizing and fullscreen work.
void Window::hold(const pc::Frame& frame) {
  // Nothing plays any more: a key now closes the window instead of ending a scene.
  SDL_SetWindowTitle(window_, HOLD_TITLE);
  // The player has stopped with the program: no overlay over its last screen.
  overlay_shown_ = false;
  // Makes show() draw even if the picture is unchanged; the overlay would otherwise stay on
  // screen.
  overlay_dirty_ = true;
  show(frame);
  // show() may have put the frame off to the next refresh, and no later frame will come to bring
  // it.
  if (waiting_) draw();
  SDL_Event e;
  // A wait in steps: Ctrl+C ends the hold as closing the window does.
  while (!closed_ && !interrupt_signal())
    if (SDL_WaitEventTimeout(&e, HOLD_POLL_MS) && handle(e, nullptr)) return;
}

void Window::toggle_fullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The borders change with the window's size.
  needs_clear_ = true;
  draw();
}

bool Window::fullscreen() const {
  // The desktop flag includes the plain fullscreen bit, so either mode gives a nonzero result.
  return SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace host
