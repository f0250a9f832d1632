// Optimising a model trained on raw rows (predict/model_preparation.h): the
// search runs over its numeric inputs only. Their bounds come from the
// training file with a missing cell taken as the column's fill value, and
// every candidate holds each categorical input at its most frequent training
// level (the first of the preparation's levels) before the preparation turns
// it into the model's inputs.
#pragma once

#include "core/status.h"
#include "optimize/scorer.h"
#include "optimize/training_stats.h"
#include "preparation/preparation.h"

namespace tarnoptimize {

// The rows of Readcsv (header first) without the categorical columns, a
// missing numeric cell replaced by the column's fill value. An error when the
// header is not the preparation's inputs (the file changed since training).
core::Result<TextRows> NumericInputRows(const TextRows& rows, const preparation::Preparation& preparation);

// factory's predictors, taking candidates of the numeric inputs only.
PredictorFactory PreparedFactory(PredictorFactory factory, preparation::Preparation preparation);

}  // namespace tarnoptimize
