/*
 * Loads a named art document into a librsvg handle at construction, then renders it, whole or one
 * element of it, into a caller's cairo context. A failed load leaves the handle null, so ok() must
 * hold before draw() is called. Both steps report errors through fail_with().
 */
#include "art/svg_picture.h"

#include <librsvg/rsvg.h>

#include <optional>

#include "art/art_sources.h"

namespace art {

namespace {
// Takes ownership of `error`, which may be null; the message is copied first because it is freed
// with it.
bool fail_with(const std::string& name, GError* error) {
  const std::string why = error ? error->message : "cannot be drawn";
  if (error) g_error_free(error);
  return art_fail(name + ": " + why);
}
}  // namespace

SvgDrawing::SvgDrawing(std::string_view name) : name_(name) {
  const std::optional<std::string_view> source = art_source(name);
  if (!source) return;
  GError* error = nullptr;
  handle_ = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(source->data()),
                                      source->size(), &error);
  if (!handle_) fail_with(name_, error);
}

SvgDrawing::~SvgDrawing() {
  if (handle_) g_object_unref(handle_);
}

bool SvgDrawing::draw(cairo_t* cr, double x, double y, double width, double height,
                      const char* layer) {
  const RsvgRectangle viewport{x, y, width, height};
  GError* error = nullptr;
  const bool drawn = layer ? rsvg_handle_render_layer(handle_, cr, layer, &viewport, &error)
                           : rsvg_handle_render_document(handle_, cr, &viewport, &error);
  return drawn || fail_with(name_ + (layer ? std::string(", ") + layer : std::string()), error);
}

}  // namespace art
