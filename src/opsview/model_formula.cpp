/*
 * Turns a stored symbolic regression or boosting model into one line of infix text. ReadFormula
 * decrypts the file, checks its JSON envelope and picks a path by flavor. Both paths end in
 * FormulaWriter, which walks an operator tree from the leaves up and joins operand texts by how
 * tightly each one binds. One writer serves a whole model, so its running character count spans
 * all programs of a boosting model. A failure at any depth travels up as an error, and no partial
 * formula is returned.
 */
#include "opsview/model_formula.h"

#include <vector>

#include "core/json.h"
#include "families/symreg/model_file.h"
#include "gp/op/operator.h"
#include "gpboost/gradient_boosting.h"
#include "gpestimator/gp.h"
#include "gpestimator/program.h"
#include "modelfiles/names.h"
#include "modelfiles/sealed.h"
#include "opsview/input_names.h"

namespace opsview {
namespace {

namespace op = symreg::op;

// How tightly a piece of text binds: a sum binds least, a name or a call most.
enum Rank { kSum = 1, kProduct = 2, kUnary = 3, kAtom = 4 };

// A finished text with the strength of its outermost operator, which is all a parent node needs to
// decide on parentheses.
struct Piece {
  std::string text;
  Rank rank = kAtom;
};

// Letters, digits and "_" in ASCII only, tested by hand so the locale plays no part. "x_1" passes;
// "2nd" fails, as its start would read like a number.
bool PlainWord(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

// Adds parentheses only where the text binds more loosely than its place demands: "a + b" asked
// for kProduct becomes "(a + b)", but asked for kSum it stays bare.
std::string Bound(const Piece& piece, Rank at_least) {
  return piece.rank >= at_least ? piece.text : "(" + piece.text + ")";
}

class FormulaWriter {
 public:
  explicit FormulaWriter(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}

  // Operands are written before their node, so WriteNode finds one finished piece per operand in
  // a, in operand order, and may index it by the arity of the kind.
  core::Result<Piece> Write(const op::OpPtr& node) {
    if (!node) return core::Error("the formula has a function without its operand");
    std::vector<Piece> a;
    for (unsigned i = 0; i < node->Arity(); ++i) {
      ASSIGN_OR_RETURN(Piece operand, Write(node->Operand(i)));
      a.push_back(std::move(operand));
    }
    ASSIGN_OR_RETURN(Piece piece, WriteNode(*node, a));
    // Shared subtrees are written out at every use; a bound keeps that finite.
    written_ += piece.text.size();
    // The first test caps one subtree's text. The second caps all text this writer has built,
    // where a nested piece counts again in every ancestor, at 16 * 200000 = 3200000 characters.
    if (piece.text.size() > kMaxFormulaChars || written_ > 16 * kMaxFormulaChars)
      return core::Error("the formula is longer than " + std::to_string(kMaxFormulaChars) + " characters");
    return piece;
  }

  // A two-class program's label: 1 above 0.
  static Piece Label(const Piece& value) { return {"(" + value.text + " > 0 ? 1 : 0)", kAtom}; }

  // A leading minus ranks like a negation: "a * -2" needs no parentheses, while negating the
  // constant gives "-(-2)" and not "--2".
  static Piece Constant(double value) {
    const std::string text = op::FormatConstant(value);
    return {text, text[0] == '-' ? kUnary : kAtom};
  }

  // With rank kSum, (a - b) - c gives "a - b - c" and a - (b - c) keeps its parentheses. The rank
  // + 1 relies on the Rank values being consecutive.
  static Piece Infix(const Piece& left, const char* sign, const Piece& right, Rank rank) {
    // The right operand of the same rank goes in parentheses, so that the text
    // read left to right computes what the tree computes.
    return {Bound(left, rank) + sign + Bound(right, static_cast<Rank>(rank + 1)), rank};
  }

 private:
  core::Result<Piece> WriteNode(const op::Operator& node, const std::vector<Piece>& a) {
    switch (node.kind()) {
      case op::Kind::Const:
        return Constant(node.Value());
      case op::Kind::Var: {
        const unsigned column = op::ColumnOf(node.Index());
        // column counts from 0 and the message from 1: column 3 of a model with 3 inputs is
        // reported as input 4.
        if (column >= inputs_.size()) {
          return core::Error("the formula reads input " + std::to_string(column + 1) + " of a model of " +
                             std::to_string(inputs_.size()) + " inputs");
        }
        const std::string& name = inputs_[column];
        return Piece{PlainWord(name) ? name : "[" + name + "]", kAtom};
      }
      case op::Kind::Abs:
        return Call("abs", a);
      case op::Kind::Cos:
        return Call("cos", a);
      case op::Kind::Sin:
        return Call("sin", a);
      case op::Kind::Square:
        return Call("square", a);
      case op::Kind::Max:
        return Call("max", a);
      case op::Kind::Min:
        return Call("min", a);
      case op::Kind::Neg:
        return Piece{"-" + Bound(a[0], kAtom), kUnary};
      case op::Kind::Inv:
        // A divisor that is itself a product must be wrapped, as in "1 / (a * b)"; without that
        // the text would divide by a and then multiply by b.
        return Piece{"1 / " + Bound(a[0], kUnary), kProduct};
      case op::Kind::Add:
        return Infix(a[0], " + ", a[1], kSum);
      case op::Kind::Sub:
        return Infix(a[0], " - ", a[1], kSum);
      case op::Kind::Mul:
        return Infix(a[0], " * ", a[1], kProduct);
      case op::Kind::Div:
        return Infix(a[0], " / ", a[1], kProduct);
      case op::Kind::If:
        // The operand order is not the text order: a[2] is the branch for a condition above 0 and
        // a[1] the other. The outer parentheses make the whole an atom, so the branches can stay
        // bare.
        return Piece{"(" + Bound(a[0], kSum) + " > 0 ? " + a[2].text + " : " + a[1].text + ")", kAtom};
    }
    return core::Error("the formula holds an operator that cannot be written");
  }

  static Piece Call(const char* name, const std::vector<Piece>& a) {
    std::string text = std::string(name) + "(";
    for (size_t i = 0; i < a.size(); ++i) text += (i ? ", " : "") + a[i].text;
    return {text + ")", kAtom};
  }

  std::vector<std::string> inputs_;
  size_t written_ = 0;
};

// A program without a GP or a loss metric counts as a regression, and its value is then written
// without the label test.
bool Classifies(const symreg::Program& program) {
  return program.GP && program.GP->LossMetric && program.GP->LossMetric->Classification();
}

core::Result<Piece> ProgramText(FormulaWriter& writer, const symreg::Program& program) {
  if (!program.Op) return core::Error("the model holds a program without a formula");
  ASSIGN_OR_RETURN(const Piece value, writer.Write(program.Op));
  return Classifies(program) ? FormulaWriter::Label(value) : value;
}

core::Result<std::string> BoostingText(FormulaWriter& writer, const core::json::Json& model) {
  symreg::meta::GradientBoosting gb;
  RETURN_IF_ERROR(gb.UnmarshalJSON(model));
  // Surplus steps are harmless, but with fewer steps than programs the loop below would read past
  // the end of gb.Steps.
  if (gb.Steps.size() < gb.Programs.size()) return core::Error("the boosting model has fewer steps than programs");
  // The target mean less each round's step times its program, in round order.
  Piece sum = FormulaWriter::Constant(gb.YMean);
  for (size_t i = 0; i < gb.Programs.size(); ++i) {
    ASSIGN_OR_RETURN(const Piece value, ProgramText(writer, gb.Programs[i]));
    // Rate and step are folded into one constant: rate 0.1 and step 2 give the factor 0.2. A
    // program that is a sum gets its parentheses here.
    const Piece step =
        FormulaWriter::Infix(FormulaWriter::Constant(gb.LearningRate * gb.Steps[i]), " * ", value, kProduct);
    sum = FormulaWriter::Infix(sum, " - ", step, kSum);
    // The growing sum is joined outside Write, so its length is tested here, in each round, to
    // stop early.
    if (sum.text.size() > kMaxFormulaChars)
      return core::Error("the formula is longer than " + std::to_string(kMaxFormulaChars) + " characters");
  }
  if (gb.Loss && gb.Loss->Classification()) return "sigmoid(" + sum.text + ")";
  return sum.text;
}

}  // namespace

core::Result<ModelFormula> ReadFormula(const std::string& folder, const std::string& model_name,
                                       const std::vector<std::string>& inputs, const std::string& passphrase) {
  // The name becomes part of a path, so it is checked before any file is opened.
  if (model_name.empty() || !modelfiles::IsSafeName(model_name)) return core::Error("no such model");
  ASSIGN_OR_RETURN(const std::string plain,
                   modelfiles::DecryptFile(modelfiles::PathIn(folder, model_name), passphrase));
  const core::json::Json envelope = core::json::Json::parse(plain, nullptr, /*allow_exceptions=*/false);
  // Text that is not JSON parses to a discarded value, which is no object, and so ends in this
  // same error. Each contains() must come before the lookup, since reading a missing key of a
  // const object is undefined.
  if (!envelope.is_object() || !envelope.contains("flavor") || !envelope["flavor"].is_string() ||
      !envelope.contains("model")) {
    return core::Error("the model file does not hold a formula or boosting model");
  }
  FormulaWriter writer(inputs);
  const std::string flavor = envelope["flavor"].get<std::string>();
  if (flavor == symreg::kVanillaFlavor) {
    symreg::Program program;
    RETURN_IF_ERROR(program.UnmarshalJSON(envelope["model"]));
    ASSIGN_OR_RETURN(const Piece text, ProgramText(writer, program));
    return ModelFormula{"symbolic regression", text.text};
  }
  if (flavor == symreg::kBoostingFlavor) {
    ASSIGN_OR_RETURN(std::string text, BoostingText(writer, envelope["model"]));
    return ModelFormula{"gradient boosting", std::move(text)};
  }
  return core::Error("the model file holds a model of the unknown flavor \"" + flavor + "\"");
}

}  // namespace opsview
