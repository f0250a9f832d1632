// The flags language that configures peer-group training and anomaly checks.
//
// Flags text: parts separated by "~"; a part is a list of items separated by
// ","; an item is key, operator and value ("topic=amount", "v1>100",
// "sc<0.5"). An item belongs to key k when its lower-cased text contains k
// followed by the operator; its value is the text between the first and the
// second occurrence of the operator character.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/status.h"

namespace peergroupanalysis {

// Topic (or fixed key) to its list of texts; see Getflagstraining / Getflags
// for the positions.
using Flags = std::map<std::string, std::vector<std::string>>;

// The topic id of requests that are not tied to a stream topic.
inline constexpr long long kNoTopicId = -999;

// A parse outcome: on failure the status carries "Topic not found", "Topic
// type not found" or "Score value not found", and flags holds the topics read
// before the failing part (callers print them).
struct ParsedFlags {
  core::Status status;
  Flags flags;
};

// True when lower-cased b occurs in lower-cased a.
bool Contains(const std::string& a, const std::string& b);

// Training flags. Each part is one topic (its name lower-cased, prefixed with
// "topicid<id>_" unless topicid is kNoTopicId) with the list
//   0 topic type ("topictype=", required), 1 peer threshold ("threshnumber=",
//   default "300"), and for numeric topics 2 lag ("lag=", "5"),
//   3 z-score threshold ("zthresh=", "3.5"), 4 influence ("influence=", "0.5").
ParsedFlags Getflagstraining(const std::string& flags, long long topicid);

// Prediction flags: "Grand" (combination rule, default "or"), "Grandscore"
// (score threshold, default "0.7") and per topic part the list
//   type, combination type, string tests..., numeric tests...,
//   string-contains switch, score operator, score threshold.
ParsedFlags Getflags(const std::string& flags, long long topicid);

}  // namespace peergroupanalysis
