#include "optimize/candidates.h"

#include <algorithm>

#include "core/console.h"
#include "core/random.h"
#include "core/random_thread.h"
#include "data/random_draws.h"
#include "optimize/decimal.h"
#include "optimize/stats_document.h"

namespace tarnoptimize {
namespace {

// The refinement band around centre, inside the first stage's range.
void RefinementBand(double min, double max, double centre, int stretch, double* low, double* high) {
  const double width = centre * stretch / 100.0;
  *low = std::max(std::min(centre - width, centre + width), std::min(min, max));
  *high = std::min(std::max(centre - width, centre + width), std::max(min, max));
  // A centre from the first stage lies within its range, so the band is never
  // empty; keep the centre itself should rounding say otherwise.
  if (*low > *high) *low = *high = centre;
}

bool NumberAt(const nlohmann::json& entry, const char* key, double* value) {
  if (!entry.is_object()) return false;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return false;
  *value = it->get<double>();
  return true;
}

}  // namespace

Draw floatrandom(double min, double max, int iter, int ctype, double std, int stretch, const std::string& optimal) {
  Draw draw;
  switch (ctype) {
    case kBoundsType:
      draw.low = min;
      draw.high = max;
      break;
    case kStdStretchType:
      draw.low = min - std;
      draw.high = max + std;
      break;
    case kFactorStretchType: {
      const double factor = stretch / 100;  // whole hundreds only
      draw.low = min - factor * min;
      draw.high = max + factor * max;
      break;
    }
    case kRefinementType:
      RefinementBand(min, max, DecimalOrZero(optimal), stretch, &draw.low, &draw.high);
      break;
    default:
      return draw;
  }
  // A generator of this draw's own, reseeded from the clock as the shared one
  // would be: the same values, without taking the shared generator's lock for
  // each of the many candidates.
  core::Rng own;
  core::globalrng::ThisThreadDraws draws(own);
  draw.values = algoutils::RandFloats(draw.low, draw.high, iter);
  return draw;
}

Variables Generatevars(const std::string& doc, int ctype, int stretch, int iters, const std::string& optimals) {
  Variables out;
  auto parsed = ParseStatsDocument(doc);
  if (!parsed.ok()) {
    console::ErrorShort("Generatevars Cannot parse json");
    out.error = parsed.status();
    return out;
  }
  const nlohmann::json& json = *parsed;
  const auto stats = json.find("DescriptiveStats");
  const auto bounds = json.find("Constraints");
  if (stats == json.end() || !stats->is_array() || bounds == json.end() || !bounds->is_array() ||
      bounds->size() < stats->size()) {
    console::ErrorShort("Generatevars Cannot parse training data");
    out.error = core::Error("invalid json");
    return out;
  }
  const std::vector<std::string> centres = SplitText(optimals, ',');
  out.doc = EncodeStatsDocument(json);
  for (size_t n = 0; n < stats->size(); ++n) {
    const nlohmann::json& limits = (*bounds)[n];
    double min = 0, max = 0, spread = 0;
    if (!limits.contains("Variable") || !limits["Variable"].is_string() || !NumberAt(limits, "Min", &min) ||
        !NumberAt(limits, "Max", &max) || !NumberAt((*stats)[n], "STD", &spread)) {
      console::ErrorShort("Generatevars Cannot parse training data");
      return Variables{core::Error("invalid json"), {}, {}, doc};
    }
    const std::string name = limits["Variable"].get<std::string>();
    Draw draw = floatrandom(min, max, iters, ctype, spread, stretch, n < centres.size() ? centres[n] : "");
    out.doc = setjson(out.doc, name, "Min", ThreeDecimals(draw.low));
    out.doc = setjson(out.doc, name, "Max", ThreeDecimals(draw.high));
    out.values.push_back(std::move(draw.values));
    out.names.push_back(name);
  }
  return out;
}

}  // namespace tarnoptimize
