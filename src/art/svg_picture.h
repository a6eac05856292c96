// SVG drawings rendered with librsvg. Their texts, if any, would go through
// the system's fonts: the art keeps every text in pango instead (text.h).
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

typedef struct _RsvgHandle RsvgHandle;

namespace art {

class SvgDrawing {
 public:
  // The document art/NAME; check ok() (the art error says why not).
  explicit SvgDrawing(std::string_view name);
  ~SvgDrawing();
  SvgDrawing(const SvgDrawing&) = delete;
  SvgDrawing& operator=(const SvgDrawing&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // Draws the document, or only its element `layer` ("#id"), scaled into the
  // rectangle (x, y, width, height) of cr.
  bool draw(cairo_t* cr, double x, double y, double width, double height,
            const char* layer = nullptr);

 private:
  std::string name_;
  RsvgHandle* handle_ = nullptr;
};

}  // namespace art
