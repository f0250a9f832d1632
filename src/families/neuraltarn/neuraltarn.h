// Neural-network family (model-name suffix "_jsonnn").
//
// Training builds several networks with one hidden layer whose size and
// initial weight law are drawn at random (around the stored ones after the
// first training), trains each online for kEpochs epochs (or the fewer a
// training asks for), scores it on the test
// rows by the share it classifies right, and replaces the model and parameter files
// only when the best beats the accuracy stored in the parameter file.
// Networks hold per-call state: each call builds its own.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"
#include "data/dataset.h"
#include "data/family_result.h"
#include "families/familyio/family.h"
#include "modelfiles/names.h"
#include "nn/cortex/config.h"
#include "nn/cortex/neural.h"
#include "nn/training/examples.h"

namespace neuraltarn {

// The family's model names are the CSV base name and this suffix; prediction
// dispatch finds the family by it (families/registry).
inline constexpr char kModelSuffix[] = "_jsonnn";

using Rows = std::vector<std::vector<double>>;

inline constexpr int kCandidateValues = 450;  // values per tuning list
inline constexpr int kEpochs = 1000;          // training epochs per candidate
inline constexpr int kVerbosity = 50;         // a progress line every so many epochs

// One trained candidate.
struct Candidate {
  cortex::Neural model;
  double accuracy = 0;        // the share of the test rows it classifies right
  std::string inputsbuf;  // its tuning line, as in the parameter file
};

struct TrainingOutcome {
  std::vector<Candidate> candidates;  // best first; empty when training failed
  algoutils::FamilyResult result;
};

// The network mode and hidden activation of the family's mode number:
// 1 binary, 2 multi-class, 3 multi-label, 4 regression (each with sigmoid
// hidden layers); anything else the default mode with the default activation.
struct ModeChoice {
  cortex::Mode mode;
  cortex::ActivationType activation;
};
ModeChoice ModeFor(int mode);

// Trains modelruns candidates on xall/yall (three quarters of them, the rest
// showing progress), scores them on xtest/ytest (ClassifiedShare) and stores the best in
// models_folder (created when missing) when it wins. The number of inputs is
// the width of XTrain's first row. depvar, totruns and searchtuner are not used. Returns
// the candidates sorted best first, the model name and the accuracy of the
// model left on disk (the stored one when it stays). Empty or mismatched rows,
// modelruns below 1, an unreadable parameter file, a folder that cannot be
// created ("Error: Cannot create directory: Models or Deploy") and a model
// file that cannot be written ("Error: Cannot write algorithm - nn") are
// errors with accuracy -1. The model file is sealed and opened with passphrase.
TrainingOutcome TrainCandidates(base::RowsView xall, const std::vector<double>& yall, base::RowsView xtest,
                    const std::vector<double>& ytest, base::RowsView XTrain, const std::string& filename,
                    const std::string& depvar, int modelruns, int totruns, int mode, double searchtuner,
                    const std::string& models_folder, const std::string& passphrase,
                                 const familyio::Deadline& deadline = {}, int epochs = kEpochs,
                                 int full_width = 0, int min_epochs = 0);

// The epochs a candidate of hidden units trains: epochs, or, when full_width
// is above 0 and the network wider, epochs x full_width / hidden (rounded
// down), never fewer than min_epochs nor more than epochs.
int CandidateEpochs(int epochs, int hidden, int full_width, int min_epochs);

// The family's training verb, a binary classifier: Run on every row of the
// dataset (training rows, then test rows) as the rows to learn from, scored on
// the test rows.
core::Result<familyio::FamilyOutcome> Train(const base::Dataset& data, const familyio::FitArgs& args);

// A network's answer from this probability on is class 1.
inline constexpr double kClassOneFrom = 0.5;

// The share of the examples net classifies right: each first output, rounded
// to three decimals as a prediction answers it, is class 1 from kClassOneFrom
// on, against the labels ytest. Candidates and the stored network alike are
// scored so.
double ClassifiedShare(const cortex::training::Examples& test, cortex::Neural& net,
                       const std::vector<double>& ytest);

// Opens the stored network, from the process's file cache, for predictions of
// rows of input values. A row of two or more values is scaled to unit length
// first, as the rows the classifier was trained on. A number of values other
// than the network's inputs is an error. With model.echo the first row, its
// scaled values and the whole network are printed; later rows are quiet. A
// network that cannot be opened prints "PredictVanta neuraltarn - <error>".
core::Result<familyio::Predictor> Open(const familyio::ModelRef& model);

}  // namespace neuraltarn
