// Canonical Huffman codes of the PKWARE DCL implode format.
//
// Format notes: a code is given by the code length of every symbol, held in the
// format's compact form: each byte carries a code length in its low nibble and,
// in its high nibble, how many consecutive symbols share it, minus one. Symbols
// are numbered from 0 in the order the bytes cover them. Codes are canonical:
// shorter codes come first and, within one length, codes rise with the symbol.
// In the stream every code bit is stored inverted, most significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/domain/error.h"

namespace vantora {

inline constexpr int kMaxCodeLength = 13;

// Fast lookup: an entry per pattern of the next `kLookupBits` stream bits, first
// bit taken in bit 0. An entry holds the symbol in its low 12 bits and the code
// length in its high 4; 0 means "decode bit by bit" (no code, or a symbol too
// large for an entry).
inline constexpr int kLookupBits = kMaxCodeLength;
inline constexpr int kLookupSymbolBits = 12;
inline constexpr std::uint16_t kLookupSymbolMask = (1u << kLookupSymbolBits) - 1;

struct HuffmanTable {
  // Number of symbols of each code length; count[0] counts symbols without a code.
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  // Symbols with a code, by code length and, within one length, by value.
  std::vector<std::uint16_t> symbols;
  // Number of symbols the compact list covers, with or without a code.
  std::size_t symbol_count = 0;
  // Longest code length present; the fast lookup is indexed by this many bits.
  int max_length = 0;
  std::vector<std::uint16_t> lookup;
};

std::string invalid_code_length_message(int length);
inline constexpr const char* kNoCodeMessage = "Árvore de Huffman inválida: nenhum código presente";
inline constexpr const char* kOversubscribedMessage =
    "Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)";

// Builds a table from a compact code-length list. Fails with a decompression
// error on a length above 13, on a list without any code and on an
// over-subscribed code; an incomplete code is accepted.
Result<HuffmanTable> build_huffman_table(std::span<const std::uint8_t> compact);

}  // namespace vantora
