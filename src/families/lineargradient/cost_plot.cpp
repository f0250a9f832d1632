/*
 * Renders a line plot to a PNG with cairo. SavePng creates the image surface, lets Draw paint
 * background, axes, lines and labels in that order, and encodes the image in memory before writing
 * the file. Draw derives both axis ranges from the data through AxisRange and maps data to pixels
 * with two small functions that the ticks, lines and markers share. Later painting covers earlier
 * painting, so the order of the steps in Draw matters.
 */
#include "families/lineargradient/cost_plot.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/files.h"

namespace lineargd {
namespace {

constexpr double kCmPerInch = 2.54;
constexpr double kFontSize = 9;
// The margins are in pixels, the unit of the image surface, and leave room for the tick labels and
// titles drawn outside the axes.
constexpr double kLeftMargin = 46;
constexpr double kRightMargin = 10;
constexpr double kTopMargin = 16;
constexpr double kBottomMargin = 30;

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The default 0 to 1 serves as the axis range when a plot has no finite point.
struct Range {
  double low = 0;
  double high = 1;
};

// The data range of one axis, widened when all values are equal.
Range AxisRange(const LinePlot& plot, bool xaxis) {
  double low = INFINITY;
  double high = -INFINITY;
  for (const auto& line : plot.lines) {
    for (const auto& [x, y] : line.points) {
      // A point is skipped when either coordinate is not finite. Draw applies the same test, so
      // the ranges cover exactly the points that are drawn.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      const double v = xaxis ? x : y;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  if (!std::isfinite(low)) return {};
  if (low == high) {
    // Equal limits would make the pixel mapping divide by zero. A constant 4 becomes 2 to 6, and a
    // constant 0 becomes -1 to 1; the absolute value keeps low below high for negative data.
    const double pad = low == 0 ? 1 : std::fabs(low) * 0.5;
    return {low - pad, high + pad};
  }
  return {low, high};
}

// Tick positions at 1, 2 or 5 times a power of ten, about five per axis.
std::vector<double> Ticks(Range r) {
  // For 0 to 12, raw is 2.4 and magnitude 1. Steps 1 and 2 are too small, 5 is enough, and the
  // ticks fall at 0, 5 and 10. The range must not be empty, since the logarithm of 0 has no finite
  // value.
  const double raw = (r.high - r.low) / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  double step = magnitude;
  for (double factor : {2.0, 5.0, 10.0}) {
    if (raw <= step) break;
    step = magnitude * factor;
  }
  std::vector<double> ticks;
  // The small tolerance keeps a last tick that repeated addition has pushed just past the end. The
  // cap of 20 also ends the loop when step is too small to change t.
  for (double t = std::ceil(r.low / step) * step; t <= r.high + step * 1e-9 && ticks.size() < 20; t += step) {
    // Rounding can leave a tiny remainder where zero is meant, which would be labelled as
    // something like 1e-17.
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  }
  return ticks;
}

void CenteredText(cairo_t* cr, const std::string& text, double x, double y) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // x_bearing is the gap between the pen position and the left edge of the ink; subtracting it
  // centres the visible text. y is the baseline, not the middle.
  cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y);
  cairo_show_text(cr, text.c_str());
}

void Draw(cairo_t* cr, const LinePlot& plot, double width, double height) {
  // An RGB24 image starts out black, so the white background has to be painted before anything
  // else.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);

  const double left = kLeftMargin;
  const double right = width - kRightMargin;
  const double top = kTopMargin;
  const double bottom = height - kBottomMargin;
  const Range xr = AxisRange(plot, true);
  const Range yr = AxisRange(plot, false);
  auto px = [&](double x) { return left + (x - xr.low) / (xr.high - xr.low) * (right - left); };
  // Cairo's y grows downwards, so the mapping is flipped: yr.low lands on bottom and yr.high on
  // top.
  auto py = [&](double y) { return bottom - (y - yr.low) / (yr.high - yr.low) * (bottom - top); };

  cairo_set_line_width(cr, 0.5);
  for (double t : Ticks(xr)) {
    if (plot.grid) {
      cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
      cairo_move_to(cr, px(t), top);
      cairo_line_to(cr, px(t), bottom);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, px(t), bottom);
    cairo_line_to(cr, px(t), bottom + 3);
    cairo_stroke(cr);
    CenteredText(cr, fmt::format("{:g}", t), px(t), bottom + 3 + kFontSize);
  }
  for (double t : Ticks(yr)) {
    if (plot.grid) {
      cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
      cairo_move_to(cr, left, py(t));
      cairo_line_to(cr, right, py(t));
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, left - 3, py(t));
    cairo_line_to(cr, left, py(t));
    cairo_stroke(cr);
    const std::string label = fmt::format("{:g}", t);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    // The ink of the label ends 5 pixels left of the axis, whatever its width. A third of the font
    // size moves the baseline down so that the digits sit level with the tick.
    cairo_move_to(cr, left - 5 - extents.width - extents.x_bearing, py(t) + kFontSize / 3);
    cairo_show_text(cr, label.c_str());
  }

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, left, top);
  cairo_line_to(cr, left, bottom);
  cairo_line_to(cr, right, bottom);
  cairo_stroke(cr);

  // Lines stay inside the axes even where their points lie outside.
  cairo_save(cr);
  // The clip lasts until the matching restore, which must come before the titles because they lie
  // outside this rectangle.
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  for (const auto& line : plot.lines) {
    if (line.red) {
      cairo_set_source_rgb(cr, 0.85, 0, 0);
    } else {
      cairo_set_source_rgb(cr, 0.1, 0.2, 0.6);
    }
    bool started = false;
    for (const auto& [x, y] : line.points) {
      // A skipped point leaves no gap: the line runs straight from the last finite point to the
      // next one.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      if (started) {
        cairo_line_to(cr, px(x), py(y));
      } else {
        cairo_move_to(cr, px(x), py(y));
        started = true;
      }
    }
    cairo_stroke(cr);
    if (line.markers) {
      for (const auto& [x, y] : line.points) {
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // Without a new sub-path, cairo_arc would join each circle to the previous one with a
        // line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, px(x), py(y), 1.8, 0, 2 * M_PI);
      }
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  CenteredText(cr, plot.title, (left + right) / 2, top - 4);
  CenteredText(cr, plot.xlabel, (left + right) / 2, height - 3);
  cairo_save(cr);
  // The origin moves to the middle of the left edge and turns a quarter counter-clockwise, so text
  // centred on 0 reads upwards. The restore undoes both.
  cairo_translate(cr, kFontSize + 1, (top + bottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  CenteredText(cr, plot.ylabel, 0, 0);
  cairo_restore(cr);
}

// Cairo may deliver the PNG in several pieces, so each call appends to the string passed as
// closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Centimetres become inches and then dots, rounded to the nearest pixel: 2.54 cm at 100 dots per
// inch is 100 pixels.
int PlotWidthPixels() { return static_cast<int>(std::lround(kPlotWidthCm / kCmPerInch * kPlotDotsPerInch)); }
int PlotHeightPixels() {
  return static_cast<int>(std::lround(kPlotHeightCm / kCmPerInch * kPlotDotsPerInch));
}

core::Status SavePng(const LinePlot& plot, const std::string& path) {
  const int width = PlotWidthPixels();
  const int height = PlotHeightPixels();
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // Cairo returns an error surface rather than null when creation fails, so the status is what has
  // to be tested.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return core::Error(std::string("Error in plot.new: ") +
                       cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  Draw(cr.get(), plot, width, height);
  // A cairo context keeps its first error and ignores later drawing, so one test after Draw covers
  // all its calls.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    return core::Error("draw " + path + ": " + cairo_status_to_string(cairo_status(cr.get())));
  }
  cairo_surface_flush(surface.get());

  std::string png;
  // Encoding into memory first means that a failed encoding leaves a file already at path
  // untouched.
  const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png);
  if (written != CAIRO_STATUS_SUCCESS) {
    return core::Error("encode " + path + ": " + cairo_status_to_string(written));
  }
  return core::WriteFileAtomic(path, png, 0666);
}

}  // namespace lineargd
