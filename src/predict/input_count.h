// Whether a prediction request carries as many input values as the stored
// model takes. Every family reads its row differently when the counts differ
// (some ignore extra values, some read missing ones as 0, some fail on a
// variable index), so the count is settled once, before any family is asked.
#pragma once

#include <string>

#include "core/status.h"

namespace predict {

// The model's inputs are its record's Fieldnames ("Date,a,b": the label
// column's name, then one name per input). An error naming both counts when
// inputdata (values separated by ",") holds a different number of values.
// A record without Fieldnames checks nothing.
core::Status CheckInputCount(const std::string& inputdata, const std::string& fieldnames);

}  // namespace predict
