// Private to the dcl decoder and its tests: the explode loop itself, with a
// switch that turns the table-driven fast path off so the two paths can be
// compared on the same input, and the pieces the streaming explode shares with
// the whole one (container layout, messages, the resumable token loop).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/decoders/dcl/crc32.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/domain/error.h"

namespace vantora::dcl_internal {

enum class DecodePath { kFast, kBitByBit };

Result<std::vector<std::uint8_t>> decompress_with(const DclTables& tables, std::span<const std::uint8_t> input,
                                                  DecodePath path);

// Container layout.
inline constexpr std::size_t kMinimumInput = 14;
inline constexpr std::size_t kMinimumHeader = 32;
inline constexpr std::size_t kChecksumSize = 4;
inline constexpr std::uint8_t kHeaderTerminator = 0x0D;
// Matches never reach further back than this, whatever k is.
inline constexpr std::size_t kExplodeHistory = 4096;

// The failures, worded as dbc_decompressor.h lists them.
CoreError truncated_file(std::size_t size);
CoreError bad_header_size(std::size_t header);
CoreError header_past_end(std::size_t header, std::size_t size);
CoreError empty_stream();
CoreError bad_literal_mode(unsigned mode);
CoreError bad_dictionary(unsigned k);
CoreError records_beyond_any_stream(std::uint64_t records, std::uint64_t record_length, std::size_t stream);
CoreError records_beyond_stream(std::uint64_t records, std::uint64_t record_length, std::size_t decoded);
CoreError checksum_mismatch(std::uint32_t stored, std::uint32_t computed);

// What a resumable explode keeps between pieces of input: the stream's two
// header bytes, the bits taken from input already consumed but not yet used,
// and whether the end-of-stream code has been read.
struct ExplodeCursor {
  unsigned literal_mode = 0;
  unsigned dictionary_bits = 0;
  std::uint64_t bits = 0;
  unsigned held = 0;
  bool finished = false;
};

// Decodes tokens from `input` into `window` from `*used` on, growing it as
// needed and feeding every decoded byte to `checksum`; `*used` ends past the last
// decoded byte. Unless `last`, it stops where fewer than 8 bytes are left and the
// next token might need them, and returns how many bytes it consumed; the caller
// hands the rest back, followed by more input. With `last`, the input ends here:
// running out before the end-of-stream code fails as the whole explode does.
// The window must hold, before `*used`, the decoded bytes since the start or at
// least the last kExplodeHistory of them (a match reads no further back).
Result<std::size_t> explode_some(const DclTables& tables, ExplodeCursor& cursor, std::span<const std::uint8_t> input,
                                 bool last, std::vector<std::uint8_t>& window, std::size_t* used, Crc32& checksum);

const DclTables& format_tables();

}  // namespace vantora::dcl_internal
