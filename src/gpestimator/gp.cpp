/*
 * Evolves formula trees towards a target and hands out the best one. NewGP turns a configuration
 * into metrics, function tables and a search; FitShared, which Fit also ends in, stores the data,
 * freezes a snapshot of the estimator for the programs and runs the search. BestProgram then reads
 * the hall of fame, and Predict goes through it. During the search the snapshot makes and mutates
 * trees, drawing from the generator passed in, so the data has to be in place before the snapshot
 * is taken.
 */
#include "gpestimator/gp.h"

#include <set>

#include "breed/generational_model.h"
#include "breed/selection.h"
#include "gp/op/serial.h"

namespace symreg {

core::Status ErrNotTrained() { return core::Error("The GP has not been trained yet"); }

core::Result<GP> NewGP(const GPConfig& config) {
  GP gp;
  gp.GPConfig = config;
  // Filled in on the estimator's own copy; the caller's config stays as it was.
  if (!gp.GPConfig.EvalMetric) gp.GPConfig.EvalMetric = std::make_shared<metrics::MSE>();
  if (!config.LossMetric) return core::Error("LossMetric has to be provided");
  gp.EvalMetric = gp.GPConfig.EvalMetric;
  gp.LossMetric = config.LossMetric;
  // The search minimises, so a bigger-is-better loss is turned around.
  if (gp.LossMetric->BiggerIsBetter()) gp.LossMetric = std::make_shared<metrics::Negative>(gp.LossMetric);
  ASSIGN_OR_RETURN(gp.Functions, op::ParseFuncs(config.Funcs, ","));
  gp.Initializer = std::make_shared<RampedHaldAndHalfInit>(config.PFull, config.PLeaf);

  auto model = std::make_shared<breed::GenerationalModel>();
  model->Selector = std::make_shared<breed::SelTournament>(3);
  // The model takes a single mutation rate, so the three are added: 0.1, 0.05 and 0.15 give 0.3.
  // The split between the kinds remains in GPConfig.
  model->PMutate = config.PHoistMutation + config.PPointMutation + config.PSubtreeMutation;
  model->PCrossover = config.PSubtreeCrossover;
  breed::GAConfig search;
  search.NPops = config.NPopulations;
  search.PopSize = config.NIndividuals;
  search.NGenerations = config.NGenerations;
  search.HofSize = 1;
  search.ParallelEval = true;
  search.Model = std::move(model);
  search.RNG = config.RNG;
  ASSIGN_OR_RETURN(breed::GA ga, breed::NewGA(std::move(search)));
  gp.GA = std::make_shared<breed::GA>(std::move(ga));

  // Grouping by arity lets a mutation swap a function for one that takes the same number of
  // operands.
  for (const op::OpPtr& function : gp.Functions) gp.FunctionsByArity[function->Arity()].push_back(function);
  gp.SubtreeCrossover.Weight = FunctionBiasedWeight;
  gp.SubtreeMutation.Weight = FunctionBiasedWeight;
  gp.HoistMutation.Weight1 = FunctionBiasedWeight;
  gp.HoistMutation.Weight2 = UniformWeight;
  gp.PointMutation.Rate = config.PointMutationRate;
  // PointMutation.Mutate and SubtreeMutation.NewOperator are bound by Fit to
  // the snapshot that the programs of the fit share: they need its data.
  return gp;
}

core::Status GP::Fit(const op::Matrix& X, const std::vector<double>& Y, const std::vector<double>* W,
                     const op::Matrix* XVal, const std::vector<double>* YVal, const std::vector<double>* WVal,
                     bool /*verbose*/) {
  if (!GA || !LossMetric) return core::Error("The GP has to be made with NewGP before fitting");
  // The parameters hide the members of the same name, so this-> is needed to store them. FitShared
  // leaves the three validation members alone.
  this->XVal = XVal ? std::make_shared<const op::Matrix>(*XVal) : nullptr;
  this->YVal = YVal ? std::make_shared<const std::vector<double>>(*YVal) : nullptr;
  this->WVal = WVal ? std::make_shared<const std::vector<double>>(*WVal) : nullptr;
  return FitShared(std::make_shared<const op::Matrix>(X), std::make_shared<const std::vector<double>>(Y), W);
}

core::Status GP::FitShared(std::shared_ptr<const op::Matrix> X, std::shared_ptr<const std::vector<double>> Y,
                           const std::vector<double>* W) {
  if (!GA || !LossMetric) return core::Error("The GP has to be made with NewGP before fitting");
  this->X = std::move(X);
  this->Y = std::move(Y);
  this->W = W ? std::make_shared<const std::vector<double>>(*W) : nullptr;

  if (LossMetric->Classification()) {
    // Counts distinct target values: {0, 1, 1, 0} gives 2 and passes, while a third value fails
    // the fit before any search.
    NClasses = static_cast<unsigned>(std::set<double>(this->Y->begin(), this->Y->end()).size());
    if (NClasses > 2) return core::Error("Multi-class classification is not supported");
  }

  // Every program of this fit refers to one read-only snapshot. It holds no
  // search, so the hall of fame's programs never keep the search alive.
  auto snapshot = std::make_shared<GP>(*this);
  // With the search left in, search, hall of fame, program and snapshot would own one another in a
  // ring and never be freed.
  snapshot->GA.reset();
  std::shared_ptr<const GP> shared = snapshot;
  // Captures a plain pointer because the function is stored inside the snapshot itself; a shared
  // one would keep the snapshot alive forever. A copy of this function must therefore not outlive
  // the snapshot.
  snapshot->PointMutation.Mutate = [gp = shared.get()](const op::OpPtr& node, core::Rng& rng) {
    return gp->MutateOperator(node, rng);
  };
  snapshot->SubtreeMutation.NewOperator = [gp = shared.get()](core::Rng& rng) { return gp->NewOperator(rng); };
  RETURN_IF_ERROR(GA->Minimize([shared](core::Rng& rng) -> std::unique_ptr<breed::Genome> {
    return std::make_unique<Program>(shared, shared->NewOperator(rng));
  }));
  // Polishing works on the search's result, so it comes after Minimize. Its error fails the fit
  // even though the search has finished.
  if (GPConfig.PolishBest) RETURN_IF_ERROR(PolishBestProgram());
  return core::Status::Ok();
}

core::Result<Program> GP::BestProgram() const {
  if (!GA || GA->HallOfFame.empty() || !GA->HallOfFame.front().Genome) return ErrNotTrained();
  // The hall of fame stores plain genomes, so the type is checked; one that is not a Program
  // counts as not trained.
  const auto* best = dynamic_cast<const Program*>(GA->HallOfFame.front().Genome.get());
  if (best == nullptr) return ErrNotTrained();
  return *best;
}

core::Result<std::vector<double>> GP::Predict(const op::Matrix& X, bool proba) const {
  ASSIGN_OR_RETURN(const Program best, BestProgram());
  return best.Predict(X, proba);
}

std::string GP::String() const {
  return ConfigText(GPConfig, LossMetric ? LossMetric->String() : "", EvalMetric ? EvalMetric->String() : "");
}

op::OpPtr GP::NewConst(core::Rng& rng) const {
  // Stretches one draw over the range: with limits -5 and 5, a draw of 0.3 gives -5 + 0.3 * 10 =
  // -2.
  return op::Const(GPConfig.ConstMin + rng.Float64() * (GPConfig.ConstMax - GPConfig.ConstMin));
}

op::OpPtr GP::NewVar(core::Rng& rng) const {
  // Without data or columns the variable falls back to column 0, and Intn is not asked to choose
  // among none.
  const int columns = X ? static_cast<int>(X->size()) : 0;
  return op::Var(columns > 0 ? static_cast<unsigned>(rng.Intn(columns)) : 0u);
}

op::OpPtr GP::NewFunctionOfArity(unsigned arity, core::Rng& rng) const {
  const auto it = FunctionsByArity.find(arity);
  if (it == FunctionsByArity.end() || it->second.empty()) return nullptr;
  return it->second[static_cast<size_t>(rng.Intn(static_cast<int>(it->second.size())))];
}

op::OpPtr GP::NewOperator(core::Rng& rng) const {
  const auto newOp = [this](bool leaf, core::Rng& r) -> op::OpPtr {
    // With PConst 0.1, a draw of 0.05 makes a constant and one of 0.4 a variable.
    if (leaf) return r.Float64() < GPConfig.PConst ? NewConst(r) : NewVar(r);
    // Without functions an inner node becomes a variable too.
    if (Functions.empty()) return NewVar(r);
    return Functions[static_cast<size_t>(r.Intn(static_cast<int>(Functions.size())))];
  };
  return Initializer->Apply(GPConfig.MinHeight, GPConfig.MaxHeight, newOp, rng);
}

op::OpPtr GP::MutateOperator(const op::OpPtr& node, core::Rng& rng) const {
  switch (node->kind()) {
    case op::Kind::Var:
      return NewVar(rng);
    case op::Kind::Const:
      // Scales by a normally distributed factor, so the sign can flip (2 times -0.5 gives -1), but
      // a constant of 0 stays 0.
      return op::Const(node->Value() * rng.NormFloat64());
    default:
      break;
  }
  op::OpPtr function = NewFunctionOfArity(node->Arity(), rng);
  // No function of this arity is configured, so the node stays unchanged.
  if (!function) return node;
  // The operands move over in order, so add(a, b) can become sub(a, b). The draw may also pick the
  // same function again.
  for (unsigned i = 0; i < node->Arity(); ++i) function = function->SetOperand(i, node->Operand(i));
  return function;
}

}  // namespace symreg
