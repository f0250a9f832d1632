/*
 * Decides which number is reported for a raw prediction: a probability is confined to 0..1, and
 * any other value goes through CheckPredictionBand.
 */
#include "predict/reported_prediction.h"

#include <charconv>

#include "data/numeric.h"

namespace predict {

bool ParseStatistic(const std::string& text, double* value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  return ec == std::errc() && ptr == end;
}

bool AnswersProbability(const families::FamilyEntry& family, const std::string& islogistic) {
  // Only the exact text "0" makes such a family a regression; an empty islogistic still means
  // probabilities.
  return family.answers == families::Answers::kProbability ||
         (family.answers == families::Answers::kProbabilityUnlessRegression && islogistic != "0");
}

ReportedPrediction ReportPrediction(double prediction, bool probability, double mean, double deviation) {
  ReportedPrediction reported;
  reported.raw = algoutils::ToFixed(prediction, 3);
  if (probability) {
    // The range test sees the rounded number: 1.0004 becomes 1 and stands, while 1.0006 becomes
    // 1.001 and is answered as 0.5.
    reported.value = reported.raw < 0 || reported.raw > 1 ? 0.5 : reported.raw;
    return reported;
  }
  reported.checked = CheckPredictionBand(reported.raw, mean, deviation);
  reported.value = reported.checked.value;
  reported.replaced = reported.checked.replaced;
  return reported;
}

}  // namespace predict
