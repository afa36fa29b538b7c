/*
 * Builds the decoding table for one canonical Huffman code from its compact list. Each byte is
 * expanded into one code length per symbol, and the counts are checked against the Kraft
 * inequality. The symbols are then sorted by length, and by value within one length. Finally a
 * direct lookup over the next max_length stream bits is filled. Entries the lookup leaves at 0
 * must be decoded bit by bit from count and symbols.
 */
#include "core/decoders/dcl/huffman_table.h"

namespace vantora {

std::string invalid_code_length_message(int length) {
  return "Comprimento de código Huffman inválido: " + std::to_string(length) +
         " (máximo permitido: " + std::to_string(kMaxCodeLength) + ")";
}

namespace {

// Stream bits of a code: its bits inverted and reversed, so that the first bit
// taken from the stream lands in bit 0.
unsigned stream_pattern(unsigned code, int length) {
  // Example: code 0b011 of length 3 is read bit 2 first. Its bits 0, 1, 1 are inverted to 1, 0, 0
  // and placed in bits 0, 1, 2, which gives pattern 1.
  unsigned pattern = 0;
  for (int i = 0; i < length; ++i) {
    unsigned code_bit = (code >> (length - 1 - i)) & 1u;
    pattern |= (code_bit ^ 1u) << i;
  }
  return pattern;
}

void fill_lookup(HuffmanTable& table) {
  // All 2^max_length entries start at 0, so any pattern that no code claims is left to the
  // bit-by-bit decoder.
  table.lookup.assign(std::size_t{1} << table.max_length, 0);
  unsigned first = 0;
  std::size_t index = 0;
  for (int length = 1; length <= table.max_length; ++length) {
    unsigned cnt = table.count[length];
    for (unsigned j = 0; j < cnt; ++j) {
      std::uint16_t symbol = table.symbols[index + j];
      // A symbol above 4095 does not fit in the 12 symbol bits of an entry.
      if (symbol > kLookupSymbolMask) {
        continue;  // left to the bit-by-bit decoder
      }
      auto entry = static_cast<std::uint16_t>(symbol | (length << kLookupSymbolBits));
      unsigned pattern = stream_pattern(first + j, length);
      // Bits above `length` belong to the following code, so every index whose low `length` bits
      // equal the pattern gets this entry. Example: with max_length 3, length 1 and pattern 1,
      // indices 1, 3, 5 and 7 are filled.
      for (std::size_t rest = pattern; rest < table.lookup.size(); rest += std::size_t{1} << length) {
        table.lookup[rest] = entry;
      }
    }
    index += cnt;
    // This is the canonical rule. With one code of length 1 (code 0), the first code of length 2
    // is 2*(0+1) = 2, so those codes are 10 and 11.
    first = 2 * (first + cnt);
  }
}

}  // namespace

Result<HuffmanTable> build_huffman_table(std::span<const std::uint8_t> compact) {
  std::vector<std::uint8_t> lengths;
  // One byte covers at most 16 symbols, since its high nibble plus one is at most 16.
  lengths.reserve(compact.size() * 16);
  for (std::uint8_t byte : compact) {
    int length = byte & 0x0F;
    if (length > kMaxCodeLength) {
      return CoreError::decompression(invalid_code_length_message(length));
    }
    // Example: byte 0x23 gives three consecutive symbols of length 3.
    lengths.insert(lengths.end(), (byte >> 4) + 1, static_cast<std::uint8_t>(length));
  }

  HuffmanTable table;
  table.symbol_count = lengths.size();
  for (std::uint8_t length : lengths) {
    ++table.count[length];
  }
  // A list made only of zero lengths has no code at all.
  if (table.count[0] == lengths.size()) {
    return CoreError::decompression(kNoCodeMessage);
  }

  // Kraft: each length doubles the codes still free, and its symbols use some.
  long left = 1;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    // Example: counts of 1 at length 1 and 2 at length 2 leave 1, then 0, which is a complete
    // code. Three codes of length 1 would leave -1. A positive remainder at the end is accepted.
    left = 2 * left - table.count[length];
    if (left < 0) {
      return CoreError::decompression(kOversubscribedMessage);
    }
    if (table.count[length] != 0) {
      table.max_length = length;
    }
  }

  // offset[len] is where the symbols of that length start in `symbols`. The extra slot,
  // offset[14], holds the total number of codes.
  std::array<std::size_t, kMaxCodeLength + 2> offset{};
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    offset[length + 1] = offset[length] + table.count[length];
  }
  table.symbols.resize(offset[kMaxCodeLength + 1]);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) {
      // Symbols are scanned in rising order and each slot is filled with a post-increment, so
      // symbols of one length stay sorted by value.
      table.symbols[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
  }

  fill_lookup(table);
  return table;
}

}  // namespace vantora
