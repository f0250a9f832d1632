// Line plots saved as PNG pictures, for watching the gradient descent: a
// title, two axis labels, optional grid, and lines with optional point
// markers. Pictures are 10 cm x 5 cm at 96 dots per inch.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/status.h"

namespace lineargd {

inline constexpr double kPlotWidthCm = 10;
inline constexpr double kPlotHeightCm = 5;
inline constexpr double kPlotDotsPerInch = 96;

// Picture size in pixels (the centimetres at 96 dpi, rounded).
int PlotWidthPixels();
int PlotHeightPixels();

struct PlotLine {
  std::vector<std::pair<double, double>> points;  // (x, y); non-finite points are skipped
  bool red = false;                               // red, else dark blue
  bool markers = false;                           // a small circle at every point
};

struct LinePlot {
  std::string title;
  std::string xlabel;
  std::string ylabel;
  bool grid = false;
  std::vector<PlotLine> lines;
};

// Draws the plot and writes it as a PNG file to path, replacing any earlier
// picture atomically. Fails with "Error in plot.new: ..." when no picture can
// be made and with the file error when it cannot be saved.
core::Status SavePng(const LinePlot& plot, const std::string& path);

}  // namespace lineargd
