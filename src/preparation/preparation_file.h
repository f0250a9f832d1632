// The file of a model's preparation: "<model name>_.prep" beside the model
// file, sealed with the model passphrase (modelfiles/sealed.h) since its
// levels are cell texts of the training file. Its plain text is one JSON
// object:
//
//   {"Preparation": 1,
//    "Columns": [{"Name": "size", "Kind": "numeric", "Fill": 2.5},
//                {"Name": "colour", "Kind": "categorical", "Levels": ["red", "blue"]}]}
//
// one member of "Columns" per raw input column, in the order of the record's
// Fieldnames after the label column; "Fill" is written in the shortest form
// that reads back as the same double. A model without this file takes rows
// of numbers as they are.
#pragma once

#include <optional>
#include <string>

#include "core/status.h"
#include "preparation/preparation.h"

namespace preparation {

inline constexpr int kPreparationVersion = 1;

// modelfiles::ModelPath(folder, model_name, usedeploy) + modelfiles::kPreparationSuffix.
std::string PreparationPath(const std::string& folder, const std::string& model_name, int usedeploy);

// The plain text of the file, and its reading back; a text that is not such
// an object (another version, a member missing or of another type) is a
// DataLoss error saying which. A categorical column's levels may be empty
// (its training cells were all missing).
std::string PreparationText(const Preparation& preparation);
core::Result<Preparation> ParsePreparation(const std::string& text);

// Seals preparation into path, replacing any earlier file atomically.
core::Status WritePreparation(const std::string& path, const Preparation& preparation, const std::string& passphrase);

// The preparation at path; nullopt when no such file exists. A file that
// cannot be opened (another passphrase, damaged) or parsed is an error naming
// the file.
core::Result<std::optional<Preparation>> ReadPreparation(const std::string& path, const std::string& passphrase);

// Removes the file at path, if any: the model beside it takes numbers as they are.
core::Status RemovePreparation(const std::string& path);

}  // namespace preparation
