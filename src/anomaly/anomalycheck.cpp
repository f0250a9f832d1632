/*
 * Scores values against those of their peers and decides whether the whole set looks anomalous.
 * Checkanomaly walks the flags twice, string topics first and then numeric ones, tests the values
 * of topics that have peers, and averages the 0/1 results into a local score. Values whose local
 * score reaches the Grandscore threshold are anomalous, and their share of the topic's values
 * becomes its fraction. The risk score comes last, because it combines the fractions of both
 * passes under the Grand rule. The tests share one risk map, whose number of entries sets how many
 * fields a percentage rule needs.
 */
#include "anomaly/anomalycheck.h"

#include <fmt/printf.h>

#include <cmath>

#include "anomaly/comparestrings.h"
#include "anomaly/textform.h"
#include "core/console.h"
#include "core/console_dump.h"

namespace peergroupanalysis {
namespace {

// Texts that count as unlike every peer stay below this similarity.
constexpr double kSimilarEnough = 0.8;

// Only text is lowered, so word has to be given in lower case or it can never match.
bool Is(const std::string& text, const char* word) { return textform::Lower(text) == word; }

std::string DumpLine(const std::vector<std::pair<const char*, std::string>>& items) {
  std::string line;
  for (const auto& [label, value] : items) {
    if (!line.empty()) line += ' ';
    line += label;
    line += ' ';
    line += value;
  }
  return line;
}

// Needs at least one value, as an empty list would give 0/0; computeriskscore checks for that
// before each call.
double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// ceil(100 f) / 100, ignoring the last-bit error of 100 f so that a fraction
// such as 7/100 stays 0.07.
double RoundUpTwoDecimals(double fraction) {
  double scaled = fraction * 100;
  const double nearest = std::round(scaled);
  // 0.07 * 100 comes out a hair above 7 and would be rounded up to 8 without this snap, while 1/3
  // gives 33.33, is left alone and ends as 0.34.
  if (std::fabs(scaled - nearest) < 1e-9) scaled = nearest;
  return std::ceil(scaled) / 100;
}

// The number of fields the "p<percent>" rule needs above the threshold, or -1
// for the other rules.
long long RequiredFields(const std::string& rule, size_t fields) {
  if (rule.empty() || (rule[0] != 'p' && rule[0] != 'P')) return -1;
  const long long percent = textform::IntegerOrZero(std::string_view(rule).substr(1));
  // With 50 percent of 3 fields, 1.5 rounds to 2; 10 percent gives 0.3, rounds to 0 and is raised
  // to 1 below. The cap comes after that raise, so with no fields at all the result is 0 and not
  // 1.
  long long k = std::llround(static_cast<double>(percent) / 100 * static_cast<double>(fields));
  if (k < 1) k = 1;
  if (k > static_cast<long long>(fields)) k = static_cast<long long>(fields);
  return k;
}

}  // namespace

// Gives each peer's share of the total distance to value. For two or more peers t reduces to
// |value - peer| * sqrt(m - 1), and the root cancels in the division by the sum. Peers 1, 2, 3 and
// value 5 have distances 4, 3, 2 and so ratios 0.444, 0.333, 0.222. The ratios add up to 1, which
// means that a typical ratio shrinks as peers are added and a score threshold has to suit the
// number of peers.
std::vector<double> gettdist(const std::vector<double>& peers, double value) {
  const size_t m = peers.size();
  std::vector<double> ratios(m, 0);
  double sum = 0;
  for (size_t i = 0; i < m; ++i) {
    const double d = (value - peers[i]) * (value - peers[i]);
    // With a single peer b is infinite for d > 0, which makes t 0.
    const double b = m > 1 ? d / static_cast<double>(m - 1) : (d > 0 ? INFINITY : 0);
    // A peer equal to the value has b = 0 and would divide 0 by 0, so it gets distance 0.
    double t = b > 0 ? d / std::sqrt(b) : 0;
    if (std::isinf(t)) t = 0;
    ratios[i] = t;
    sum += t;
  }
  // The sum is 0 when every peer equals the value, and also for a single peer whatever its
  // distance; all ratios are then 0.
  for (double& r : ratios) r = sum != 0 ? r / sum : 0;
  return ratios;
}

NumericTest Testnumpeers(const std::string& field, const std::vector<double>& peers,
                         const std::string& value_operator, const std::string& score_operator, double x,
                         double value_threshold, double score_threshold, const std::string& combination,
                         RiskMap& risks) {
  console::Info("Testnumpeers");
  NumericTest test;
  test.ratios = gettdist(peers, x);
  console::Info(DumpLine({{"TOPICNAME=", field},
                          {"\nPEERS=", textform::Text(peers)},
                          {"\nTESTVALUE=", textform::Text(x)},
                          {"\nSCORELESSGREATER=", score_operator},
                          {"\nTHRESHOLDTEST=", textform::Text(score_threshold)},
                          {"\nTDISTS=", textform::Text(test.ratios)},
                          {"\nTV=", value_operator},
                          {"\nTHRESHOLDVALUENUM=", textform::Text(value_threshold)}}));

  // The combination is compared as written, lower case only. Any other text leaves the results
  // empty, which computelocalscore turns into NaN, so the value is not counted as anomalous.
  const bool known_combination = combination == "and" || combination == "or";
  if (known_combination) {
    bool condition = false;
    const bool any_value = value_threshold == kValueAny;
    // This test does not depend on the peer, so it is made once and then combined with each peer's
    // ratio. An unknown operator leaves it false.
    if (value_operator == "valuegreaterthan") condition = x >= value_threshold;
    else if (value_operator == "valuelessthan") condition = x <= value_threshold;
    else if (value_operator == "valueequal") condition = x == value_threshold;
    for (double ratio : test.ratios) {
      const bool far = ratio >= score_threshold;
      bool hit = far;
      // Take x = 5 with peers 1, 2, 3, a value threshold of 4 under valuegreaterthan and a score
      // threshold of 0.3. "and" gives 1, 1, 0, while "or" gives 1, 1, 1 because the value test
      // alone is enough. With kValueAny the ratio decides by itself.
      if (!any_value) hit = combination == "and" ? (condition && far) : (condition || far);
      test.results.push_back(hit ? 1 : 0);
    }
  }
  // Each test value of a field overwrites the entry of the one before, so the map ends up with the
  // results of the last value tested.
  risks[field] = test.results;
  return test;
}

// Returns 1 when the listed strings match as word demands, which is all of them for "and" and
// "andstr" and at least one for any other word. "valueany" returns 0 before anything is compared.
int checkvaluesstring(long long contains_switch, const std::string& test_value, const std::string& word,
                      const std::vector<std::string>& listed) {
  if (Is(word, "valueany")) return 0;
  const std::string upper_test = textform::Upper(test_value);
  size_t matched = 0;
  for (const auto& value : listed) {
    const std::string upper_value = textform::Upper(value);
    console::Info("checkvaluesstring Checking User value=\"" + upper_value + "\" Against Test Value=\"" +
                  upper_test + "\"");
    // With the switch at 1 the listed value has to occur somewhere inside the test value, not the
    // other way round; otherwise the two must be equal. Both sides are in upper case, so case
    // never matters.
    const bool match = contains_switch == 1 ? upper_test.find(upper_value) != std::string::npos
                                            : upper_test == upper_value;
    if (match) ++matched;
  }
  // "andstr" marks strings listed with "^", which all have to match.
  if (word == "and" || word == "andstr") return matched == listed.size() ? 1 : 0;
  return matched > 0 ? 1 : 0;
}

StringTest Teststringpeers(const std::string& field, const std::vector<std::string>& peers,
                           const std::string& test_value, long long contains_switch,
                           const std::string& score_threshold, const std::vector<std::string>& listed,
                           const std::string& score_operator, const std::string& combination,
                           const std::string& word, RiskMap& risks) {
  console::Info("Teststringpeers");
  std::string text = textform::Upper(test_value);
  // This upper-case, underscored form is what the peer comparison, the console lines and the
  // listed-value check all receive.
  for (char& c : text)
    if (c == ' ') c = '_';

  StringTest test;
  bool similar = false;
  for (const auto& peer : peers) {
    const float similarity = comparestrings::CompareTwoStrings(textform::Upper(peer), text);
    test.similarities.push_back(similarity);
    // One similar peer is enough to make the value normal, and exactly 0.8 does not count as
    // similar.
    if (similarity > kSimilarEnough) similar = true;
    console::Info("Teststringpeers Compare String TestValue=" + text + " with PeerValue=" + peer +
                  " SimilarityRatio=" + fmt::sprintf("%.3f", similarity));
  }
  const int unlike = similar ? 0 : 1;
  console::Info(DumpLine({{"TOPICNAME=", field},
                          {"\nPEERS=", textform::Text(peers)},
                          {"\nTESTVALUE=", text},
                          {"\nSCORELESSGREATER=", score_operator},
                          {"\nTHRESHOLDTEST=", score_threshold},
                          {"\nTDISTS=", textform::Text(test.similarities)},
                          {"\nTV=", word},
                          {"\nTHRESHVALUESTRING=", textform::Text(listed)}}));

  // Without listed strings, as under "valueany", likeness to the peers decides alone. Otherwise
  // the single result joins both tests, and a combination other than "and" or "or" leaves the
  // results empty.
  if (listed.empty()) {
    test.results = {unlike};
  } else {
    const int matched = checkvaluesstring(contains_switch, text, word, listed);
    if (combination == "and") test.results = {matched == 1 && unlike == 1 ? 1 : 0};
    else if (combination == "or") test.results = {matched == 1 || unlike == 1 ? 1 : 0};
  }
  risks[field] = test.results;
  return test;
}

double computelocalscore(const std::string& field, const std::vector<int>& results) {
  console::Info("computelocalscore");
  console::Info("Local Scores for " + field + " : " + textform::Text(results));
  double sum = 0;
  for (int r : results) sum += r;
  // For a numeric value this is the share of peers that were hit, so 1, 1, 0 gives 0.667; for a
  // string it is 0 or 1. NaN marks that no result was made.
  return results.empty() ? NAN : sum / static_cast<double>(results.size());
}

Scores computeriskscore(const std::string& rule, const std::map<std::string, double>& numeric_fractions,
                        const std::map<std::string, double>& string_fractions, double threshold,
                        const RiskMap& risks) {
  console::Info("computeriskscore - MAINRISK MAP: ");
  console::Dump(textform::Text(risks));
  // Counts the topics with an entry in risks, meaning those where at least one value was tested,
  // and not the number of fractions.
  const long long required = RequiredFields(rule, risks.size());

  Scores scores;
  std::vector<double> all, reaching;
  // The order matters for the "or" rule below: numeric topics come first, then string ones, each
  // group in key order.
  for (const auto* group : {&numeric_fractions, &string_fractions}) {
    for (const auto& [field, fraction] : *group) {
      scores[field] = RoundUpTwoDecimals(fraction);
      all.push_back(fraction);
      if (threshold <= fraction) reaching.push_back(fraction);
    }
  }

  double risk = 0;
  if (!all.empty()) {
    // An empty rule counts as "or", the default rule.
    if (rule.empty() || Is(rule, "or")) {
      // One reaching fraction is enough, and the last one in the order above is taken, not the
      // largest: 0.9 followed by 0.75 at threshold 0.7 gives 0.75.
      risk = reaching.empty() ? Mean(all) : reaching.back();
    } else if (rule == "and") {
      risk = Mean(all);
    } else if (required > 0) {
      const auto count = static_cast<long long>(reaching.size());
      // Fractions 0.9, 0.8 and 0.1 at threshold 0.7 have two that reach it. With p50 and three
      // tested fields two are required, so the risk is their mean, 0.85; p100 requires three and
      // falls back to the mean of all, 0.6.
      risk = (required <= count && count > 0) ? Mean(reaching) : Mean(all);
    }
  }
  // The summary keys share the map with the topics and are written after them, so they win over a
  // topic of the same name.
  scores["Riskscore"] = textform::ToFixed(risk, 3);
  scores["Riskscorethreshold"] = textform::ToFixed(threshold, 3);
  // Compares the stored figures, not the raw ones, so the status agrees with what a reader of the
  // scores sees. With no fractions it is 0 even at a threshold of 0.
  scores["Status"] = !all.empty() && scores["Riskscore"] >= scores["Riskscorethreshold"] ? 1 : 0;
  return scores;
}

AnomalyCheck Checkanomaly(const Flags& flags, const NumericValues& numeric_tests, const StringValues& string_tests,
                          const NumericValues& numeric_peers, const StringValues& string_peers) {
  console::Info("Checkanomaly");
  RiskMap risks;
  auto first_of = [&](const char* key, const char* fallback) {
    auto it = flags.find(key);
    return it != flags.end() && !it->second.empty() ? it->second[0] : std::string(fallback);
  };
  const std::string rule = first_of("Grand", "or");
  const double threshold = textform::RealOrZero(first_of("Grandscore", "0.7"));
  console::Info("Checkanomaly Flags: ");
  console::Dump(textform::Text(flags));

  AnomalyCheck check;
  std::map<std::string, double> numeric_fractions, string_fractions;

  for (const auto& [topic, list] : flags) {
    if (topic == "Grand" || topic == "Grandscore" || list.empty() || !Is(list[0], "string")) continue;
    // The list is read from both ends: kind, combination and word in front, then any number of
    // listed strings, then contains switch, score operator and score threshold. Six items is the
    // shortest form, with nothing listed; eight items give two listed strings, at positions 3 and
    // 4.
    if (list.size() < 6) {
      console::Info("Checkanomaly skipping Topic=" + topic + ": incomplete flags " + textform::Text(list));
      continue;
    }
    const size_t n = list.size();
    const std::string& word = list[2];
    std::vector<std::string> listed;
    if (!Is(word, "valueany")) listed.assign(list.begin() + 3, list.begin() + static_cast<long>(n - 3));
    const long long contains_switch = textform::IntegerOrZero(list[n - 3]);

    auto tests = string_tests.find(topic);
    auto peers = string_peers.find(topic);
    const std::vector<std::string> no_values;
    const std::vector<std::string>& values = tests != string_tests.end() ? tests->second : no_values;
    const std::vector<std::string>& peer_list = peers != string_peers.end() ? peers->second : no_values;

    std::vector<std::string> anomalous;
    for (const auto& value : values) {
      // Without peers no string could be similar to one, and every value would count as unlike
      // them. Skipped values still count as transactions.
      if (peer_list.empty()) continue;
      StringTest test = Teststringpeers(topic, peer_list, value, contains_switch, list[n - 1], listed, list[n - 2],
                                        list[1], word, risks);
      const double local = computelocalscore(topic, test.results);
      // Written this way round, a NaN score compares false and the value is passed over.
      if (threshold <= local) {
        anomalous.push_back(value);
        console::Info("Checkanomaly FOUND Anomaly with " + fmt::sprintf("Score=%.2f >= %.2f", local, threshold) +
                      " in Topic=" + topic + " with Test Value=\"" + value + "\" is likely an anomaly to investigate.");
      }
    }
    // Has to be worked out before the placeholder is added below, as do the counts; 3 anomalous
    // values out of 12 give 0.25. An anomalous value implies a non-empty list, so the division
    // never meets 0.
    string_fractions[topic] = anomalous.empty() ? 0 : static_cast<double>(anomalous.size()) / values.size();
    check.transaction_counts[topic] = static_cast<int>(values.size());
    check.anomaly_counts[topic] = static_cast<int>(anomalous.size());
    check.string_peers[topic] = peer_list;
    if (anomalous.empty()) anomalous.push_back(kNoStringAnomaly);
    check.anomalous_strings[topic] = std::move(anomalous);
  }

  for (const auto& [topic, list] : flags) {
    if (topic == "Grand" || topic == "Grandscore" || list.empty() || !Is(list[0], "numeric")) continue;
    // Same layout as for strings, except that item 3 is the one value threshold, and the score
    // operator and score threshold are again the last two.
    if (list.size() < 7) {
      console::Info("Checkanomaly skipping Topic=" + topic + ": incomplete flags " + textform::Text(list));
      continue;
    }
    const size_t n = list.size();
    const std::string& value_operator = list[2];
    const double value_threshold = Is(value_operator, "valueany") ? kValueAny : textform::RealOrZero(list[3]);
    const double score_threshold = textform::RealOrZero(list[n - 1]);

    auto tests = numeric_tests.find(topic);
    auto peers = numeric_peers.find(topic);
    const std::vector<double> no_values;
    const std::vector<double>& values = tests != numeric_tests.end() ? tests->second : no_values;
    const std::vector<double>& peer_list = peers != numeric_peers.end() ? peers->second : no_values;

    std::vector<double> anomalous;
    for (double x : values) {
      // Skipping here also keeps an untested topic out of the risk map, where it would raise the
      // number of fields a percentage rule needs.
      if (peer_list.empty()) continue;
      NumericTest test = Testnumpeers(topic, peer_list, value_operator, list[n - 2], x, value_threshold,
                                      score_threshold, list[1], risks);
      const double local = computelocalscore(topic, test.results);
      if (threshold <= local) {
        anomalous.push_back(x);
        console::Info("Checkanomaly FOUND Anomaly with " + fmt::sprintf("Score=%.2f >= %.2f", local, threshold) +
                      " in Topic=" + topic + " with Test Value=" + fmt::sprintf("%.3f", x) +
                      " is likely an anomaly to investigate.");
      }
    }
    numeric_fractions[topic] = anomalous.empty() ? 0 : static_cast<double>(anomalous.size()) / values.size();
    check.transaction_counts[topic] = static_cast<int>(values.size());
    check.anomaly_counts[topic] = static_cast<int>(anomalous.size());
    check.numeric_peers[topic] = peer_list;
    if (anomalous.empty()) anomalous.push_back(kNoNumericAnomaly);
    check.anomalous_numeric[topic] = std::move(anomalous);
  }

  console::Info("Checkanomaly NUMERIC STREAM PEERS: ");
  console::Dump(textform::Text(numeric_peers));
  console::Info("Checkanomaly NUMERIC STREAM TEST DATA: ");
  console::Dump(textform::Text(numeric_tests));
  console::Info("Checkanomaly STRING STREAM PEERS: ");
  console::Dump(textform::Text(string_peers));
  console::Info("Checkanomaly STRING STREAM TEST DATA: ");
  console::Dump(textform::Text(string_tests));

  check.scores = computeriskscore(rule, numeric_fractions, string_fractions, threshold, risks);
  return check;
}

}  // namespace peergroupanalysis
