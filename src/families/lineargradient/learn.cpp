/*
 * Trains one predictor by scaling the rows, running the descent from zero parameters and packing
 * the result with its scaling. Learn scales and then calls LearnScaled, which callers holding
 * scaled rows can use directly.
 */
#include "families/lineargradient/learn.h"

#include "core/numtext.h"
#include "families/lineargradient/gradient.h"
#include "families/lineargradient/normalize.h"

namespace lineargd {

std::string ConfigurationText(const LearnConfiguration& config) {
  // Empty file names still leave their separators, hence the two spaces after the brace.
  return "{" + config.TrainingFileName + " " + config.PredictionFileName + " " + core::FormatV(config.Alpha) +
         " " + std::to_string(config.NumberIteration) + " " + (config.PrintCostFunction ? "true" : "false") +
         " " + config.Depvar + " " + std::to_string(config.Modelruns) + " " +
         std::to_string(config.Isdeploy) + "}";
}

core::Result<PredictSlice> Learn(const LearnConfiguration& config, const Rows& inputs,
                                 const std::vector<double>& y, Rows* xtest) {
  // A failed scaling leaves no rows, which the descent reports as no data.
  return LearnScaled(config, Normalize(inputs).value_or(Normalized{}), y, xtest);
}

core::Result<PredictSlice> LearnScaled(const LearnConfiguration& config, const Normalized& scaled,
                                       const std::vector<double>& y, Rows* xtest, bool dumpData) {
  // Only the first row sets the width; LinearGradient rejects rows that differ. Three columns give
  // four parameters.
  const size_t width = scaled.rows.empty() ? 0 : scaled.rows.front().size();
  std::vector<double> theta(width + 1, 0.0);
  ASSIGN_OR_RETURN(theta, LinearGradient(scaled.rows, y, std::move(theta), config.Alpha,
                                         config.NumberIteration, config.PrintCostFunction, dumpData));
  // The parameters fit scaled rows only, so the means and ranges must travel with them.
  return PredictSlice{std::move(theta), scaled.means, scaled.ranges, xtest};
}

}  // namespace lineargd
