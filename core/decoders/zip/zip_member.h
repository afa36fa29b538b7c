// One file out of a ZIP archive held in memory: DATASUS publishes some tables (the
// resident population among them) as .zip files holding the DBF beside other formats.
//
// Format notes (PKWARE APPNOTE): the archive ends with the end-of-central-directory record
// (signature 50 4B 05 06, at most 65 535 bytes of comment after it), which gives the count,
// size and offset of the central directory; each central entry (50 4B 01 02) gives a
// member's method, CRC-32, sizes, name and the offset of its local header (50 4B 03 04),
// whose own name and extra field precede the data. Methods read: 0 (stored) and 8
// (deflate). ZIP64 archives and encrypted members are refused.
//
// Errors (kind Decompression, "Arquivo ZIP inválido: {why}"): no end record, a directory or
// a header out of bounds or without its signature, no member whose name ends in the
// extension asked for, an encrypted member, another method, a member larger than
// `max_bytes` or declaring more than deflate can expand its data to, deflated data that
// does not inflate to the declared size, a CRC-32 mismatch.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/domain/error.h"

namespace vantora {

// Whether `bytes` open like a ZIP archive (a local header, "PK\3\4").
bool looks_like_zip(std::span<const std::uint8_t> bytes) noexcept;

// The content of the first member whose name ends in `extension` (compared without
// regard to ASCII case, e.g. ".dbf").
Result<std::vector<std::uint8_t>> extract_zip_member(std::span<const std::uint8_t> archive,
                                                     std::string_view extension,
                                                     std::uint64_t max_bytes = std::uint64_t{1} << 31);

}  // namespace vantora
