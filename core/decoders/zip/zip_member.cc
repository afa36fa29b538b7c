/*
 * Returns the bytes of one member of a ZIP archive held in memory. end_record finds the
 * end-of-central-directory record, and the loop walks central entries until a name ends with the
 * extension. That member's local header then gives where its data starts. Stored data is copied
 * and deflated data is inflated with Arrow's raw-deflate codec, and both are checked against the
 * central CRC-32. Each offset read from the archive is checked against the archive size or the end
 * record before u16 or u32 read it.
 */
#include "core/decoders/zip/zip_member.h"

#include <arrow/util/compression.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/decoders/dcl/crc32.h"
#include "core/domain/ascii_case.h"

namespace vantora {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// These are the fixed sizes of each record before its variable-length fields.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kEncryptedFlag = 1;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
// Deflate expands at most 1032 to 1 (a run of one byte, 258 per two-bit code); a member
// declaring more than that of its data is refused before its buffer is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// The slack lets tiny members pass the ratio bound; for example, 0 compressed bytes may still
// declare up to 1024.
constexpr std::uint64_t kDeflateSlack = 1024;

CoreError invalid(std::string why) { return CoreError::decompression("Arquivo ZIP inválido: " + why); }

// Little-endian readings inside bounds the caller has checked.
std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Example: bytes 50 4B read as 0x4B50.
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

// The offset of the end-of-central-directory record: the last signature from which a
// record and its declared comment reach exactly the end of the archive.
std::optional<std::size_t> end_record(std::span<const std::uint8_t> archive) {
  if (archive.size() < kEndSize) return std::nullopt;
  // The record cannot start more than 22 + 65535 bytes before the end; for a 100-byte archive,
  // lowest is 0.
  const std::size_t lowest = archive.size() - std::min(archive.size(), kEndSize + kMaxComment);
  // Scans downward from size - 22, so the last valid signature wins. The post-decrement test
  // includes `lowest` itself; for a 22-byte archive, only offset 0 is tried.
  for (std::size_t at = archive.size() - kEndSize + 1; at-- > lowest;) {
    // The comment length at offset 20 must carry the record exactly to the archive's end. A
    // signature pattern lying inside data or a comment usually fails this check.
    if (u32(archive, at) == kEndSignature && at + kEndSize + u16(archive, at + 20) == archive.size()) return at;
  }
  return std::nullopt;
}

struct Member {
  std::uint16_t flags;
  std::uint16_t method;
  std::uint32_t crc;
  std::uint32_t compressed;
  std::uint32_t size;
  std::uint32_t local_offset;
};

Result<std::vector<std::uint8_t>> inflate_member(std::span<const std::uint8_t> data, std::uint32_t size) {
  arrow::util::GZipCodecOptions options;
  options.gzip_format = arrow::util::GZipFormat::DEFLATE;
  auto codec = arrow::util::Codec::Create(arrow::Compression::GZIP, options);
  if (!codec.ok()) return invalid("descompressor deflate indisponível (" + codec.status().ToString() + ")");
  // The output is sized to the declared size, which was already bounded by max_bytes and the ratio
  // check.
  std::vector<std::uint8_t> out(size);
  auto written = (*codec)->Decompress(static_cast<std::int64_t>(data.size()), data.data(),
                                      static_cast<std::int64_t>(out.size()), out.data());
  // The inflated length must match the declared size exactly; any other count is refused.
  if (!written.ok() || *written != static_cast<std::int64_t>(size)) {
    return invalid("dados deflate corrompidos ou de tamanho diferente do declarado");
  }
  return out;
}

}  // namespace

bool looks_like_zip(std::span<const std::uint8_t> bytes) noexcept {
  // Only the opening local header is checked, so data placed before the first member is not
  // recognized.
  return bytes.size() >= 4 && u32(bytes, 0) == kLocalSignature;
}

Result<std::vector<std::uint8_t>> extract_zip_member(std::span<const std::uint8_t> archive,
                                                     std::string_view extension, std::uint64_t max_bytes) {
  const std::optional<std::size_t> end = end_record(archive);
  if (!end) return invalid("registro final do diretório central ausente");
  // Offsets 10, 12 and 16 of the end record hold the total entry count, the directory size and the
  // directory offset.
  const std::uint16_t entries = u16(archive, *end + 10);
  const std::uint32_t directory_size = u32(archive, *end + 12);
  const std::uint32_t directory_offset = u32(archive, *end + 16);
  // All-ones values in these fields mark a ZIP64 archive.
  if (directory_offset == kZip64Marker || entries == 0xFFFF) return invalid("formato ZIP64 não suportado");
  // The sum is taken in 64 bits, so offset plus size cannot wrap.
  if (std::uint64_t{directory_offset} + directory_size > *end) return invalid("diretório central fora do arquivo");

  std::size_t at = directory_offset;
  std::optional<Member> found;
  // The walk stops at the first match, so entries after it are not read.
  for (std::uint16_t i = 0; i < entries && !found; ++i) {
    if (at + kCentralSize > *end || u32(archive, at) != kCentralSignature) {
      return invalid("entrada do diretório central corrompida");
    }
    const std::size_t name_length = u16(archive, at + 28);
    // Offsets 28, 30 and 32 hold the lengths of the entry's name, extra field and comment.
    const std::size_t skipped = name_length + u16(archive, at + 30) + u16(archive, at + 32);
    if (at + kCentralSize + skipped > *end) return invalid("entrada do diretório central corrompida");
    const std::string_view name(reinterpret_cast<const char*>(archive.data() + at + kCentralSize), name_length);
    if (ends_with_ignoring_ascii_case(name, extension)) {
      // Central entry offsets used: flags 8, method 10, CRC 16, compressed size 20, uncompressed
      // size 24, local header offset 42.
      found = Member{u16(archive, at + 8),  u16(archive, at + 10), u32(archive, at + 16),
                     u32(archive, at + 20), u32(archive, at + 24), u32(archive, at + 42)};
    }
    at += kCentralSize + skipped;
  }
  if (!found) return invalid("nenhum membro com extensão '" + std::string(extension) + "'");
  if (found->flags & kEncryptedFlag) return invalid("membro criptografado");
  if (found->compressed == kZip64Marker || found->size == kZip64Marker || found->local_offset == kZip64Marker) {
    return invalid("formato ZIP64 não suportado");
  }
  // Checked before any buffer is allocated.
  if (found->size > max_bytes) {
    return invalid("membro de " + std::to_string(found->size) + " bytes excede o limite de " +
                   std::to_string(max_bytes));
  }

  const std::size_t local = found->local_offset;
  if (local + kLocalSize > archive.size() || u32(archive, local) != kLocalSignature) {
    return invalid("cabeçalho local corrompido");
  }
  // The local header carries its own name and extra lengths, at offsets 26 and 28. These can
  // differ from the central ones, so the data offset uses the local lengths.
  const std::size_t data_at = local + kLocalSize + u16(archive, local + 26) + u16(archive, local + 28);
  // Computed in 64 bits, so the end of the data cannot wrap.
  if (data_at + std::uint64_t{found->compressed} > archive.size()) return invalid("membro truncado");
  const std::span<const std::uint8_t> data = archive.subspan(data_at, found->compressed);

  std::vector<std::uint8_t> content;
  if (found->method == kStored) {
    if (found->compressed != found->size) return invalid("membro armazenado com tamanhos divergentes");
    content.assign(data.begin(), data.end());
  } else if (found->method == kDeflated) {
    // Example: 10 compressed bytes may declare at most 10*1032 + 1024 = 11344 bytes.
    if (found->size > std::uint64_t{found->compressed} * kMaxDeflateRatio + kDeflateSlack) {
      return invalid("tamanho declarado de " + std::to_string(found->size) + " bytes impossível para " +
                     std::to_string(found->compressed) + " bytes comprimidos");
    }
    VANTORA_ASSIGN_OR_RETURN(content, inflate_member(data, found->size));
  } else {
    return invalid("método de compressão " + std::to_string(found->method) + " não suportado");
  }
  // For both methods, the CRC-32 of the decoded bytes is compared with the central directory's
  // value.
  if (crc32_of(content) != found->crc) return invalid("CRC-32 do membro não confere");
  return content;
}

}  // namespace vantora
