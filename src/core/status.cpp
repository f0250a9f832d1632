/*
 * Maps each status code to a fixed name; the results are string literals, so callers need not free
 * them.
 */
#include "core/status.h"

namespace core {

const char* StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "Ok";
    case StatusCode::kUnknown: return "Unknown";
    case StatusCode::kInvalidArgument: return "InvalidArgument";
    case StatusCode::kNotFound: return "NotFound";
    case StatusCode::kDataLoss: return "DataLoss";
    case StatusCode::kUnavailable: return "Unavailable";
    case StatusCode::kInternal: return "Internal";
    case StatusCode::kResourceExhausted: return "ResourceExhausted";
  }
  // Reached by a value outside the enumerators, such as a cast integer.
  return "Unknown";
}

}  // namespace core
