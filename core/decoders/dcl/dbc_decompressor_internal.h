// Private to the dcl decoder and its tests: the explode loop itself, with a
// switch that turns the table-driven fast path off so the two paths can be
// compared on the same input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/domain/error.h"

namespace vantora::dcl_internal {

enum class DecodePath { kFast, kBitByBit };

Result<std::vector<std::uint8_t>> decompress_with(const DclTables& tables, std::span<const std::uint8_t> input,
                                                  DecodePath path);

}  // namespace vantora::dcl_internal
