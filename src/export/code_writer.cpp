/*
 * Turns a list of steps into source text, one assignment per step to a variable named after the
 * step's number. WriteFunction frames the text and calls Expression for each right-hand side,
 * which looks the operation up in three tables before its switch handles the rest. Operands are
 * always variable names, never nested expressions, so operator precedence cannot change a result.
 * The steps must stand in dependency order, since a statement can read only variables assigned
 * above it.
 */
#include "export/code_writer.h"

#include <cmath>
#include <cstdio>

namespace modelexport {
namespace {

std::string Name(size_t step) { return "t" + std::to_string(step); }

// How each language writes an operation: a function of one value, an
// operator between two, or a comparison answering 1 or 0.
struct Spelling {
  Op op;
  const char* c;
  const char* python;
};
// The Python names with an underscore are the helpers defined inside predict. Python's own round()
// would not do for kRound: it takes halves to the even number, so 2.5 gives 2, where C's round and
// _round give 3.
constexpr Spelling kFunctions[] = {
    {Op::kAbs, "fabs", "math.fabs"}, {Op::kSin, "sin", "_sin"},        {Op::kCos, "cos", "_cos"},
    {Op::kExp, "exp", "_exp"},       {Op::kTanh, "tanh", "math.tanh"}, {Op::kSqrt, "sqrt", "_sqrt"},
    {Op::kTrunc, "trunc", "_trunc"}, {Op::kRound, "round", "_round"},
};
constexpr Spelling kOperators[] = {
    {Op::kAdd, " + ", " + "}, {Op::kSub, " - ", " - "}, {Op::kMul, " * ", " * "}};
constexpr Spelling kComparisons[] = {
    {Op::kLess, " < ", " < "}, {Op::kLessEq, " <= ", " <= "}, {Op::kEqual, " == ", " == "}};

// A condition as a value: 1 when it holds, else 0.
std::string Flag(const std::string& condition, bool python) {
  // The text has no parentheses around the whole, so it can stand only as the complete right-hand
  // side of an assignment, not inside a larger expression.
  return python ? "1.0 if " + condition + " else 0.0" : "(" + condition + ") ? 1.0 : 0.0";
}

std::string Expression(const Step& s, Language language) {
  const bool python = language == Language::kPython;
  // Built for every step, whatever its arity. An operand the operation does not use keeps its
  // default 0 and yields "t0", which is then ignored.
  const std::string a = Name(s.a), b = Name(s.b), c = Name(s.c);
  auto spelt = [python](const Spelling& spelling) {
    return std::string(python ? spelling.python : spelling.c);
  };
  for (const Spelling& f : kFunctions) {
    if (f.op == s.op) return spelt(f) + "(" + a + ")";
  }
  for (const Spelling& o : kOperators) {
    if (o.op == s.op) return a + spelt(o) + b;
  }
  for (const Spelling& o : kComparisons) {
    if (o.op == s.op) return Flag(a + spelt(o) + b, python);
  }
  const char* const both = python ? " and " : " && ";
  const char* const either = python ? " or " : " || ";
  switch (s.op) {
    case Op::kConst:
      return Literal(s.value, language);
    case Op::kInput:
      // float() makes whole numbers passed by a Python caller compute as doubles from the first
      // step on.
      return python ? "float(x[" + std::to_string(s.input) + "])" : "x[" + std::to_string(s.input) + "]";
    case Op::kDiv:
      return python ? "_div(" + a + ", " + b + ")" : a + " / " + b;
    case Op::kNeg:
      return "-" + a;
    case Op::kCopySign:
      return std::string(python ? "math.copysign(" : "copysign(") + a + ", " + b + ")";
    case Op::kAnd:
      return Flag("(" + a + " != 0.0" + both + b + " != 0.0)", python);
    case Op::kOr:
      return Flag("(" + a + " != 0.0" + either + b + " != 0.0)", python);
    case Op::kIsFinite:
      return Flag(std::string(python ? "math.isfinite(" : "isfinite(") + a + ")", python);
    case Op::kSelect:
      // Both branches are variables already computed, so selecting skips no work: a division by
      // zero in the branch not taken has already run and must not raise, which _div ensures in
      // Python.
      return python ? b + " if " + a + " != 0.0 else " + c : "(" + a + " != 0.0) ? " + b + " : " + c;
    // Every Op is covered by a table or a case above. One added to the enum without a spelling
    // here would be written as 0.0 without an error.
    default:
      return "0.0";
  }
}

// Python raises where C arithmetic gives an infinity or NaN; these give what C gives.
constexpr const char* kPythonHelpers = R"(    import math

    def _div(a, b):
        if b != 0.0:
            return a / b
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)

    def _exp(a):
        try:
            return math.exp(a)
        except OverflowError:
            return math.inf

    def _sin(a):
        return math.sin(a) if not math.isinf(a) else math.nan

    def _cos(a):
        return math.cos(a) if not math.isinf(a) else math.nan

    def _sqrt(a):
        return math.sqrt(a) if a >= 0.0 or math.isnan(a) else math.nan

    def _trunc(a):
        return float(math.trunc(a)) if math.isfinite(a) else a

    def _round(a):
        if not math.isfinite(a):
            return a
        whole = math.floor(math.fabs(a))
        if math.fabs(a) - whole >= 0.5:
            whole += 1.0
        return math.copysign(whole, a)

)";

// Each line of about after prefix; "*/" is broken up so a C comment holds it.
std::string Commented(std::string about, const char* prefix) {
  for (size_t at = about.find("*/"); at != std::string::npos; at = about.find("*/", at))
    about.insert(at + 1, " ");
  std::string out;
  size_t start = 0;
  // An empty text still gives one line holding the prefix, and a text ending in a line end gives a
  // last empty one; the break ends the loop.
  while (start <= about.size()) {
    const size_t end = about.find('\n', start);
    out += prefix + about.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

core::Result<Language> LanguageNamed(std::string_view name) {
  if (name == "c") return Language::kC;
  if (name == "python") return Language::kPython;
  return core::Error("lang must be c or python, not \"" + std::string(name) + "\"");
}

std::string Literal(double value, Language language) {
  const bool python = language == Language::kPython;
  if (std::isnan(value)) return python ? "math.nan" : "NAN";
  if (std::isinf(value)) return std::string(value < 0 ? "-" : "") + (python ? "math.inf" : "INFINITY");
  char text[40];
  // 17 significant digits are enough for any double to read back unchanged: 0.1 is written
  // 0.10000000000000001. The longest text, such as -1.7976931348623157e+308, has 24 characters and
  // fits.
  std::snprintf(text, sizeof text, "%.17g", value);
  std::string literal = text;
  // Keeps the literal a floating one: 1000 becomes 1000.0. As a Python int it would follow integer
  // arithmetic, and -0 would lose its sign.
  if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
  return literal;
}

// The Code needs at least one step: for an empty one result() is 0, and the text would return a t0
// that is never assigned.
std::string WriteFunction(const Code& code, Language language, const std::string& about) {
  const std::vector<Step>& steps = code.steps();
  std::string out;
  if (language == Language::kC) {
    out += "/*\n" + Commented(about, " * ") + " */\n#include <math.h>\n\ndouble predict(const double *x) {\n";
    for (size_t i = 0; i < steps.size(); ++i)
      out += "  const double " + Name(i) + " = " + Expression(steps[i], language) + ";\n";
    out += "  return " + Name(code.result()) + ";\n}\n";
    return out;
  }
  out += Commented(about, "# ") + "\n\ndef predict(x):\n" + kPythonHelpers;
  for (size_t i = 0; i < steps.size(); ++i)
    out += "    " + Name(i) + " = " + Expression(steps[i], language) + "\n";
  out += "    return " + Name(code.result()) + "\n";
  return out;
}

}  // namespace modelexport
