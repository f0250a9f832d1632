// Function names and the JSON tree form that model files hold:
//   {"type": "var" | "const" | "func",
//    "value": variable index | constant as shortest plain decimal | function name,
//    "operands": [ ...the operands in operand order; [] for leaves ]}
// Example: x0 + 2.5 is {"type":"func","value":"add","operands":[
//   {"type":"var","value":"0","operands":[]},{"type":"const","value":"2.5","operands":[]}]}.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"
#include "core/status.h"
#include "gp/op/operator.h"

namespace symreg::op {

struct SerialOp {
  std::string Type;
  std::string Value;
  std::vector<SerialOp> Operands;
};

// Deepest tree that ParseOp and SerialOpFromJson accept; trees made by the
// search stay far below it, and it keeps a damaged file from exhausting the stack.
inline constexpr unsigned kMaxSerialDepth = 1000;

// The function of that name ("add", "sub", ...; exact, lower case) with empty
// operands, or the error "Unknown function name '<name>'".
core::Result<OpPtr> ParseFunc(const std::string& name);

// The functions named in text split at separator, in order; the first unknown
// name fails the whole parse with its error.
core::Result<std::vector<OpPtr>> ParseFuncs(const std::string& names, const std::string& separator);

SerialOp SerializeOp(const OpPtr& tree);

// The tree of a SerialOp: type "var" reads a decimal index, "const" a double,
// any other type names a function. Fails on a bad number, an unknown function
// name, or a node that does not list exactly as many operands as its arity.
core::Result<OpPtr> ParseOp(const SerialOp& serial);

// JSON form of a SerialOp, keys "type", "value", "operands" in this order.
core::json::Json SerialOpToJson(const SerialOp& serial);
// Reads the JSON form; missing "type"/"value" read as empty text and a missing
// or null "operands" as no operands.
core::Result<SerialOp> SerialOpFromJson(const core::json::Json& json);

}  // namespace symreg::op
