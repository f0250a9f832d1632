#include "export/code_writer.h"

#include <cmath>
#include <cstdio>

namespace modelexport {
namespace {

std::string Name(size_t step) { return "t" + std::to_string(step); }

std::string CExpression(const Step& s) {
  const std::string a = Name(s.a), b = Name(s.b), c = Name(s.c);
  switch (s.op) {
    case Op::kConst:
      return Literal(s.value, Language::kC);
    case Op::kInput:
      return "x[" + std::to_string(s.input) + "]";
    case Op::kAdd:
      return a + " + " + b;
    case Op::kSub:
      return a + " - " + b;
    case Op::kMul:
      return a + " * " + b;
    case Op::kDiv:
      return a + " / " + b;
    case Op::kNeg:
      return "-" + a;
    case Op::kAbs:
      return "fabs(" + a + ")";
    case Op::kSin:
      return "sin(" + a + ")";
    case Op::kCos:
      return "cos(" + a + ")";
    case Op::kExp:
      return "exp(" + a + ")";
    case Op::kTanh:
      return "tanh(" + a + ")";
    case Op::kSqrt:
      return "sqrt(" + a + ")";
    case Op::kTrunc:
      return "trunc(" + a + ")";
    case Op::kRound:
      return "round(" + a + ")";
    case Op::kCopySign:
      return "copysign(" + a + ", " + b + ")";
    case Op::kLess:
      return "(" + a + " < " + b + ") ? 1.0 : 0.0";
    case Op::kLessEq:
      return "(" + a + " <= " + b + ") ? 1.0 : 0.0";
    case Op::kEqual:
      return "(" + a + " == " + b + ") ? 1.0 : 0.0";
    case Op::kAnd:
      return "(" + a + " != 0.0 && " + b + " != 0.0) ? 1.0 : 0.0";
    case Op::kOr:
      return "(" + a + " != 0.0 || " + b + " != 0.0) ? 1.0 : 0.0";
    case Op::kIsFinite:
      return "isfinite(" + a + ") ? 1.0 : 0.0";
    case Op::kSelect:
      return "(" + a + " != 0.0) ? " + b + " : " + c;
  }
  return "0.0";
}

std::string PythonExpression(const Step& s) {
  const std::string a = Name(s.a), b = Name(s.b), c = Name(s.c);
  switch (s.op) {
    case Op::kConst:
      return Literal(s.value, Language::kPython);
    case Op::kInput:
      return "float(x[" + std::to_string(s.input) + "])";
    case Op::kAdd:
      return a + " + " + b;
    case Op::kSub:
      return a + " - " + b;
    case Op::kMul:
      return a + " * " + b;
    case Op::kDiv:
      return "_div(" + a + ", " + b + ")";
    case Op::kNeg:
      return "-" + a;
    case Op::kAbs:
      return "math.fabs(" + a + ")";
    case Op::kSin:
      return "_sin(" + a + ")";
    case Op::kCos:
      return "_cos(" + a + ")";
    case Op::kExp:
      return "_exp(" + a + ")";
    case Op::kTanh:
      return "math.tanh(" + a + ")";
    case Op::kSqrt:
      return "_sqrt(" + a + ")";
    case Op::kTrunc:
      return "_trunc(" + a + ")";
    case Op::kRound:
      return "_round(" + a + ")";
    case Op::kCopySign:
      return "math.copysign(" + a + ", " + b + ")";
    case Op::kLess:
      return "1.0 if " + a + " < " + b + " else 0.0";
    case Op::kLessEq:
      return "1.0 if " + a + " <= " + b + " else 0.0";
    case Op::kEqual:
      return "1.0 if " + a + " == " + b + " else 0.0";
    case Op::kAnd:
      return "1.0 if (" + a + " != 0.0 and " + b + " != 0.0) else 0.0";
    case Op::kOr:
      return "1.0 if (" + a + " != 0.0 or " + b + " != 0.0) else 0.0";
    case Op::kIsFinite:
      return "1.0 if math.isfinite(" + a + ") else 0.0";
    case Op::kSelect:
      return b + " if " + a + " != 0.0 else " + c;
  }
  return "0.0";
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
  std::snprintf(text, sizeof text, "%.17g", value);
  std::string literal = text;
  if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
  return literal;
}

std::string WriteFunction(const Code& code, Language language, const std::string& about) {
  const std::vector<Step>& steps = code.steps();
  std::string out;
  if (language == Language::kC) {
    out += "/*\n" + Commented(about, " * ") + " */\n#include <math.h>\n\ndouble predict(const double *x) {\n";
    for (size_t i = 0; i < steps.size(); ++i)
      out += "  const double " + Name(i) + " = " + CExpression(steps[i]) + ";\n";
    out += "  return " + Name(code.result()) + ";\n}\n";
    return out;
  }
  out += Commented(about, "# ") + "\n\ndef predict(x):\n" + kPythonHelpers;
  for (size_t i = 0; i < steps.size(); ++i)
    out += "    " + Name(i) + " = " + PythonExpression(steps[i]) + "\n";
  out += "    return " + Name(code.result()) + "\n";
  return out;
}

}  // namespace modelexport
