/*
 * Turns formula trees into a plain record form and into JSON, and back again. Writing goes from a
 * tree through SerializeOp to a SerialOp and through SerialOpToJson to JSON. Reading takes
 * SerialOpFromJson, which checks only the shape of the JSON, and then ParseOp, which checks
 * numbers, names and operand counts and builds the nodes. Both readers pass a depth down their
 * recursion and stop at the same limit. Function names are looked up in one table that is filled
 * on first use and only read afterwards.
 */
#include "gp/op/serial.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace symreg::op {
namespace {

// Kept by hand, because an enum cannot be iterated. SerializeOp writes a function's name without
// looking here, so a function kind left out of this list could be written but not read back.
constexpr Kind kFunctions[] = {Kind::Abs, Kind::Cos, Kind::Sin, Kind::Neg, Kind::Inv, Kind::Square, Kind::Add,
                               Kind::Sub, Kind::Mul, Kind::Div, Kind::Max, Kind::Min, Kind::If};

// Every function's name and arity, read once from the functions themselves,
// so that reading a stored formula allocates nothing to look a name up.
struct FunctionEntry {
  std::string name;
  Kind kind;
  unsigned arity;
};

const std::vector<FunctionEntry>& FunctionTable() {
  // The first caller fills the table, and the language makes concurrent first callers wait for it.
  // The list does not change after that, so the entry pointers that FindFunction hands out stay
  // valid.
  static const std::vector<FunctionEntry> table = [] {
    std::vector<FunctionEntry> entries;
    for (Kind kind : kFunctions) {
      // A function with empty operands is enough to ask for a name and an arity.
      const OpPtr function = MakeFunction(kind);
      entries.push_back({function->Name(), kind, function->Arity()});
    }
    return entries;
  }();
  return table;
}

core::Result<const FunctionEntry*> FindFunction(const std::string& name) {
  for (const FunctionEntry& entry : FunctionTable()) {
    if (entry.name == name) return &entry;
  }
  return core::Error("Unknown function name '" + name + "'");
}

core::Result<unsigned> ParseIndex(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // The whole text must be consumed: "12a" stops at the letter and fails here, and so does "-1",
  // since from_chars takes no minus sign for an unsigned type. A number with too many digits still
  // ends at the end of the text, so it falls through to the range error below.
  if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
    return core::Error("Invalid variable index '" + text + "': not a decimal integer");
  }
  if (ec == std::errc::result_out_of_range) {
    return core::Error("Invalid variable index '" + text + "': value out of range");
  }
  return value;
}

core::Result<double> ParseConstant(const std::string& text) {
  // Accepts what FormatConstant writes, including "NaN", "+Inf" and "-Inf".
  std::string_view digits = text;
  // from_chars takes a leading minus but no plus, so the plus of "+Inf" is dropped first. The
  // errors still quote the text as given.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  if (digits.empty() || ec == std::errc::invalid_argument || ptr != end) {
    return core::Error("Invalid constant '" + text + "': not a number");
  }
  if (ec == std::errc::result_out_of_range) {
    return core::Error("Invalid constant '" + text + "': value out of range");
  }
  return value;
}

core::Result<OpPtr> ParseOpAt(const SerialOp& serial, unsigned depth) {
  // The root has depth 0, so depths 0 to 999 pass and a node at depth 1000 fails before recursing
  // further.
  if (depth >= kMaxSerialDepth) {
    return core::Error("Formula tree is deeper than " + std::to_string(kMaxSerialDepth) + " levels");
  }
  const auto arity_error = [&serial](unsigned arity) {
    return core::Error("Formula node '" + serial.Value + "' lists " + std::to_string(serial.Operands.size()) +
                       " operands but takes " + std::to_string(arity));
  };
  if (serial.Type == "var") {
    ASSIGN_OR_RETURN(unsigned index, ParseIndex(serial.Value));
    if (!serial.Operands.empty()) return arity_error(0);
    return Var(index);
  }
  if (serial.Type == "const") {
    ASSIGN_OR_RETURN(double value, ParseConstant(serial.Value));
    if (!serial.Operands.empty()) return arity_error(0);
    return Const(value);
  }
  ASSIGN_OR_RETURN(const FunctionEntry* function, FindFunction(serial.Value));
  // Tested before the operands are read, because it also bounds the loop below: no function takes
  // more than three operands, the size of the array.
  if (serial.Operands.size() != function->arity) return arity_error(function->arity);
  // The node is made once, with all its operands.
  std::array<OpPtr, 3> operands;
  for (unsigned i = 0; i < serial.Operands.size(); ++i) {
    ASSIGN_OR_RETURN(operands[i], ParseOpAt(serial.Operands[i], depth + 1));
  }
  return MakeFunction(function->kind, std::move(operands));
}

core::Result<SerialOp> SerialOpFromJsonAt(const core::json::Json& json, unsigned depth) {
  if (depth >= kMaxSerialDepth) {
    return core::Error("Formula tree is deeper than " + std::to_string(kMaxSerialDepth) + " levels");
  }
  if (!json.is_object()) return core::Error("Formula node is not a JSON object");
  SerialOp serial;
  for (const char* key : {"type", "value"}) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) continue;
    if (!it->is_string()) return core::Error(std::string("Formula node \"") + key + "\" is not a string");
    (std::string(key) == "type" ? serial.Type : serial.Value) = it->get<std::string>();
  }
  auto operands = json.find("operands");
  if (operands != json.end() && !operands->is_null()) {
    if (!operands->is_array()) return core::Error("Formula node \"operands\" is not a list");
    for (const auto& operand : *operands) {
      ASSIGN_OR_RETURN(SerialOp child, SerialOpFromJsonAt(operand, depth + 1));
      serial.Operands.push_back(std::move(child));
    }
  }
  return serial;
}

}  // namespace

core::Result<OpPtr> ParseFunc(const std::string& name) {
  ASSIGN_OR_RETURN(const FunctionEntry* function, FindFunction(name));
  return MakeFunction(function->kind);
}

core::Result<std::vector<OpPtr>> ParseFuncs(const std::string& names, const std::string& separator) {
  std::vector<OpPtr> functions;
  size_t start = 0;
  while (true) {
    // An empty separator makes the whole text one name; searching for it would match at start
    // every time and never advance.
    const size_t end = separator.empty() ? std::string::npos : names.find(separator, start);
    // For the last piece end is npos, and end - start is then at least the length that is left, so
    // substr takes the rest. "add,sub" split at "," gives the characters 0 to 2 and then those
    // from 4 on. A trailing separator leaves an empty last piece, which is looked up like any
    // other name.
    ASSIGN_OR_RETURN(OpPtr function, ParseFunc(names.substr(start, end - start)));
    functions.push_back(std::move(function));
    if (end == std::string::npos) break;
    start = end + separator.size();
  }
  return functions;
}

SerialOp SerializeOp(const OpPtr& tree) {
  SerialOp serial;
  // An operand that was never set becomes a record with empty type and value, so the operands
  // after it keep their places and the count still equals the arity.
  if (!tree) return serial;
  switch (tree->kind()) {
    case Kind::Var:
      serial.Type = "var";
      serial.Value = std::to_string(tree->Index());
      break;
    case Kind::Const:
      serial.Type = "const";
      serial.Value = FormatConstant(tree->Value());
      break;
    default:
      serial.Type = "func";
      serial.Value = tree->Name();
      break;
  }
  for (unsigned i = 0; i < tree->Arity(); ++i) serial.Operands.push_back(SerializeOp(tree->Operand(i)));
  return serial;
}

core::Result<OpPtr> ParseOp(const SerialOp& serial) { return ParseOpAt(serial, 0); }

core::json::Json SerialOpToJson(const SerialOp& serial) {
  core::json::Json json = core::json::Json::object();
  json["type"] = serial.Type;
  json["value"] = serial.Value;
  // Set before the loop so that a leaf writes an empty list instead of lacking the key.
  json["operands"] = core::json::Json::array();
  for (const SerialOp& operand : serial.Operands) json["operands"].push_back(SerialOpToJson(operand));
  return json;
}

core::Result<SerialOp> SerialOpFromJson(const core::json::Json& json) { return SerialOpFromJsonAt(json, 0); }

}  // namespace symreg::op
