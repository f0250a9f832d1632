// How the extended competition (families=all) keeps its costly searches
// affordable, on small files and large ones alike. The standard competition
// (families=spec) uses none of this: every family searches as it always has.
//
//   - The families whose every candidate learns every training row (the
//     gradient-descent line, the formula program, the formula boosting, the
//     network and the logistic learner) search on at most kSearchRows
//     training rows and kSearchRows test rows, taken evenly over the file's;
//     the logistic learner, whose every step costs rows times the square of
//     the inputs, on at most kLogisticWork / (inputs + 1)² of them. The
//     competition then judges them, as every family, on all the test rows.
//     The least-squares line, the ridge line and the boosted trees learn
//     every training row.
//   - The formula program and the formula boosting try at most
//     kFormulaCandidates configurations, the logistic learner at most
//     kSearchCandidates; the network at least kNetworkCandidates and more
//     while they stay cheap (kNetworkWork in epochs x fitted rows x inputs,
//     up to modelruns); the lines try modelruns.
//   - A logistic candidate fits to convergence, by at most kLogisticSteps
//     Newton steps on columns rescaled to mean 0 and deviation 1, with its
//     penalty on the squared weights (linear::kNewton); the first of a first
//     training takes the penalty 1 and the boundary 0.5. It learns the file's
//     own rows, not scaled to unit length, and its model takes rows so.
//   - A network candidate trains for about kNetworkPasses example passes
//     (epochs times the rows it fits), from kNetworkMinEpochs up to the
//     family's own epochs; one of more than kNetworkFullWidth hidden units
//     fewer in proportion (not below kNetworkMinEpochs), so that no drawn
//     size costs much more than the others (they train side by side and
//     the widest would set the time).
//   - The trees try at most kTreeRowCandidates / (training rows)
//     configurations, at least one: 25 up to 40 000 training rows, one
//     from a million on. A tree candidate fits on its share of the worker
//     pool (the pool's threads over the candidates), and the competition
//     judges the trees' stored model a block of test rows at a time.
//   - Ridge learns at most kRidgeRows training rows and kRidgeRows test
//     rows, taken evenly over the file's (its decomposition holds several
//     copies of the rows it learns; on that many rows a line hardly moves),
//     and tries at most kRidgeRowCandidates / (rows it learns) penalties, at
//     least kSearchCandidates: 25 up to 40 000 training rows, 10 at
//     kRidgeRows. Each of its candidates prints every test prediction, which
//     the worker pool holds until the candidates before it are done.
#pragma once

#include <cstddef>
#include <optional>

#include "data/dataset.h"
#include "families/familyio/family.h"
#include "families/registry/family_registry.h"

namespace train {

inline constexpr size_t kSearchRows = 2000;
inline constexpr long kLogisticWork = 2000000;
inline constexpr int kSearchCandidates = 5;
inline constexpr int kFormulaCandidates = 1;
inline constexpr int kNetworkCandidates = 4;
inline constexpr long kNetworkPasses = 200000;
inline constexpr int kNetworkMinEpochs = 100;
inline constexpr int kNetworkFullWidth = 50;
inline constexpr long kNetworkWork = 10000000;
inline constexpr long kTreeRowCandidates = 1000000;
inline constexpr size_t kRidgeRows = 100000;
inline constexpr long kRidgeRowCandidates = 1000000;
inline constexpr int kLogisticSteps = 50;

// Whether family learns a sample of the rows in the extended competition.
bool LearnsASample(const families::FamilyEntry* family);

// The rows family learns in the extended competition: data itself, sample
// (data's common sample, SampleRows(data, kSearchRows)) or, for the logistic
// learner (fewer rows on a wide file) and ridge (more rows), its own sample
// of data made into own.
const base::Dataset& ExtendedRows(const families::FamilyEntry* family, const base::Dataset& data,
                                  const base::Dataset& sample, std::optional<base::Dataset>& own);

// args as family gets them in the extended competition for the rows it
// learns: fewer configurations for the costly searches, the network's epochs.
familyio::FitArgs ExtendedArgs(const families::FamilyEntry* family, familyio::FitArgs args, const base::Dataset& rows);

// data with at most rows training rows and rows test rows, each evenly spaced
// over its own; data itself when it holds no more.
base::Dataset SampleRows(const base::Dataset& data, size_t rows);

}  // namespace train
