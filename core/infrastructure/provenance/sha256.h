// SHA-256 digests written as 64 lower-case hexadecimal digits: the form in which the
// pipeline records payload digests and the snapshot catalogue records data files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

// Hex digest of `bytes`.
Result<std::string> sha256_hex(std::span<const std::uint8_t> bytes);
Result<std::string> sha256_hex(std::string_view text);

// Incremental digest for data that arrives in pieces (a file being written).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  // False once any step has failed; `finish_hex` then reports the failure.
  bool update(const void* data, std::size_t size);
  // The digest of everything passed to `update`. The object is spent afterwards.
  Result<std::string> finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace vantora
