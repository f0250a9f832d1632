/*
 * Resolves dotted paths against JSON values. SplitPath cuts a path into steps; Walk follows them
 * by recursion and returns a copy of what it finds, while SetNumber follows them with a pointer
 * and changes the caller's document. GetText chains ParseLenient, Get and a compact dump.
 */
#include "core/jsonpath.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/json_depth.h"

namespace core::jsonpath {
namespace {

using json::Json;

struct Step {
  std::string name;
  bool all_elements = false;  // an unescaped "#"
};

std::vector<Step> SplitPath(std::string_view path) {
  std::vector<Step> steps;
  if (path.empty()) return steps;
  std::string name;
  bool escaped = false;
  auto finish = [&] {
    // One escape anywhere in a step makes it literal, so "\#" gives the name "#" without
    // all_elements.
    steps.push_back(Step{name, !escaped && name == "#"});
    name.clear();
    escaped = false;
  };
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    // A backslash that ends the path has nothing to escape and is kept as an ordinary character.
    if (c == '\\' && i + 1 < path.size()) {
      name += path[++i];
      escaped = true;
    } else if (c == '.') {
      finish();
    } else {
      name += c;
    }
  }
  // The last step has no dot after it; a path ending in "." therefore yields a final step with an
  // empty name.
  finish();
  return steps;
}

// The array index named by a step of digits, or nullopt.
std::optional<size_t> IndexOf(const std::string& name) {
  // At most 18 digits keep the value below 10^18, so the sum cannot overflow a 64-bit size_t.
  if (name.empty() || name.size() > 18) return std::nullopt;
  size_t index = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index;
}

// For {"a":[{"b":1},{"c":2}]} the path "a.#.b" gives [1]: the second element has no "b" and is
// left out. If no element matches, the result is an empty array, not nullopt.
std::optional<Json> Walk(const Json& value, const std::vector<Step>& steps, size_t at) {
  if (at == steps.size()) return value;
  const Step& step = steps[at];
  if (step.all_elements) {
    if (!value.is_array()) return std::nullopt;
    Json collected = Json::array();
    for (const auto& element : value) {
      if (auto found = Walk(element, steps, at + 1)) collected.push_back(std::move(*found));
    }
    return collected;
  }
  if (value.is_object()) {
    auto it = value.find(step.name);
    if (it == value.end()) return std::nullopt;
    return Walk(*it, steps, at + 1);
  }
  if (value.is_array()) {
    auto index = IndexOf(step.name);
    if (!index || *index >= value.size()) return std::nullopt;
    return Walk(value[*index], steps, at + 1);
  }
  return std::nullopt;
}

// The closers a truncated document needs, innermost first; nullopt when the
// text ends inside a string (nothing sensible to add) or closes too much.
std::optional<std::string> MissingClosers(std::string_view text) {
  // Used as a stack: {"a":[1 leaves "{[" and yields "]}". A closer pops whichever opener is on
  // top; mismatched kinds are left for the parser to reject.
  std::string open;
  bool in_string = false;
  bool escape = false;
  for (char c : text) {
    if (in_string) {
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') open.push_back(c);
    else if (c == '}' || c == ']') {
      if (open.empty()) return std::nullopt;
      open.pop_back();
    }
  }
  if (in_string) return std::nullopt;
  std::string closers;
  for (auto it = open.rbegin(); it != open.rend(); ++it) closers.push_back(*it == '{' ? '}' : ']');
  return closers;
}

}  // namespace

Result<Json> ParseLenient(std::string_view text) {
  if (!json::NestsWithin(text)) {
    return Error("JSON document nested deeper than " + std::to_string(json::kMaxNestingDepth) + " levels");
  }
  // The false turns exceptions off, so a syntax error comes back as a discarded value.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!parsed.is_discarded()) return parsed;
  auto closers = MissingClosers(text);
  // Empty closers mean the brackets already balance, and a second parse would fail just the same.
  if (closers && !closers->empty()) {
    std::string completed(text);
    completed += *closers;
    parsed = Json::parse(completed, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return Error("invalid JSON document");
}

std::optional<Json> Get(const Json& document, std::string_view path) {
  return Walk(document, SplitPath(path), 0);
}

Result<std::string> GetText(std::string_view document, std::string_view path) {
  auto parsed = ParseLenient(document);
  if (!parsed.ok()) return parsed.status();
  auto found = Get(*parsed, path);
  if (!found) return std::string();
  // The replace handler keeps dump from throwing on invalid UTF-8. A string result keeps its JSON
  // quotes.
  return found->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Escape(std::string_view name) {
  std::string step;
  if (name == "#") return "\\#";
  for (char c : name) {
    if (c == '.' || c == '\\') step += '\\';
    step += c;
  }
  return step;
}

Status SetNumber(Json& document, std::string_view path, double value) {
  if (!std::isfinite(value)) return Error("cannot set a non-finite number at " + std::string(path));
  // An empty path gives no steps, so the number replaces the whole document.
  std::vector<Step> steps = SplitPath(path);
  Json* at = &document;
  for (const Step& step : steps) {
    if (step.all_elements) return Error("cannot set a number through \"#\" in " + std::string(path));
    if (at->is_null()) *at = Json::object();
    if (at->is_object()) {
      // A missing member is added as null, which the next round turns into an object or the final
      // assignment overwrites.
      at = &(*at)[step.name];
    } else if (at->is_array()) {
      auto index = IndexOf(step.name);
      if (!index || *index >= at->size()) return Error("no array element " + step.name + " in " + std::string(path));
      at = &(*at)[*index];
    } else {
      return Error("cannot set a member of a non-object at " + std::string(path));
    }
  }
  *at = value;
  return Status::Ok();
}

}  // namespace core::jsonpath
