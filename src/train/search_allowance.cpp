/*
 * Cuts a dataset down to evenly spaced rows and lowers the search settings, so that the effort of
 * a family in the extended competition stays bounded. ExtendedRows comes first and settles which
 * rows a family learns; ExtendedArgs then needs those same rows, because its limits are worked out
 * from their number and width. Both recognise a family by the address of its registry entry, and
 * one that matches no case keeps its data and arguments unchanged. SampleRows does the cutting,
 * with the same indices for every parallel part of the data.
 */
#include "train/search_allowance.h"

#include <algorithm>

#include "families/neuraltarn/neuraltarn.h"

namespace train {
namespace {

// The indices of at most count of total rows, evenly spaced, in order.
std::vector<size_t> EvenlySpaced(size_t total, size_t count) {
  // With 10 rows and a count of 4 the indices are 0, 2, 5 and 7. A total within the count gives
  // every index once, and an empty total skips the loop, so nothing is divided by zero.
  std::vector<size_t> picked;
  const size_t n = std::min(total, count);
  picked.reserve(n);
  for (size_t i = 0; i < n; ++i) picked.push_back(i * total / n);
  return picked;
}

template <typename T>
std::vector<T> Picked(const std::vector<T>& all, const std::vector<size_t>& picked, size_t offset = 0) {
  std::vector<T> out;
  out.reserve(picked.size());
  for (const size_t i : picked) out.push_back(all[offset + i]);
  return out;
}

base::RowMatrix PickedRows(const base::RowMatrix& all, const std::vector<size_t>& picked) {
  base::RowMatrix out;
  for (const size_t i : picked) out.Append(all[i]);
  return out;
}

base::RowLabels PickedLabels(const base::RowLabels& all, const std::vector<size_t>& picked, size_t offset) {
  base::RowLabels out;
  for (const size_t i : picked) out.push_back(all[offset + i]);
  return out;
}

// Every column is cut by the same indices as the row matrix, which keeps entry k of a column in
// sampled row k.
base::Columns PickedColumns(const base::Columns& columns, const std::vector<size_t>& picked) {
  base::Columns out;
  out.reserve(columns.size());
  for (const auto& column : columns) out.push_back(Picked(column, picked));
  return out;
}

// The width is read from the first training row, or the first test row when there are no training
// rows; 0 means there are no rows at all.
size_t InputsOf(const base::Dataset& rows) {
  if (!rows.XTrain.empty()) return rows.XTrain.front().size();
  return rows.XTest.empty() ? 0 : rows.XTest.front().size();
}

}  // namespace

// Ridge is absent although it may learn fewer rows: ExtendedRows handles it earlier, with its own
// larger limit.
bool LearnsASample(const families::FamilyEntry* family) {
  return family == &families::kLinearGradient || family == &families::kSymreg || family == &families::kBoosting ||
         family == &families::kNeural || family == &families::kLogistic;
}

// The result refers to data, sample or own, so all three must outlive its use. own is filled only
// for ridge and the logistic learner.
const base::Dataset& ExtendedRows(const families::FamilyEntry* family, const base::Dataset& data,
                                  const base::Dataset& sample, std::optional<base::Dataset>& own) {
  if (family == &families::kRidge) {
    own = SampleRows(data, kRidgeRows);
    return *own;
  }
  if (!LearnsASample(family)) return data;
  if (family == &families::kLogistic) {
    // data may be other rows than sample's (the file's own), so the logistic
    // learner's sample is always its own.
    const size_t inputs = InputsOf(data) + 1;
    // 99 inputs give 2000000 / 100² = 200 rows; 19 inputs give 5000, cut to 2000. The floor of 1
    // matters on very wide data, where the quotient is 0 and SampleRows would take 0 as no limit.
    const auto rows = static_cast<size_t>(std::max<long>(1, kLogisticWork / static_cast<long>(inputs * inputs)));
    own = SampleRows(data, std::min(rows, kSearchRows));
    return *own;
  }
  return sample;
}

// args is a copy, so the caller's settings stay as they are. Run counts are only ever lowered
// here: a smaller modelruns asked for by the caller is kept.
familyio::FitArgs ExtendedArgs(const families::FamilyEntry* family, familyio::FitArgs args, const base::Dataset& rows) {
  if (family == &families::kSymreg || family == &families::kBoosting) {
    args.modelruns = std::min(args.modelruns, kFormulaCandidates);
  }
  if (family == &families::kLogistic) {
    args.modelruns = std::min(args.modelruns, kSearchCandidates);
    args.logistic_steps = kLogisticSteps;
    args.logistic_rows_as_given = true;
  }
  if (family == &families::kNeural) {
    // The network learns the training and the test rows and fits three
    // quarters of them.
    const long fitted = std::max<long>(1, static_cast<long>(rows.XTrain.size() + rows.XTest.size()) * 3 / 4);
    // 400 rows in all give 300 fitted rows and 200000 / 300 = 666 epochs; 4000 rows give 3000
    // fitted and 66, raised to 100.
    args.epochs = static_cast<int>(std::max<long>(kNetworkMinEpochs, kNetworkPasses / fitted));
    args.network_full_width = kNetworkFullWidth;
    args.network_min_epochs = kNetworkMinEpochs;
    const long work = std::min<long>(args.epochs, neuraltarn::kEpochs) * fitted *
                      static_cast<long>(std::max<size_t>(1, InputsOf(rows)));
    // A work of 600000 allows 16 candidates, one of 3000000 only 3, which the minimum raises to 4.
    const long cheap = std::max<long>(kNetworkCandidates, kNetworkWork / std::max<long>(1, work));
    args.modelruns = static_cast<int>(std::min<long>(args.modelruns, cheap));
  }
  if (family == &families::kRidge) {
    // Rows from ExtendedRows number at most 100000, so the quotient is then 10 or more and the
    // floor of 5 acts only on larger sets. The inner maximum keeps an empty training set from
    // dividing by zero.
    const long allowed = std::max<long>(
        kSearchCandidates, kRidgeRowCandidates / static_cast<long>(std::max<size_t>(1, rows.XTrain.size())));
    args.modelruns = static_cast<int>(std::min<long>(args.modelruns, allowed));
  }
  if (family == &families::kTreesRegression || family == &families::kTreesTwoClass) {
    // 300000 training rows allow 3 configurations; 2000000 give 0, raised to 1 so that the trees
    // still compete.
    const long allowed =
        std::max<long>(1, kTreeRowCandidates / static_cast<long>(std::max<size_t>(1, rows.XTrain.size())));
    args.modelruns = static_cast<int>(std::min<long>(args.modelruns, allowed));
  }
  return args;
}

base::Dataset SampleRows(const base::Dataset& data, size_t rows) {
  const size_t train = data.XTrain.size(), test = data.XTest.size();
  // Both parts must fit for the data to be returned whole; if just one is too long, EvenlySpaced
  // keeps all rows of the other.
  if ((train <= rows && test <= rows) || rows == 0) return data;
  const std::vector<size_t> fit = EvenlySpaced(train, rows), judge = EvenlySpaced(test, rows);
  base::Dataset sample;
  sample.error = data.error;
  sample.labels = data.labels;
  sample.XTrain = PickedRows(data.XTrain, fit);
  sample.YTrain = Picked(data.YTrain, fit);
  sample.xcols = PickedColumns(data.xcols, fit);
  sample.XTest = PickedRows(data.XTest, judge);
  sample.YTest = Picked(data.YTest, judge);
  sample.xtestcols = PickedColumns(data.xtestcols, judge);
  // y is rebuilt as training targets followed by test targets, since the sampled parts have new
  // lengths.
  sample.y = sample.YTrain;
  sample.y.insert(sample.y.end(), sample.YTest.begin(), sample.YTest.end());
  // The dates form one list, training rows first, so a test index is shifted by the full training
  // count, not the sampled one. A list of any other length cannot be matched to rows and is left
  // empty in the sample.
  if (data.thedates.size() == train + test) {
    sample.thedates = PickedLabels(data.thedates, fit, 0);
    for (const size_t i : judge) sample.thedates.push_back(data.thedates[train + i]);
  }
  return sample;
}

}  // namespace train
