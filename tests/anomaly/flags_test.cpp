/*
 * Checks how flag texts turn into lists of strings filed under topic names. A text holds parts
 * joined by "~", and a part holds comma-separated items. Getflags builds the prediction list from
 * topic type, combination type, value conditions and score condition, in that order, and adds the
 * Grand and Grandscore entries; Getflagstraining builds a shorter list of type and thresholds. The
 * tests compare lists by position, so a swapped element fails like a wrong one. Status and map
 * come back together, and a failed Getflags can still hand back entries.
 */
#include "anomaly/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using peergroupanalysis::Flags;
using peergroupanalysis::Getflags;
using peergroupanalysis::Getflagstraining;
using peergroupanalysis::kNoTopicId;
using List = std::vector<std::string>;

// A plain substring search with the equals sign as part of it: "topic=" is not in "topictype=x",
// so a topictype item cannot pass for a topic item.
TEST(Contains, IgnoresCase) {
  EXPECT_TRUE(peergroupanalysis::Contains("TopicType=numeric", "topictype="));
  EXPECT_TRUE(peergroupanalysis::Contains("abc", "B"));
  EXPECT_FALSE(peergroupanalysis::Contains("topictype=x", "topic="));
}

TEST(Getflags, TopicLists) {
  struct Case {
    const char* flags;
    long long topicid;
    // Keeps the capitals of the text. A topicid other than kNoTopicId goes in front: amount with
    // 12 becomes topicid12_amount.
    const char* key;
    List list;
  };
  // Third row traced: v1=5=6 is cut at the second equals sign and gives "valueequal", "5"; v1<9
  // adds "valuelessthan", "9"; one "1" then closes the value conditions. stringcontains=0 puts "0"
  // in that place instead.
  const Case cases[] = {
      // The combination type takes the "topictype=" value when that item comes first.
      {"topic=amount,topictype=numeric,v1>100,sc>0.5", kNoTopicId, "amount",
       {"numeric", "numeric", "valuegreaterthan", "100", "1", "scoregreaterthan", "0.5"}},
      {"topic=Amount,type=and,TOPICTYPE=numeric,sc<0.2", kNoTopicId, "Amount",
       {"numeric", "and", "valueany", "-1", "1", "scorelessthan", "0.2"}},
      {"type=or,topic=amount,topictype=numeric,v1=5=6,v1<9,sc=1", kNoTopicId, "amount",
       {"numeric", "or", "valueequal", "5", "valuelessthan", "9", "1", "scoreequal", "1"}},
      {"topic=city,type=or,topictype=string,v2=Paris|Rome,stringcontains=0,sc>0.5", kNoTopicId, "city",
       {"string", "or", "orstr", "Paris", "Rome", "0", "scoregreaterthan", "0.5"}},
      {"topic=city,type=and,topictype=string,v2=a^b^c,sc>0.5", kNoTopicId, "city",
       {"string", "and", "andstr", "a", "b", "c", "1", "scoregreaterthan", "0.5"}},
      {"topic=city,type=or,topictype=string,v2=ValueAny,sc>0.5", kNoTopicId, "city",
       {"string", "or", "valueany", "-1", "1", "scoregreaterthan", "0.5"}},
      {"topic=city,type=or,topictype=string,sc>0.5", kNoTopicId, "city",
       {"string", "or", "valueany", "-1", "1", "scoregreaterthan", "0.5"}},
      {"topic=city,type=or,topictype=string,v2=Paris,sc>0.5", kNoTopicId, "city",
       {"string", "or", "Paris", "1", "scoregreaterthan", "0.5"}},
      {"topic=amount,type=or,topictype=numeric,sc>0.5", 12, "topicid12_amount",
       {"numeric", "or", "valueany", "-1", "1", "scoregreaterthan", "0.5"}},
  };
  for (const auto& c : cases) {
    auto parsed = Getflags(c.flags, c.topicid);
    ASSERT_TRUE(parsed.status.ok()) << c.flags << ": " << parsed.status.message();
    ASSERT_EQ(parsed.flags.count(c.key), 1u) << c.flags;
    EXPECT_EQ(parsed.flags.at(c.key), c.list) << c.flags;
    EXPECT_EQ(parsed.flags.size(), 3u) << c.flags;  // Grand, Grandscore and the topic
  }
}

// The complete= and riskscore= parts may stand before or after the topics. A missing one leaves
// its default, but an empty complete= counts as given and clears Grand.
TEST(Getflags, CombinationRuleAndRiskThreshold) {
  struct Case {
    const char* flags;
    const char* grand;
    const char* grandscore;
  };
  const Case cases[] = {
      {"topic=a,topictype=numeric,sc>0.5", "or", "0.7"},
      {"Complete=and~riskscore=0.9~topic=a,topictype=numeric,sc>0.5", "and", "0.9"},
      {"topic=a,topictype=numeric,sc>0.5~complete=p50", "p50", "0.7"},
      {"complete=", "", "0.7"},
      {"", "or", "0.7"},
  };
  for (const auto& c : cases) {
    auto parsed = Getflags(c.flags, kNoTopicId);
    if (std::string(c.flags).empty()) {
      // An empty text is one empty topic part, which has no type.
      EXPECT_EQ(parsed.status.message(), "Topic type not found");
    } else {
      ASSERT_TRUE(parsed.status.ok()) << c.flags << ": " << parsed.status.message();
    }
    // Both entries are expected even after the error for the empty text. A missing key would read
    // as an empty list here and fail the comparison.
    EXPECT_EQ(parsed.flags["Grand"], List{c.grand}) << c.flags;
    EXPECT_EQ(parsed.flags["Grandscore"], List{c.grandscore}) << c.flags;
  }
}

TEST(Getflags, Errors) {
  struct Case {
    const char* flags;
    const char* error;
  };
  const Case cases[] = {
      {"topic=a,v1>5,sc>0.5", "Topic type not found"},
      {"topic=a,topictype=numeric,v1>5", "Score value not found"},
      {"topictype=numeric,sc>0.5", "Topic not found"},
      {"riskscore=0.5~topic=a,topictype=numeric,sc>0.5~", "Topic type not found"},
  };
  for (const auto& c : cases) {
    auto parsed = Getflags(c.flags, kNoTopicId);
    EXPECT_FALSE(parsed.status.ok()) << c.flags;
    EXPECT_EQ(parsed.status.message(), c.error) << c.flags;
  }
  // Topics read before the failing part are kept for the caller's message.
  auto parsed = Getflags("topic=a,topictype=numeric,sc>0.5~topic=b,topictype=numeric", kNoTopicId);
  EXPECT_EQ(parsed.status.message(), "Score value not found");
  EXPECT_EQ(parsed.flags.count("a"), 1u);
  EXPECT_EQ(parsed.flags.count("b"), 0u);
}

// Topic names are lower-cased here, unlike in Getflags. List order does not follow item order: in
// the third row threshnumber comes last, yet its "0.2" stands right after the type. Numbers stay
// as written, so ".5" is kept.
TEST(Getflagstraining, TopicLists) {
  struct Case {
    const char* flags;
    long long topicid;
    const char* key;
    List list;
  };
  const Case cases[] = {
      {"topic=amount,topictype=numeric", kNoTopicId, "amount", {"numeric", "300", "5", "3.5", "0.5"}},
      {"topic=amount,topictype=numeric,threshnumber=.5", kNoTopicId, "amount", {"numeric", ".5", "5", "3.5", "0.5"}},
      {"Topic=Amount,topictype=numeric,lag=3,zthresh=2.5,influence=0.1,threshnumber=0.2", kNoTopicId, "amount",
       {"numeric", "0.2", "3", "2.5", "0.1"}},
      {"topic=City,topictype=string,threshnumber=0.4", kNoTopicId, "city", {"string", "0.4"}},
      {"topic=city,topictype=string", 7, "topicid7_city", {"string", "300"}},
  };
  for (const auto& c : cases) {
    auto parsed = Getflagstraining(c.flags, c.topicid);
    ASSERT_TRUE(parsed.status.ok()) << c.flags << ": " << parsed.status.message();
    // No Grand or Grandscore is added in training, so the first entry must be the topic.
    ASSERT_EQ(parsed.flags.size(), 1u) << c.flags;
    EXPECT_EQ(parsed.flags.begin()->first, c.key) << c.flags;
    EXPECT_EQ(parsed.flags.begin()->second, c.list) << c.flags;
  }

  auto two = Getflagstraining("topic=a,topictype=numeric~topic=b,topictype=string", kNoTopicId);
  ASSERT_TRUE(two.status.ok());
  EXPECT_EQ(two.flags, (Flags{{"a", {"numeric", "300", "5", "3.5", "0.5"}}, {"b", {"string", "300"}}}));
}

TEST(Getflagstraining, Errors) {
  struct Case {
    const char* flags;
    const char* error;
  };
  // A part lacking both type and topic reports the type, so that check comes first, also in a
  // second part.
  const Case cases[] = {
      {"topic=a", "Topic type not found"},
      {"topictype=numeric", "Topic not found"},
      {"", "Topic type not found"},
      {"topic=a,topictype=numeric~lag=3", "Topic type not found"},
  };
  for (const auto& c : cases) {
    auto parsed = Getflagstraining(c.flags, kNoTopicId);
    EXPECT_EQ(parsed.status.message(), c.error) << c.flags;
  }
}

}  // namespace
