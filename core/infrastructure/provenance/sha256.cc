/*
 * Computes SHA-256 digests through OpenSSL's EVP interface. Sha256_hex does it in one call over a
 * whole buffer. Sha256 does it in steps, with a hidden Context that holds the OpenSSL state and a
 * flag set false at the first failure. Both paths end in to_hex, so every digest comes out as
 * lower-case hexadecimal.
 */
#include "core/infrastructure/provenance/sha256.h"

#include <openssl/evp.h>

#include <array>

namespace vantora {

namespace {

constexpr std::string_view kDigestFailure = "falha ao calcular SHA-256";

// Each byte becomes two digits, high nibble first: 0xA5 gives "a5", so a 32-byte SHA-256 digest
// gives 64 characters.
std::string to_hex(const unsigned char* digest, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(static_cast<std::size_t>(size) * 2, '0');
  for (unsigned int i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  bool ok = false;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  // A failed allocation or initialisation is not reported here; it leaves ok false, so update
  // returns false and finish_hex returns the error.
  context_->ok = context_->ctx != nullptr && EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

bool Sha256::update(const void* data, std::size_t size) {
  if (!context_ || !context_->ok) return false;
  if (size > 0 && EVP_DigestUpdate(context_->ctx, data, size) != 1) context_->ok = false;
  return context_->ok;
}

Result<std::string> Sha256::finish_hex() {
  if (!context_ || !context_->ok) return CoreError::validation(std::string(kDigestFailure));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  const bool finished = EVP_DigestFinal_ex(context_->ctx, digest.data(), &size) == 1;
  // Dropping the context frees the OpenSSL state whether or not finalising worked; later update or
  // finish_hex calls see a null context and fail.
  context_.reset();
  if (!finished) return CoreError::validation(std::string(kDigestFailure));
  return to_hex(digest.data(), size);
}

Result<std::string> sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    return CoreError::validation(std::string(kDigestFailure));
  }
  return to_hex(digest.data(), size);
}

Result<std::string> sha256_hex(std::string_view text) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace vantora
