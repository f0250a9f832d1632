// Scoring new values against learned peer groups. Each test compares one
// value with a field's peers; the 0/1 results of a field's values give its
// anomaly fraction, and the fractions of all fields give the overall risk
// score. The risk map (field to the results of its last tested value) lives
// inside one Checkanomaly call, so concurrent checks never share state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "anomaly/flags.h"
#include "anomaly/peergroups.h"

namespace peergroupanalysis {

// Field name to the 0/1 results of its last tested value.
using RiskMap = std::map<std::string, std::vector<int>>;
// Field fractions plus "Riskscore", "Riskscorethreshold" and "Status".
using Scores = std::map<std::string, double>;

// The value threshold that stands for "any value" in numeric tests.
inline constexpr double kValueAny = -999999999;
// The anomalous-values entry of a numeric field without anomalies.
inline constexpr double kNoNumericAnomaly = -999999999.99;
// The anomalous-values entry of a string field without anomalies.
inline constexpr const char* kNoStringAnomaly = "NoAnomalyFound";

// Each peer's share of the summed distances of value from all peers.
std::vector<double> gettdist(const std::vector<double>& peers, double value);

struct NumericTest {
  std::vector<double> ratios;  // gettdist of the value
  std::vector<int> results;    // one 0/1 per peer; empty for an unknown combination type
};

// Tests value x against a numeric field's peers: a peer counts as far when its
// ratio reaches score_threshold; with a value condition (value_threshold not
// kValueAny) it is combined with "and"/"or". Records the results in risks.
NumericTest Testnumpeers(const std::string& field, const std::vector<double>& peers,
                         const std::string& value_operator, const std::string& score_operator, double x,
                         double value_threshold, double score_threshold, const std::string& combination,
                         RiskMap& risks);

struct StringTest {
  std::vector<double> similarities;  // CompareTwoStrings with each peer
  std::vector<int> results;          // one 0/1 value; empty for an unknown combination type
};

// Tests a text against a string field's peers: it is unlike them when no
// similarity exceeds 0.8; with listed strings the listed-string check is
// combined with "and"/"or". Records the result in risks.
StringTest Teststringpeers(const std::string& field, const std::vector<std::string>& peers,
                           const std::string& test_value, long long contains_switch,
                           const std::string& score_threshold, const std::vector<std::string>& listed,
                           const std::string& score_operator, const std::string& combination,
                           const std::string& word, RiskMap& risks);

// 1 when the test value matches the listed strings (contained in it with
// switch 1, equal ignoring case otherwise): all of them for the words "and"
// and "andstr", at least one for any other word; always 0 for "valueany".
int checkvaluesstring(long long contains_switch, const std::string& test_value, const std::string& word,
                      const std::vector<std::string>& listed);

// Mean of the results (not a number when there are none).
double computelocalscore(const std::string& field, const std::vector<int>& results);

// The scores map of a check: each fraction rounded up to two decimals, the
// risk score by the combination rule ("or", "and", "p<percent>") rounded to
// three decimals, the threshold, and Status 1 when the rounded risk reaches
// the rounded threshold. Without any fraction the risk and Status are 0.
Scores computeriskscore(const std::string& rule, const std::map<std::string, double>& numeric_fractions,
                        const std::map<std::string, double>& string_fractions, double threshold,
                        const RiskMap& risks);

struct AnomalyCheck {
  Scores scores;
  NumericValues anomalous_numeric;  // kNoNumericAnomaly alone when none
  NumericValues numeric_peers;
  StringValues anomalous_strings;   // kNoStringAnomaly alone when none
  StringValues string_peers;
  std::map<std::string, int> transaction_counts;
  std::map<std::string, int> anomaly_counts;
};

// Tests every value of every flags topic against its peers. Fields with test
// values but no flags topic are not tested; topics without test values count
// 0 transactions.
AnomalyCheck Checkanomaly(const Flags& flags, const NumericValues& numeric_tests, const StringValues& string_tests,
                          const NumericValues& numeric_peers, const StringValues& string_peers);

}  // namespace peergroupanalysis
