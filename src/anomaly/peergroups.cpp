/*
 * Learns, per field, which observed values are close enough to the rest to serve as its peers.
 * Peergroupanalysis passes numbers to pga and texts to pgastring, and both look up the field's
 * flags list by position, in the layout Getflagstraining writes. Numbers first lose their z-score
 * outliers and are then kept by their share of the summed distances to the mean; texts are broken
 * into words and kept by how often each occurs. A field with too few values gets an empty group,
 * whereas one without usable flags gets no entry at all.
 */
#include "anomaly/peergroups.h"

#include <fmt/printf.h>

#include <cmath>
#include <sstream>

#include "anomaly/textform.h"
#include "anomaly/zscore.h"
#include "core/console.h"
#include "core/console_dump.h"

namespace peergroupanalysis {
namespace {

// Fields with fewer values than these minimums get an empty group without their flags being read.
constexpr size_t kMinNumericValues = 5;
constexpr size_t kMinStringValues = 3;
// pga reads indexes 1 to 4, so a shorter list, such as that of a string topic, must be turned away
// first.
constexpr size_t kNumericFlagsLength = 5;

// An INFO line whose context is closed by a later free line.
void InfoOpen(const std::string& context, const std::string& continuation) {
  console::PrintLine("[" + console::TimeStamp() + "] INFO [" + context + "\n" + continuation);
}

// Each value's share of the summed distances to the centre. The distance term
// d / sqrt(d / (m - 1)) equals |v - c| * sqrt(m - 1) for d > 0.
std::vector<double> DistanceRatios(const std::vector<double>& values, double centre) {
  // For 1, 2, 3 around centre 2 the terms are about 1.414, 0 and 1.414, which gives the shares
  // 0.5, 0 and 0.5.
  const size_t m = values.size();
  std::vector<double> terms(m, 0);
  double sum = 0;
  for (size_t i = 0; i < m; ++i) {
    const double d = (values[i] - centre) * (values[i] - centre);
    // A single value would divide by zero here, and a value on the centre would give 0 / 0 on the
    // next line; both get the term 0.
    const double b = m > 1 ? d / static_cast<double>(m - 1) : 0;
    double t = b > 0 ? d / std::sqrt(b) : 0;
    if (std::isinf(t)) t = 0;
    terms[i] = t;
    sum += t;
  }
  // The sum is 0 when every value sits on the centre; all shares are then 0, the closest possible.
  for (double& t : terms) t = sum != 0 ? t / sum : 0;
  return terms;
}

}  // namespace

// Returns no value when the z-score step cannot run, which differs from an empty vector, meaning
// that no number passed. Shares of finite values lie between 0 and 1, so a threshold of 1 or more,
// such as the training default "300", keeps everything the z-score step left. Shares also shrink
// as values are added: four equally distant values have 0.25 each, ten have 0.1.
std::optional<std::vector<double>> getpeergroupnumber(const std::vector<double>& values, int lag,
                                                      const std::string& topic, double threshold,
                                                      double zthreshold, double influence) {
  // The lag is checked for being positive first, because a negative one would become a huge number
  // in the cast.
  if (lag < 1 || values.size() <= static_cast<size_t>(lag)) {
    console::Info("getpeergroupnumber No peer group for Topic=" + topic + ": z-score lag=" + std::to_string(lag) +
                  " needs at least 1 and more values than the lag, values=" + std::to_string(values.size()));
    return std::nullopt;
  }
  // Signals run parallel to values, and any nonzero one marks an outlier. Outliers go before the
  // centre is computed, so they cannot pull the mean towards themselves.
  const std::vector<int> signals = zscore::ZScore(values, lag, zthreshold, influence);
  std::vector<double> kept;
  for (size_t i = 0; i < values.size(); ++i) {
    if (signals[i] != 0) {
      InfoOpen("getpeergroupnumber performing z-score analysis..found outlier:",
               " Removed=" + textform::Text(values[i]) + "]");
    } else {
      kept.push_back(values[i]);
    }
  }

  double centre = 0;
  for (double v : kept) centre += v;
  if (!kept.empty()) centre /= static_cast<double>(kept.size());

  const std::vector<double> ratios = DistanceRatios(kept, centre);
  console::Info(
      "NUMERIC DATA DISTANCE RATIOS (smaller the number - the more closer the value is to the centroid - closer "
      "values will be added to peer group): " +
      textform::Text(ratios));

  std::vector<double> peers;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (ratios[i] <= threshold) {
      peers.push_back(kept[i]);
      console::Info("getpeergroupnumber " +
                    fmt::sprintf("PEER GROUP MEMBER FOUND:Ratio=%.4f,User threshold=%.4f,Topic=%s,Value=%.3f",
                                 ratios[i], threshold, topic, kept[i]));
    } else {
      console::Info("getpeergroupnumber REMOVED Value From Numeric Array - Does Not Meet Threshold: " +
                    fmt::sprintf("Ratio=%.4f,User threshold=%.4f,Topic=%s,value=%.4f", ratios[i], threshold, topic,
                                 kept[i]));
    }
  }
  return peers;
}

// A word's ratio is 1 minus its share of all words, so frequent words score low and become peers.
// In "A A B", A gets 1 - 2/3 = 0.333 and B 0.667; a threshold of 0.5 keeps only A. The peers come
// out sorted and without duplicates, while counts also holds the rejected words.
Repetition repetition(const std::string& text, const std::string& topic, double threshold) {
  Repetition result;
  std::istringstream words(text);
  std::string word;
  int total = 0;
  while (words >> word) {
    ++result.counts[word];
    ++total;
  }
  std::map<std::string, double> ratios;
  for (const auto& [w, count] : result.counts)
    ratios[w] = total > 0 ? 1 - static_cast<double>(count) / total : 0;
  console::Info(
      "STRING DATA DISTANCE RATIOS (smaller the number - the more closer the value is to the centroid - closer "
      "values will be added to peer group): " +
      textform::Text(ratios));

  for (const auto& [w, ratio] : ratios) {
    if (ratio <= threshold) {
      result.peers.push_back(w);
      console::Info("repetition " +
                    fmt::sprintf("PEER GROUP MEMBER FOUND:Ratio=%.4f,User threshold=%.4f,Topic=%s,Value=%s", ratio,
                                 threshold, topic, w));
    } else {
      console::Info("repetition REMOVED Value From String Array - Does Not Meet Threshold: " +
                    fmt::sprintf("Ratio=%.4f,User threshold=%.4f,Topic=%s,value=%s", ratio, threshold, topic, w));
    }
  }
  console::Info("PEER GROUP Found: " + textform::Text(result.peers));
  return result;
}

NumericValues pga(const NumericValues& observations, const Flags& flags) {
  console::Info("pga analysing...numeric stream");
  console::Info("pga Flagsmaps:");
  console::Dump(textform::Text(flags));
  NumericValues groups;
  for (const auto& [field, values] : observations) {
    console::Info("pga analysing...numeric stream, Fieldname=" + field);
    // This check comes before the flags lookup, so a short field gets its empty group even when it
    // has no flags.
    if (values.size() < kMinNumericValues) {
      groups[field] = {};
      console::Info("pga analysing...numeric stream, Fieldname=" + field + " - No peers");
      continue;
    }
    auto found = flags.find(field);
    if (found == flags.end()) continue;
    const std::vector<std::string>& list = found->second;
    if (list.size() < kNumericFlagsLength) {
      console::Info("pga analysing...numeric stream, Fieldname=" + field +
                    " - No peers: its flags are not those of a numeric topic");
      continue;
    }
    // A lag that reads as 0 is refused by getpeergroupnumber, and the field then stays out of
    // groups.
    auto peers = getpeergroupnumber(values, static_cast<int>(textform::IntegerOrZero(list[2])), field,
                                    textform::RealOrZero(list[1]), textform::RealOrZero(list[3]),
                                    textform::RealOrZero(list[4]));
    if (peers) groups[field] = std::move(*peers);
  }
  return groups;
}

// Joins a field's values into one text for repetition, so a value of several words is counted word
// by word rather than as a whole. The minimum counts empty values too, although they add nothing
// to the text.
StringValues pgastring(const StringValues& observations, const Flags& flags) {
  console::Info("pgastring analysing...string stream");
  StringValues groups;
  for (const auto& [field, values] : observations) {
    console::Info("pgastring analysing...string stream, Fieldname=" + field);
    if (values.size() < kMinStringValues) {
      groups[field] = {};
      console::Info("pgastring analysing...string stream, Fieldname=" + field + " No peers found");
      continue;
    }
    auto found = flags.find(field);
    if (found == flags.end() || found->second.size() < 2) continue;
    std::string text;
    for (const auto& value : values) {
      if (value.empty()) continue;
      if (!text.empty()) text += ' ';
      text += value;
    }
    // Upper-casing first makes "red" and "Red" count as the same word, and the stored peers are
    // therefore in upper case.
    groups[field] = repetition(textform::Upper(text), field, textform::RealOrZero(found->second[1])).peers;
  }
  return groups;
}

// The two kinds are handled independently, so one may be empty while the other is learned; empty
// flags skip both and leave both groups empty.
PeerGroups Peergroupanalysis(const NumericValues& numeric, const StringValues& strings, const Flags& flags) {
  console::Info("Peergroupanalysis");
  PeerGroups groups;
  if (!numeric.empty() && !flags.empty()) {
    groups.numeric = pga(numeric, flags);
  } else {
    console::Info("Peergroupanalysis No numeric stream peers found");
  }
  if (!strings.empty() && !flags.empty()) {
    groups.strings = pgastring(strings, flags);
  } else {
    console::Info("Peergroupanalysis No string stream peers found");
  }
  console::Info("Peergroupanalysis complete");
  return groups;
}

}  // namespace peergroupanalysis
