// The preparation a model trained on raw rows keeps beside its file
// (preparation/preparation_file.h): the prediction endpoints turn the raw
// row they are given into the model's inputs with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "preparation/preparation.h"

namespace predict {

// The preparation beside the model a prediction reads (in the deploy
// subfolder when usedeploy is non-zero); nullopt for a model that takes rows
// of numbers. An error naming the file when it exists but cannot be read.
core::Result<std::optional<preparation::Preparation>> ReadModelPreparation(const std::string& models_folder,
                                                                          const std::string& model_name,
                                                                          int usedeploy,
                                                                          const std::string& passphrase);

// The model inputs of inputdata (raw values separated by ","): an error
// "inputdata value 2 \"abc\" (input size) is neither a number nor a missing
// value" for a value the preparation cannot read.
core::Result<std::vector<double>> ReadPreparedRow(std::string_view inputdata,
                                                  const preparation::Preparation& preparation);

}  // namespace predict
