/*
 * Turns flags text into one list of texts per topic, in which position gives each entry its
 * meaning. Both parsers cut the text at "~" into parts and at "," into items, then look items up
 * by substring, so the first match wins. Getflagstraining writes a list of fixed length per topic
 * type, while Getflags appends string, numeric and score tests, so its lists vary in length. A
 * part that lacks a required item ends the parse, and a later part with the same topic key
 * replaces the earlier list.
 */
#include "anomaly/flags.h"

#include <optional>

#include "anomaly/textform.h"

namespace peergroupanalysis {
namespace {

// Returns at least one piece, even for an empty text, which is why callers may read items[0]
// unchecked. Empty pieces are kept: "a,,b" gives "a", "" and "b", and a trailing "~" yields an
// empty part that both parsers reject for its missing topic type.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The second piece of text split at every op: the value of "key<op>value".
std::string ValueOf(const std::string& text, char op) {
  std::vector<std::string> pieces = Split(text, op);
  return pieces.size() > 1 ? pieces[1] : std::string();
}

// The first item containing key (key includes its operator).
std::optional<std::string> FindItem(const std::vector<std::string>& items, const std::string& key) {
  for (const auto& item : items)
    if (Contains(item, key)) return item;
  return std::nullopt;
}

// The fallback applies only when no item matches; an item such as "lag=" yields an empty text
// instead. The last character of key must be its operator, because the value is split there.
std::string ValueOr(const std::vector<std::string>& items, const std::string& key, const std::string& fallback) {
  auto item = FindItem(items, key);
  return item ? ValueOf(*item, key.back()) : fallback;
}

// With id 7, "amount" becomes "topicid7_amount", so equal names under different ids stay apart.
std::string TopicKey(const std::string& name, long long topicid) {
  if (topicid == kNoTopicId) return name;
  return "topicid" + std::to_string(topicid) + "_" + name;
}

bool IsType(const std::string& type, const char* wanted) { return textform::Lower(type) == wanted; }

// Appends the string tests, whose shape depends on the value: "v2=red|blue" adds "orstr", "red",
// "blue", while a plain value adds just itself. "|" is looked for before "^", so "a|b^c" becomes
// an "orstr" list with the pieces "a" and "b^c".
void AddStringTests(const std::vector<std::string>& items, const std::string& type, std::vector<std::string>& list) {
  bool found = false;
  for (const auto& item : items) {
    if (!Contains(item, "v2=")) continue;
    found = true;
    std::string value = ValueOf(item, '=');
    if (textform::Lower(value) == "valueany") {
      list.insert(list.end(), {"valueany", "-1"});
    } else if (value.find('|') != std::string::npos) {
      list.push_back("orstr");
      for (auto& piece : Split(value, '|')) list.push_back(piece);
    } else if (value.find('^') != std::string::npos) {
      list.push_back("andstr");
      for (auto& piece : Split(value, '^')) list.push_back(piece);
    } else {
      list.push_back(value);
    }
  }
  // Only string topics get the default pair; a numeric topic without "v2=" adds nothing here.
  if (!found && IsType(type, "string")) list.insert(list.end(), {"valueany", "-1"});
}

// Appends a name and value pair per matching item, so "v1>100" adds "valuegreaterthan", "100", and
// two items such as "v1>100" and "v1<200" add two pairs in their text order.
void AddNumericTests(const std::vector<std::string>& items, const std::string& type, std::vector<std::string>& list) {
  bool found = false;
  for (const auto& item : items) {
    if (Contains(item, "v1=")) {
      list.insert(list.end(), {"valueequal", ValueOf(item, '=')});
    } else if (Contains(item, "v1>")) {
      list.insert(list.end(), {"valuegreaterthan", ValueOf(item, '>')});
    } else if (Contains(item, "v1<")) {
      list.insert(list.end(), {"valuelessthan", ValueOf(item, '<')});
    } else {
      continue;
    }
    found = true;
  }
  if (!found && IsType(type, "numeric")) list.insert(list.end(), {"valueany", "-1"});
}

// Appends score pairs like the numeric tests but has no default: false tells Getflags to fail the
// parse.
bool AddScoreTests(const std::vector<std::string>& items, std::vector<std::string>& list) {
  bool found = false;
  for (const auto& item : items) {
    if (Contains(item, "sc=")) {
      list.insert(list.end(), {"scoreequal", ValueOf(item, '=')});
    } else if (Contains(item, "sc>")) {
      list.insert(list.end(), {"scoregreaterthan", ValueOf(item, '>')});
    } else if (Contains(item, "sc<")) {
      list.insert(list.end(), {"scorelessthan", ValueOf(item, '<')});
    } else {
      continue;
    }
    found = true;
  }
  return found;
}

}  // namespace

bool Contains(const std::string& a, const std::string& b) {
  return textform::Lower(a).find(textform::Lower(b)) != std::string::npos;
}

ParsedFlags Getflagstraining(const std::string& flags, long long topicid) {
  ParsedFlags parsed;
  for (const auto& part : Split(flags, '~')) {
    const std::vector<std::string> items = Split(part, ',');
    auto type_item = FindItem(items, "topictype=");
    if (!type_item) {
      parsed.status = core::Error("Topic type not found");
      return parsed;
    }
    auto topic_item = FindItem(items, "topic=");
    if (!topic_item) {
      parsed.status = core::Error("Topic not found");
      return parsed;
    }
    const std::string type = ValueOf(*type_item, '=');
    // pga and pgastring read this list by index, so the order must not change. String topics stop
    // after these two entries.
    std::vector<std::string> list = {type, ValueOr(items, "threshnumber=", "300")};
    if (IsType(type, "numeric")) {
      list.push_back(ValueOr(items, "lag=", "5"));
      list.push_back(ValueOr(items, "zthresh=", "3.5"));
      list.push_back(ValueOr(items, "influence=", "0.5"));
    }
    // The whole item is lower-cased before its value is taken, so "Topic=Amount" is stored under
    // "amount"; Getflags keeps the case of its topic names.
    parsed.flags[TopicKey(ValueOf(textform::Lower(*topic_item), '='), topicid)] = std::move(list);
  }
  return parsed;
}

ParsedFlags Getflags(const std::string& flags, long long topicid) {
  ParsedFlags parsed;
  const std::vector<std::string> parts = Split(flags, '~');
  // Both settings are searched for in all parts before any topic is parsed, so they are present in
  // the result even when a topic part fails later. The first matching part wins.
  std::string grand = "or";
  std::string grandscore = "0.7";
  for (const auto& part : parts) {
    if (Contains(part, "complete=")) {
      grand = ValueOf(part, '=');
      break;
    }
  }
  for (const auto& part : parts) {
    if (Contains(part, "riskscore=")) {
      grandscore = ValueOf(part, '=');
      break;
    }
  }
  parsed.flags["Grand"] = {grand};
  parsed.flags["Grandscore"] = {grandscore};

  for (const auto& part : parts) {
    const std::vector<std::string> items = Split(part, ',');
    // Parts that set the rule or the score hold no topic and would otherwise fail the topic type
    // lookup.
    if (Contains(items[0], "riskscore") || Contains(items[0], "complete")) continue;

    auto type_item = FindItem(items, "topictype=");
    if (!type_item) {
      parsed.status = core::Error("Topic type not found");
      return parsed;
    }
    const std::string type = ValueOf(*type_item, '=');
    // A "topictype=" item also holds "type=", so when it stands first its
    // value doubles as the combination type.
    std::vector<std::string> list = {type, ValueOr(items, "type=", "or")};
    AddStringTests(items, type, list);
    AddNumericTests(items, type, list);
    // The switch follows the tests, whose number varies, so with one score item it is third from
    // the end. For example, "type=and,topictype=numeric,topic=amount,v1>100,sc>0.5" gives
    // "numeric", "and", "valuegreaterthan", "100", "1", "scoregreaterthan", "0.5".
    list.push_back(ValueOr(items, "stringcontains=", "1"));
    if (!AddScoreTests(items, list)) {
      parsed.status = core::Error("Score value not found");
      return parsed;
    }
    auto topic_item = FindItem(items, "topic=");
    if (!topic_item) {
      parsed.status = core::Error("Topic not found");
      return parsed;
    }
    parsed.flags[TopicKey(ValueOf(*topic_item, '='), topicid)] = std::move(list);
  }
  return parsed;
}

}  // namespace peergroupanalysis
