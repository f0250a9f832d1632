/*
 * Checks the anomaly scoring from its smallest parts up to the complete run. The first tests drive
 * the distance, value, string and risk functions with tables of inputs and expected results. The
 * Checkanomaly tests then build flags from text with Getflags and compare counts, scores and
 * console lines for whole sets of topics. The last test runs checks in parallel to show that their
 * results do not mix.
 */
#include "anomaly/anomalycheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace peergroupanalysis;
using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

TEST(Gettdist, SharesOfTheTotalDeviation) {
  struct Case {
    std::vector<double> peers;
    double value;
    std::vector<double> ratios;
  };
  // Each ratio is a peer's absolute distance from the value, divided by the sum of these
  // distances. For peers 1, 2, 3 and value 3 the distances are 2, 1, 0 with sum 3. When all peers
  // equal the value the sum is 0 and the ratios are expected to be 0, not NaN; a single peer also
  // gives 0, however far away it is.
  const Case cases[] = {
      {{1, 2, 3}, 3, {2.0 / 3, 1.0 / 3, 0}},
      {{1, 2, 3}, 2, {0.5, 0, 0.5}},
      {{4, 4}, 4, {0, 0}},
      {{4}, 9, {0}},
      {{}, 9, {}},
  };
  for (const auto& c : cases) {
    const auto ratios = gettdist(c.peers, c.value);
    // Fatal on purpose: the loop below indexes the expected ratios with the actual size.
    ASSERT_EQ(ratios.size(), c.ratios.size());
    for (size_t i = 0; i < ratios.size(); ++i) EXPECT_NEAR(ratios[i], c.ratios[i], 1e-12) << i;
  }
}

TEST(Testnumpeers, CombinesValueConditionAndDistance) {
  // Peers 1, 2, 3 and test value 3: ratios 2/3, 1/3, 0; with score threshold
  // 0.5 only the first peer is far.
  struct Case {
    const char* value_operator;
    double value_threshold;
    const char* combination;
    Ints results;
  };
  // The operator compares test value 3 with the threshold, and a bound equal to the value counts
  // as met for both greater and less. "or" with a met condition marks all peers, "and" leaves the
  // far peer only. "valueany" adds no condition, so distance alone decides under both words. An
  // unknown operator counts as not met, and an unknown combination such as "xor" gives no results
  // at all.
  const Case cases[] = {
      {"valueany", kValueAny, "or", {1, 0, 0}},
      {"valueany", kValueAny, "and", {1, 0, 0}},
      {"valueany", kValueAny, "numeric", {}},
      {"valuegreaterthan", 3, "or", {1, 1, 1}},
      {"valuegreaterthan", 3, "and", {1, 0, 0}},
      {"valuegreaterthan", 4, "and", {0, 0, 0}},
      {"valuegreaterthan", 4, "or", {1, 0, 0}},
      {"valuelessthan", 3, "and", {1, 0, 0}},
      {"valuelessthan", 2, "or", {1, 0, 0}},
      {"valueequal", 3, "or", {1, 1, 1}},
      {"valueequal", 2, "and", {0, 0, 0}},
      {"valueunknown", 2, "or", {1, 0, 0}},
      {"valuegreaterthan", 3, "xor", {}},
  };
  for (const auto& c : cases) {
    RiskMap risks;
    auto test = Testnumpeers("amount", {1, 2, 3}, c.value_operator, "scoregreaterthan", 3, c.value_threshold, 0.5,
                             c.combination, risks);
    EXPECT_EQ(test.results, c.results) << c.value_operator << " " << c.value_threshold << " " << c.combination;
    // The risk map must receive the same list under the field's name, even when the list is empty;
    // at() would throw if the entry were absent.
    EXPECT_EQ(risks.at("amount"), c.results);
  }
}

TEST(Checkvaluesstring, Matching) {
  struct Case {
    long long contains_switch;
    const char* test_value;
    const char* word;
    Texts listed;
    int result;
  };
  // With the switch at 1 a listed string only has to occur inside the test value, with 0 it must
  // equal the whole value; letter case is ignored in both modes. An empty list satisfies "and" but
  // not "orstr". "valueany" and a word that is no operator give 0.
  const Case cases[] = {
      {1, "BIG_APPLE", "valueany", {"apple"}, 0},
      {1, "BIG_APPLE", "VALUEANY", {"apple"}, 0},
      {1, "BIG_APPLE", "orstr", {"apple", "pear"}, 1},
      {0, "BIG_APPLE", "orstr", {"apple", "pear"}, 0},
      {0, "big_apple", "orstr", {"BIG_APPLE"}, 1},
      {1, "BIG_APPLE", "and", {"apple", "pear"}, 0},
      {1, "BIG_APPLE", "and", {"apple", "big"}, 1},
      {1, "BIG_APPLE", "and", {}, 1},
      {1, "BIG_APPLE", "orstr", {}, 0},
      // Strings listed with "^" must all match.
      {1, "BIG_APPLE", "andstr", {"apple", "pear"}, 0},
      {1, "BIG_APPLE", "andstr", {"apple", "big"}, 1},
      {1, "PEAR", "pear", {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkvaluesstring(c.contains_switch, c.test_value, c.word, c.listed), c.result)
        << c.test_value << " " << c.word << " switch " << c.contains_switch;
  }
}

TEST(Teststringpeers, UnlikeAndListedStrings) {
  struct Case {
    const char* test_value;
    Texts listed;
    const char* combination;
    const char* word;
    Ints results;
  };
  // The result is a single entry for the value as a whole, although there are two peers. It is 1
  // for unlike when no peer reaches the similarity threshold 0.5. NACHT and NIGHT share only the
  // pair HT, giving 2 * 1 / (5 + 5 - 2) = 0.25. With listed strings, "and" needs both a listed
  // match and unlikeness, and "or" needs one of them.
  const Case cases[] = {
      {"nacht", {}, "or", "valueany", {1}},     // 0.25 against NIGHT: unlike
      {"night", {}, "or", "valueany", {0}},     // equal to a peer
      {"night", {}, "xor", "valueany", {0}},    // without listed strings the combination is not used
      {"nacht", {"ach"}, "and", "orstr", {1}},  // listed and unlike
      {"night", {"igh"}, "and", "orstr", {0}},  // listed but like a peer
      {"night", {"igh"}, "or", "orstr", {1}},
      {"nacht", {"zzz"}, "or", "orstr", {1}},
      {"nacht", {"zzz"}, "and", "orstr", {0}},
      {"nacht", {"zzz"}, "xor", "orstr", {}},
  };
  for (const auto& c : cases) {
    RiskMap risks;
    auto test = Teststringpeers("word", {"NIGHT", "DAY"}, c.test_value, 1, "0.5", c.listed, "scoregreaterthan",
                                c.combination, c.word, risks);
    EXPECT_EQ(test.results, c.results) << c.test_value << " " << c.combination;
    EXPECT_EQ(risks.at("word"), c.results);
  }
  RiskMap risks;
  // The blank becomes an underscore and both sides are compared in upper case, so the value has
  // six characters. One shared pair then gives 2 * 1 / 9. Similarities are kept one per peer, in
  // peer order.
  auto test = Teststringpeers("word", {"night", "DAY"}, "Na cht", 1, "0.5", {}, "s", "or", "valueany", risks);
  ASSERT_EQ(test.similarities.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(test.similarities[0]), 2.0f / 9);  // NIGHT against NA_CHT: HT, of 5 + 6 - 2
  EXPECT_FLOAT_EQ(static_cast<float>(test.similarities[1]), 0.0f);
}

TEST(Computelocalscore, MeanOfResults) {
  EXPECT_DOUBLE_EQ(computelocalscore("f", {1, 0, 1, 1}), 0.75);
  // No results means 0 / 0. NaN compares false with any threshold, so such a score cannot raise an
  // anomaly.
  EXPECT_TRUE(std::isnan(computelocalscore("f", {})));
}

TEST(Computeriskscore, Rules) {
  const RiskMap three_fields = {{"a", {1}}, {"b", {0}}, {"c", {1}}};
  struct Case {
    const char* rule;
    std::map<std::string, double> numeric;
    std::map<std::string, double> strings;
    double threshold;
    double risk;
    double status;
  };
  // "and" requires all fractions to reach the threshold and reports the mean of all fields: (0.9 +
  // 0.8 + 0.1) / 3 = 0.6. A "p" rule requires a share of the fields. When enough reach the
  // threshold, the risk is the mean of those only, (0.9 + 0.8) / 2 = 0.85; otherwise it is the
  // mean of all, 1.2 / 3 = 0.4. An unknown rule such as "median" gives 0 and no alarm.
  const Case cases[] = {
      // "or": the last fraction reaching the threshold, numeric fields first.
      {"or", {{"a", 0.2}, {"b", 0.9}}, {{"c", 0.8}}, 0.7, 0.8, 1},
      {"OR", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.9, 1},
      {"", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.9, 1},  // an empty rule counts as "or"
      {"or", {{"a", 0.2}, {"b", 0.3}}, {{"c", 0.1}}, 0.7, 0.2, 0},  // none reaches: mean
      {"and", {{"a", 0.9}, {"b", 0.8}}, {{"c", 0.1}}, 0.7, 0.6, 0},
      // p50 of 3 fields needs 2 (1.5 rounded away from zero).
      {"p50", {{"a", 0.9}, {"b", 0.8}}, {{"c", 0.1}}, 0.7, 0.85, 1},
      {"p50", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.4, 0},
      {"P34", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.9, 1},  // 1.02 -> 1 field
      {"p0", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.9, 1},   // at least 1
      {"p500", {{"a", 0.9}, {"b", 0.8}}, {{"c", 0.1}}, 0.7, 0.6, 0}, // at most 3 fields
      {"pxy", {{"a", 0.9}, {"b", 0.2}}, {{"c", 0.1}}, 0.7, 0.9, 1},  // not a number: 0 -> 1
      {"median", {{"a", 0.9}}, {{"c", 0.1}}, 0.7, 0, 0},
      // The risk is rounded to three decimals before it meets the threshold.
      {"and", {{"a", 0.69999}}, {}, 0.7, 0.7, 1},
  };
  for (const auto& c : cases) {
    Scores scores = computeriskscore(c.rule, c.numeric, c.strings, c.threshold, three_fields);
    EXPECT_NEAR(scores.at("Riskscore"), c.risk, 1e-12) << c.rule;
    EXPECT_EQ(scores.at("Status"), c.status) << c.rule;
    EXPECT_DOUBLE_EQ(scores.at("Riskscorethreshold"), c.threshold) << c.rule;
  }
}

TEST(Computeriskscore, FieldFractionsRoundUpToTwoDecimals) {
  // 0.07 is the delicate value: multiplied by 100 it is 7.000000000000001 in double arithmetic, so
  // a plain ceil would turn it into 0.08. The expected 0.07 guards against that, while 1/3 and
  // 0.291 must really go up.
  const Scores scores = computeriskscore("or", {{"a", 1.0 / 3}, {"b", 7.0 / 100}, {"c", 0.0}}, {{"d", 0.291}}, 0.7,
                                         {});
  EXPECT_DOUBLE_EQ(scores.at("a"), 0.34);
  EXPECT_DOUBLE_EQ(scores.at("b"), 0.07);
  EXPECT_DOUBLE_EQ(scores.at("c"), 0);
  EXPECT_DOUBLE_EQ(scores.at("d"), 0.30);
  // The mean is taken over the unrounded fractions, about 0.6943 / 4 = 0.1736. Averaging the
  // rounded ones would give 0.1775 and so 0.178, which this line would catch.
  EXPECT_NEAR(scores.at("Riskscore"), 0.174, 1e-12);  // mean 0.17378 rounded
  // The reported threshold is rounded to three decimals as well.
  EXPECT_DOUBLE_EQ(computeriskscore("or", {}, {}, 0.12345, {}).at("Riskscorethreshold"), 0.123);
}

TEST(Computeriskscore, NoFieldsIsNoAlarm) {
  // With thresholds 0 and -1 a risk of 0 would reach the limit, so these values prove that the
  // case without fields is decided separately and not by the comparison.
  for (double threshold : {0.7, 0.0, -1.0}) {
    const Scores scores = computeriskscore("or", {}, {}, threshold, {});
    // Only the three summary entries remain when there are no fields.
    EXPECT_EQ(scores.size(), 3u);
    EXPECT_EQ(scores.at("Riskscore"), 0);
    EXPECT_EQ(scores.at("Status"), 0) << threshold;
  }
}

// Flags for a numeric topic "amount" (anomalous above 100), a string topic
// "city" (any text unlike its peers) and a numeric topic "ghost" without test
// values; the overall threshold is 0.5.
Flags CheckFlags() {
  // Each topic names "type=" before "topictype=". The order matters: with the two swapped, the
  // combination word is lost and nothing is found, as a later test shows.
  auto parsed = Getflags(
      "riskscore=0.5~topic=amount,type=or,topictype=numeric,v1>100,sc>0.5~"
      "topic=city,type=or,topictype=string,sc>0.5~topic=ghost,type=or,topictype=numeric,sc>0.5",
      kNoTopicId);
  // EXPECT and not ASSERT, because the fatal form returns without a value and so cannot be used in
  // a function that returns Flags.
  EXPECT_TRUE(parsed.status.ok()) << parsed.status.message();
  return parsed.flags;
}

TEST(Checkanomaly, ScoresFlaggedFields) {
  // "unflagged" has test values but no flags and must not appear in any result. "ghost" is the
  // opposite, with flags and peers but nothing to test.
  const NumericValues numeric_tests = {{"amount", {11.5, 500}}, {"unflagged", {1, 2}}};
  const StringValues string_tests = {{"city", {"paris", "Tokyo"}}};
  const NumericValues numeric_peers = {{"amount", {10, 12, 11, 13}}, {"ghost", {1, 2}}};
  const StringValues string_peers = {{"city", {"PARIS", "ROME"}}};

  testing::internal::CaptureStdout();
  // For 11.5 the distances are 1.5, 0.5, 0.5, 1.5 with sum 4, so the largest ratio is 0.375 and
  // stays below 0.5. For 500 the four ratios are each about 0.25, so distance alone would not flag
  // it; the condition above 100 does.
  const AnomalyCheck check = Checkanomaly(CheckFlags(), numeric_tests, string_tests, numeric_peers, string_peers);
  const std::string out = testing::internal::GetCapturedStdout();

  // 11.5 is near its peers and below 100; 500 is above 100 ("or": every peer
  // result is 1). "paris" equals a peer; "Tokyo" shares no bigram with any.
  EXPECT_EQ(check.anomalous_numeric, (NumericValues{{"amount", {500}}, {"ghost", {kNoNumericAnomaly}}}));
  EXPECT_EQ(check.anomalous_strings, (StringValues{{"city", {"Tokyo"}}}));
  EXPECT_EQ(check.numeric_peers, (NumericValues{{"amount", {10, 12, 11, 13}}, {"ghost", {1, 2}}}));
  EXPECT_EQ(check.string_peers, string_peers);
  // Counts cover tested values, not peers, and a flagged topic without values still gets an entry
  // of 0.
  EXPECT_EQ(check.transaction_counts, (std::map<std::string, int>{{"amount", 2}, {"city", 2}, {"ghost", 0}}));
  EXPECT_EQ(check.anomaly_counts, (std::map<std::string, int>{{"amount", 1}, {"city", 1}, {"ghost", 0}}));
  // One anomaly among two values gives 0.5 for both "amount" and "city"; "ghost" is 0, not 0 / 0.
  // The overall risk is the last fraction that reaches the threshold, and 0.5 against 0.5 counts
  // as reached. The mean of the three would be only 0.333.
  EXPECT_EQ(check.scores, (Scores{{"amount", 0.5},
                                  {"city", 0.5},
                                  {"ghost", 0},
                                  {"Riskscore", 0.5},
                                  {"Riskscorethreshold", 0.5},
                                  {"Status", 1}}));

  EXPECT_NE(out.find("[Checkanomaly FOUND Anomaly with Score=1.00 >= 0.50 in Topic=amount with Test Value=500.000 "
                     "is likely an anomaly to investigate.]"),
            std::string::npos);
  EXPECT_NE(out.find("[Checkanomaly FOUND Anomaly with Score=1.00 >= 0.50 in Topic=city with Test Value=\"Tokyo\" "
                     "is likely an anomaly to investigate.]"),
            std::string::npos);
  EXPECT_NE(out.find("[Teststringpeers Compare String TestValue=TOKYO with PeerValue=ROME SimilarityRatio=0.000]"),
            std::string::npos);
  // The printed map shows the results of the value tested last in each topic, 500 and "Tokyo".
  // "ghost" is absent because nothing was tested for it.
  EXPECT_NE(out.find("[computeriskscore - MAINRISK MAP: ]\nmap[amount:[1 1 1 1] city:[1]]\n"), std::string::npos)
      << out;
}

TEST(Checkanomaly, TopicTypeFirstLeavesNoCombination) {
  // With "topictype=" before any "type=" item the combination type is
  // "numeric", which gives no test results, so nothing is ever anomalous.
  auto parsed = Getflags("riskscore=0.5~topic=amount,topictype=numeric,v1>100,sc>0.5", kNoTopicId);
  ASSERT_TRUE(parsed.status.ok());
  const AnomalyCheck check =
      Checkanomaly(parsed.flags, {{"amount", {500}}}, {}, {{"amount", {10, 12, 11, 13}}}, {});
  // The value 500 is above the limit of 100 and would be flagged with type "or", so a count of 0
  // here comes from the item order alone.
  EXPECT_EQ(check.anomaly_counts.at("amount"), 0);
  // The value still counts as tested even though it yields no results.
  EXPECT_EQ(check.transaction_counts.at("amount"), 1);
  EXPECT_EQ(check.scores.at("Status"), 0);
}

TEST(Checkanomaly, ListedStringsBelongToTheirTopic) {
  auto parsed = Getflags(
      "topic=city,type=and,topictype=string,v2=tok^yo,sc>0.5~"
      "topic=town,type=and,topictype=string,v2=zzz,sc>0.5",
      kNoTopicId);
  ASSERT_TRUE(parsed.status.ok());
  // None of these values shares a letter pair with PARIS, so all are unlike their peer and the
  // listed strings alone make the difference between "Tokyo" and "Kyoto".
  const StringValues tests = {{"city", {"Tokyo", "Kyoto"}}, {"town", {"Tokyo"}}};
  const StringValues peers = {{"city", {"PARIS"}}, {"town", {"PARIS"}}};
  const AnomalyCheck check = Checkanomaly(parsed.flags, {}, tests, {}, peers);
  // city: "Tokyo" holds both listed strings, "Kyoto" only "YO". town: a
  // single value lists no strings, so only unlikeness counts.
  EXPECT_EQ(check.anomalous_strings, (StringValues{{"city", {"Tokyo"}}, {"town", {"Tokyo"}}}));
  // One of two values is anomalous in "city", the only value in "town". The different scores also
  // show that one topic's listed strings do not reach the other.
  EXPECT_DOUBLE_EQ(check.scores.at("city"), 0.5);
  EXPECT_DOUBLE_EQ(check.scores.at("town"), 1);
}

TEST(Checkanomaly, EmptyInputCountsZero) {
  // Flagged topics keep their entries with zero counts when there is no input, and the string
  // topic holds the placeholder kNoStringAnomaly in place of an empty list.
  const AnomalyCheck check = Checkanomaly(CheckFlags(), {}, {}, {}, {});
  EXPECT_EQ(check.transaction_counts, (std::map<std::string, int>{{"amount", 0}, {"city", 0}, {"ghost", 0}}));
  EXPECT_EQ(check.anomaly_counts, (std::map<std::string, int>{{"amount", 0}, {"city", 0}, {"ghost", 0}}));
  EXPECT_EQ(check.anomalous_strings, (StringValues{{"city", {kNoStringAnomaly}}}));
  EXPECT_EQ(check.scores.at("Riskscore"), 0);
  EXPECT_EQ(check.scores.at("Status"), 0);

  // Only the defaults: nothing tested, no alarm, nothing undefined.
  auto defaults = Getflags("complete=or", kNoTopicId);
  ASSERT_TRUE(defaults.status.ok());
  // The flags name no topic, so "amount" is not tested although values and peers are supplied for
  // it.
  const AnomalyCheck none = Checkanomaly(defaults.flags, {{"amount", {1}}}, {}, {{"amount", {1, 2}}}, {});
  EXPECT_EQ(none.scores, (Scores{{"Riskscore", 0}, {"Riskscorethreshold", 0.7}, {"Status", 0}}));
  EXPECT_TRUE(none.transaction_counts.empty());
}

TEST(Checkanomaly, ConcurrentChecksKeepTheirOwnRiskMaps) {
  // The same flags and peers are read by all threads; a check must not change them.
  const Flags flags = CheckFlags();
  const NumericValues peers = {{"amount", {10, 12, 11, 13}}};
  const NumericValues anomalous = {{"amount", {500, 600}}};
  const NumericValues normal = {{"amount", {11, 12}}};
  // The expected scores come from runs made one after the other, before a thread exists.
  const AnomalyCheck expect_high = Checkanomaly(flags, anomalous, {}, peers, {});
  const AnomalyCheck expect_low = Checkanomaly(flags, normal, {}, peers, {});
  // If both inputs gave the same scores, a mix-up between threads would go unnoticed, so the test
  // stops here in that case.
  ASSERT_NE(expect_high.scores, expect_low.scores);

  // Sized in advance so that each thread writes to an element of its own; no lock is needed
  // because the vectors do not grow while the threads run.
  std::vector<Scores> high(8), low(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < high.size(); ++i) {
    // The index is captured by value, because the loop variable changes while the thread may still
    // be starting. High and low checks are started in turn so that they are likely to overlap.
    threads.emplace_back([&, i] { high[i] = Checkanomaly(flags, anomalous, {}, peers, {}).scores; });
    threads.emplace_back([&, i] { low[i] = Checkanomaly(flags, normal, {}, peers, {}).scores; });
  }
  // All threads must be joined before the results are read, and destroying a thread that is still
  // joinable would end the program.
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < high.size(); ++i) {
    EXPECT_EQ(high[i], expect_high.scores);
    EXPECT_EQ(low[i], expect_low.scores);
  }
}

}  // namespace
