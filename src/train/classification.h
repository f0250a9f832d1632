// Classification training: the logistic family and the neural network compete
// on one split of a CSV file whose dependent column holds the labels 0 and 1;
// the more accurate model wins and its record and test predictions are stored
// (and the model deployed when asked).
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "train/regression.h"

namespace train {

// The request's values as for regression; the log sink is not used
// (classification sends nothing to the stream log).
TrainingOutcome Runall(const TrainingRequest& request);

// Runall for the endpoints: on failure prints the ERROR line and returns the
// error with empty texts.
TrainingOutcome dotraininglogistic(const TrainingRequest& request);

// Which family wins: the logistic model only when strictly more accurate,
// ties go to the network.
enum class ClassifierWinner { Logistic, Neural };
ClassifierWinner ChooseClassifier(double logistic_accuracy, double neural_accuracy);

// The rejection text when accuracy lies below threshold (both fractions):
// "Prediction Accuracy below threshold skipping model: Prediction Accuracy of
// Model=0.75, Threshold Accuracy=0.75"; nullopt when the model passes.
std::optional<std::string> BelowThreshold(double accuracy, double threshold);

}  // namespace train
