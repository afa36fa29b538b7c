// The engine's single error type and the value-or-error result every fallible
// operation below the Python surface returns. Nothing in core/ throws across its API.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantora {

// The ten kinds, in their fixed order; each fixes the display prefix.
enum class ErrorKind : std::uint8_t {
  kNotFound,
  kPortIo,
  kDecompression,
  kTabularDecoding,
  kTransportClient,
  kCacheStorage,
  kValidation,
  kSchemaIncompatibility,
  kAnalyticalTransform,
  kDegradedSource,
};

// Portuguese display prefix of a kind, including the trailing ": ".
std::string_view error_prefix(ErrorKind kind) noexcept;

// What a failure means for the caller where its kind alone does not say: a program tells
// "the file is not published" from "the server could not be reached" by it, while the
// text shown stays the kind's. Carried unchanged when an error is wrapped in another.
enum class ErrorCause : std::uint8_t {
  kUnspecified,
  // The server answered that the file does not exist (FTP 550, an HTTP 404, or a
  // directory listing without it).
  kNotPublished,
  // A local file the caller named does not exist (or a pattern matches no file).
  kLocalFileMissing,
  // The server answered, but what it sent cannot be read as the source's format: a
  // malformed or cut-off document, a compressed file that does not decompress.
  kCorruptPayload,
};

class CoreError {
 public:
  CoreError(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  static CoreError not_found(std::string detail) { return {ErrorKind::kNotFound, std::move(detail)}; }
  // An operating-system I/O failure: the system's own description is the detail.
  static CoreError port_io(std::error_code code) { return {ErrorKind::kPortIo, code.message()}; }
  static CoreError port_io_errno(int errno_value) {
    return port_io(std::error_code(errno_value, std::generic_category()));
  }
  static CoreError decompression(std::string detail) { return {ErrorKind::kDecompression, std::move(detail)}; }
  static CoreError tabular_decoding(std::string detail) {
    return {ErrorKind::kTabularDecoding, std::move(detail)};
  }
  static CoreError transport_client(std::string detail) {
    return {ErrorKind::kTransportClient, std::move(detail)};
  }
  static CoreError cache_storage(std::string detail) { return {ErrorKind::kCacheStorage, std::move(detail)}; }
  static CoreError validation(std::string detail) { return {ErrorKind::kValidation, std::move(detail)}; }
  static CoreError schema_incompatibility(std::string detail) {
    return {ErrorKind::kSchemaIncompatibility, std::move(detail)};
  }
  static CoreError analytical_transform(std::string detail) {
    return {ErrorKind::kAnalyticalTransform, std::move(detail)};
  }
  static CoreError degraded_source(std::string detail) {
    return {ErrorKind::kDegradedSource, std::move(detail)};
  }

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }
  ErrorCause cause() const noexcept { return cause_; }
  // The same error, marked with `cause`.
  CoreError with_cause(ErrorCause cause) && {
    cause_ = cause;
    return std::move(*this);
  }
  // Prefix followed by the detail: the text a user finally sees.
  std::string display() const;

  bool operator==(const CoreError&) const = default;

 private:
  ErrorKind kind_;
  std::string detail_;
  ErrorCause cause_ = ErrorCause::kUnspecified;
};

// A value or a CoreError. The success path holds the value; the error path the error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(implicit)
  Result(CoreError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(implicit)

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const CoreError& error() const& { return std::get<1>(state_); }
  CoreError&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, CoreError> state_;
};

// Success carries nothing; failure carries the error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(CoreError error) : error_(std::move(error)), failed_(true) {}  // NOLINT(implicit)

  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }
  const CoreError& error() const& { return error_; }
  CoreError&& error() && { return std::move(error_); }

 private:
  CoreError error_{ErrorKind::kNotFound, {}};
  bool failed_ = false;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace vantora

#define VANTORA_CONCAT_INNER(a, b) a##b
#define VANTORA_CONCAT(a, b) VANTORA_CONCAT_INNER(a, b)

// Returns the error of a failed Result/Status from the enclosing function.
#define VANTORA_RETURN_IF_ERROR(expr)                      \
  do {                                                     \
    auto&& vantora_status_ = (expr);                       \
    if (!vantora_status_.ok()) {                           \
      return std::move(vantora_status_).error();           \
    }                                                      \
  } while (false)

#define VANTORA_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                  \
  if (!tmp.ok()) {                                    \
    return std::move(tmp).error();                    \
  }                                                   \
  lhs = std::move(tmp).value()

// Binds the value of a successful Result to lhs, or returns its error.
#define VANTORA_ASSIGN_OR_RETURN(lhs, expr) \
  VANTORA_ASSIGN_OR_RETURN_IMPL(VANTORA_CONCAT(vantora_result_, __LINE__), lhs, expr)

// The same two, for coroutines (co_return instead of return).
#define VANTORA_CO_RETURN_IF_ERROR(expr)                   \
  do {                                                     \
    auto&& vantora_status_ = (expr);                       \
    if (!vantora_status_.ok()) {                           \
      co_return std::move(vantora_status_).error();        \
    }                                                      \
  } while (false)

#define VANTORA_CO_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                     \
  if (!tmp.ok()) {                                       \
    co_return std::move(tmp).error();                    \
  }                                                      \
  lhs = std::move(tmp).value()

#define VANTORA_CO_ASSIGN_OR_RETURN(lhs, expr) \
  VANTORA_CO_ASSIGN_OR_RETURN_IMPL(VANTORA_CONCAT(vantora_result_, __LINE__), lhs, expr)
