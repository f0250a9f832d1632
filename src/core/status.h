// Error values: every operation returns a Status or a Result<T> next to its
// results; nothing throws across a module boundary.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace core {

// What kind of failure a Status holds, for callers that act on the kind; the
// message stays the text that is printed or answered.
enum class StatusCode {
  kOk,
  kUnknown,          // a failure of no particular kind (Error, Status::Error)
  kInvalidArgument,  // the caller's input cannot be used
  kNotFound,         // what was asked for does not exist
  kDataLoss,         // stored data is damaged or cannot be authenticated
  kUnavailable,      // a peer or resource cannot be reached now; trying later may work
  kInternal,         // a fault of the system itself
  kResourceExhausted,  // a limit on what the process may hold at once is reached
};

// A Status is either ok or carries a code and the error text that callers
// print or answer.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(StatusCode::kUnknown, std::move(message)); }
  static Status Error(StatusCode code, std::string message) { return Status(code, std::move(message)); }

  bool ok() const { return code_ == StatusCode::kOk; }
  explicit operator bool() const { return ok(); }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

  // Prefixes the message with context ("reading x: <message>"), keeping the
  // code; ok stays ok.
  Status WithContext(const std::string& context) const {
    return ok() ? *this : Status(code_, context + ": " + message_);
  }
  void IgnoreError() const {}

 private:
  // A failure always has a code other than kOk.
  Status(StatusCode code, std::string message)
      : message_(std::move(message)), code_(code == StatusCode::kOk ? StatusCode::kUnknown : code) {}
  std::string message_;
  StatusCode code_ = StatusCode::kOk;
};

inline Status Error(std::string message) { return Status::Error(std::move(message)); }
inline Status InvalidArgumentError(std::string message) {
  return Status::Error(StatusCode::kInvalidArgument, std::move(message));
}
inline Status NotFoundError(std::string message) { return Status::Error(StatusCode::kNotFound, std::move(message)); }
inline Status DataLossError(std::string message) { return Status::Error(StatusCode::kDataLoss, std::move(message)); }
inline Status UnavailableError(std::string message) {
  return Status::Error(StatusCode::kUnavailable, std::move(message));
}
inline Status InternalError(std::string message) { return Status::Error(StatusCode::kInternal, std::move(message)); }
inline Status ResourceExhaustedError(std::string message) {
  return Status::Error(StatusCode::kResourceExhausted, std::move(message));
}

// "InvalidArgument", "DataLoss", ...: the code's name for tests and logs.
const char* StatusCodeName(StatusCode code);

// A value or an error. value() on an error is a programming fault.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status status) : status_(std::move(status)) {}

  bool ok() const { return status_.ok() && value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Status& status() const { return status_; }
  const std::string& message() const { return status_.message(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

  T value_or(T fallback) const { return ok() ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace core

#define TARN_CONCAT_INNER(a, b) a##b
#define TARN_CONCAT(a, b) TARN_CONCAT_INNER(a, b)

// RETURN_IF_ERROR(expr): returns the Status of expr when it failed.
#define RETURN_IF_ERROR(expr)                         \
  do {                                                \
    ::core::Status tarn_status_ = (expr);             \
    if (!tarn_status_.ok()) return tarn_status_;      \
  } while (0)

// ASSIGN_OR_RETURN(lhs, expr): binds the value of a Result or returns its Status.
#define ASSIGN_OR_RETURN(lhs, expr) \
  ASSIGN_OR_RETURN_IMPL(TARN_CONCAT(tarn_result_, __LINE__), lhs, expr)
#define ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                          \
  if (!tmp.ok()) return tmp.status();         \
  lhs = std::move(tmp).value()
