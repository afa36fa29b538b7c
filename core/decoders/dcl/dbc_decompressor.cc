#include "core/decoders/dcl/dbc_decompressor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/decoders/dcl/crc32.h"
#include "core/decoders/dcl/dbc_decompressor_internal.h"

namespace vantora {

namespace {

// Code-length lists of the PKWARE DCL implode format, in compact form.
constexpr std::uint8_t kLiteralLengths[] = {
    11, 124, 8,  7,  28, 7,  188, 13, 76,  4,   10,  8,   12,  10, 12, 10, 8,  23, 8,  9,
    7,  6,   7,  8,  7,  6,  55,  8,  23,  24,  12,  11,  7,   9,  11, 12, 6,  7,  22, 5,
    7,  24,  6,  11, 9,  6,  7,   22, 7,   11,  38,  7,   9,   8,  25, 11, 8,  11, 9,  12,
    8,  12,  5,  38, 5,  38, 5,   11, 7,   5,   6,   21,  6,   10, 53, 8,  7,  24, 10, 27,
    44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr std::uint8_t kLengthLengths[] = {2, 35, 36, 53, 38, 23};
constexpr std::uint8_t kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};

// Length symbols: base length and number of extra bits that follow the code.
constexpr std::array<std::uint16_t, 16> kLengthBase = {3,  2,  4,  5,  6,  7,   8,   9,
                                                       10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<std::uint8_t, 16> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A match of this length is the end-of-stream code (base 264, all 8 extra bits set).
constexpr unsigned kEndOfStream = 519;
constexpr unsigned kLongestMatch = kEndOfStream - 1;
// Matches never reach further back than the 4096-byte history, whatever k is.
constexpr std::size_t kHistorySize = 4096;


}  // namespace

// --- messages -------------------------------------------------------------------------------

// Shared with the streaming explode (dbc_stream.cc), which raises the same failures.
namespace dcl_internal {

CoreError truncated_file(std::size_t size) {
  return CoreError::decompression("Arquivo .dbc inválido ou truncado: possui apenas " + std::to_string(size) +
                                  " bytes (mínimo exigido: 14)");
}
CoreError bad_header_size(std::size_t header) {
  return CoreError::decompression("Tamanho do cabeçalho DBF inválido: " + std::to_string(header) +
                                  " bytes (mínimo esperado: 32 bytes)");
}
CoreError header_past_end(std::size_t header, std::size_t size) {
  return CoreError::decompression("Inconsistência de cabeçalho DBC: header_size (" + std::to_string(header) +
                                  ") + 4 excede o tamanho total (" + std::to_string(size) + ")");
}
CoreError empty_stream() {
  return CoreError::decompression("Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)");
}
CoreError bad_literal_mode(unsigned mode) {
  return CoreError::decompression("Flag de literais inválida no cabeçalho DCL: " + std::to_string(mode) +
                                  " (esperado 0 ou 1)");
}
CoreError bad_dictionary(unsigned k) {
  return CoreError::decompression("Tamanho de dicionário inválido no cabeçalho DCL: " + std::to_string(k) +
                                  " (esperado entre 4 e 6)");
}
CoreError premature_end() { return CoreError::decompression("Fim prematuro do fluxo binário"); }
CoreError premature_end_in_field(unsigned needed, std::size_t available) {
  return CoreError::decompression("Fim prematuro do fluxo binário: necessários " + std::to_string(needed) +
                                  " bits, disponíveis apenas " + std::to_string(available));
}
CoreError oversized_read(unsigned bits) {
  return CoreError::decompression("Leitura de bits excessiva solicitada: " + std::to_string(bits) +
                                  " bits (máximo suportado: 32)");
}
CoreError code_not_found() {
  return CoreError::decompression("Código Huffman não encontrado dentro da profundidade máxima permitida");
}
CoreError symbol_index_out_of_range() {
  return CoreError::decompression("Índice de símbolo Huffman decodificado fora dos limites");
}
CoreError length_symbol_out_of_range() { return CoreError::decompression("Símbolo de comprimento fora do limite"); }
CoreError distance_before_start(std::uint64_t distance, std::size_t p) {
  return CoreError::decompression("Distância de repetição (" + std::to_string(distance) +
                                  ") ultrapassa o início do histórico gravado (" + std::to_string(p) + ")");
}
std::string declared_records(std::uint64_t records, std::uint64_t record_length) {
  return "Cabeçalho DBC declara " + std::to_string(records) + " registros de " + std::to_string(record_length) +
         " bytes (" + std::to_string(records * record_length) + " bytes)";
}
CoreError records_beyond_any_stream(std::uint64_t records, std::uint64_t record_length, std::size_t stream) {
  return CoreError::decompression(declared_records(records, record_length) + ", mais do que um fluxo DCL de " +
                                  std::to_string(stream) + " bytes pode conter");
}
CoreError records_beyond_stream(std::uint64_t records, std::uint64_t record_length, std::size_t decoded) {
  return CoreError::decompression(declared_records(records, record_length) + ", mas o fluxo DCL contém apenas " +
                                  std::to_string(decoded) + " bytes");
}
CoreError checksum_mismatch(std::uint32_t stored, std::uint32_t computed) {
  char text[96];
  std::snprintf(text, sizeof text, "Conteúdo DBC corrompido: CRC-32 armazenado 0x%08X difere do calculado 0x%08X",
                static_cast<unsigned>(stored), static_cast<unsigned>(computed));
  return CoreError::decompression(text);
}

}  // namespace dcl_internal

namespace {

using namespace dcl_internal;

// --- bit stream -----------------------------------------------------------------------------

// Bits are taken from each byte least-significant first; `bits` holds `held`
// of them, the next one in bit 0, and nothing above them.
struct BitStream {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint64_t bits = 0;
  unsigned held = 0;

  std::size_t unread_bytes() const { return static_cast<std::size_t>(end - next); }
};

// One bit, loading one byte when none is held.
Result<unsigned> take_bit(BitStream& s) {
  if (s.held == 0) {
    if (s.next == s.end) {
      return premature_end();
    }
    s.bits = *s.next++;
    s.held = 8;
  }
  unsigned bit = s.bits & 1u;
  s.bits >>= 1;
  --s.held;
  return bit;
}

// A plain field of n bits, least-significant bit first.
Result<std::uint32_t> read_plain(BitStream& s, unsigned n) {
  if (n > 32) {
    return oversized_read(n);
  }
  std::size_t available = s.held + 8 * s.unread_bytes();
  if (available < n) {
    return premature_end_in_field(n, available);
  }
  while (s.held < n) {
    s.bits |= std::uint64_t{*s.next++} << s.held;
    s.held += 8;
  }
  auto value = static_cast<std::uint32_t>(s.bits & ((std::uint64_t{1} << n) - 1));
  s.bits >>= n;
  s.held -= n;
  return value;
}

// Canonical decoding one bit at a time. Codes are stored inverted, most
// significant bit first; at each length the codes in [first, first + count)
// are that length's, in symbol order.
Result<unsigned> decode_bit_by_bit(BitStream& s, const HuffmanTable& table) {
  unsigned code = 0;
  unsigned first = 0;
  std::size_t index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    VANTORA_ASSIGN_OR_RETURN(unsigned bit, take_bit(s));
    code = 2 * code + (1u - bit);
    unsigned cnt = table.count[length];
    if (code < first + cnt) {
      std::size_t position = index + (code - first);
      // The list holds only symbols with a code, never more than the symbol count.
      if (position >= table.symbols.size()) {
        return symbol_index_out_of_range();
      }
      return static_cast<unsigned>(table.symbols[position]);
    }
    index += cnt;
    first = 2 * (first + cnt);
  }
  return code_not_found();
}

// --- output ---------------------------------------------------------------------------------

// Room kept free past the write position: the longest match plus the overrun
// of the 16-byte block copies.
constexpr std::size_t kCopySlack = 16;
constexpr std::size_t kRoom = kLongestMatch + kCopySlack;

// Decoded bytes are fed to the checksum a chunk at a time, while they are still in cache.
constexpr std::size_t kChecksumChunk = 64 * 1024;

struct Output {
  std::vector<std::uint8_t>& image;
  std::size_t header;  // decoded bytes start here
  Crc32& checksum;     // fed the stored header, then every decoded byte in order
  std::uint8_t* out;
  // out may advance freely while out <= limit: a token's room is left before the
  // image end, and the bytes not yet checksummed stay within one chunk.
  std::uint8_t* limit = nullptr;
  std::size_t checksummed = header;  // image offset the checksum has reached

  std::size_t decoded() const { return static_cast<std::size_t>(out - (image.data() + header)); }

  void set_limit() {
    limit = image.data() + std::min(image.size() - kRoom, checksummed + kChecksumChunk);
  }

  void checksum_pending() {
    std::size_t written = static_cast<std::size_t>(out - image.data());
    checksum.update(std::span(image).subspan(checksummed, written - checksummed));
    checksummed = written;
  }

  void settle() {
    if (out <= limit) [[likely]] {
      return;
    }
    checksum_pending();
    std::size_t written = static_cast<std::size_t>(out - image.data());
    if (written + kRoom > image.size()) {
      image.resize(std::max(image.size() * 2, written + 2 * kRoom));
      out = image.data() + written;
    }
    set_limit();
  }

  void finish() {
    checksum_pending();
    image.resize(static_cast<std::size_t>(out - image.data()));
  }
};

// History positions are p modulo 4096: once the history has been filled, a
// distance d reads the byte ((d - 1) mod 4096) + 1 back. The format's own codes
// never give a distance above 4096, where this is d itself.
inline std::size_t history_distance(std::uint64_t distance) {
  return static_cast<std::size_t>((distance - 1) & (kHistorySize - 1)) + 1;
}

// Copies `length` bytes from `distance` back; a distance shorter than the
// length repeats the bytes this copy writes. May write up to kCopySlack bytes
// past the copy.
inline void copy_match(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= 16) {
    for (std::size_t i = 0; i < length; i += 16) {
      std::memcpy(out + i, from + i, 16);
    }
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else if (distance >= 8) {
    for (std::size_t i = 0; i < length; i += 8) {
      std::memcpy(out + i, from + i, 8);
    }
  } else {
    for (std::size_t i = 0; i < length; ++i) {
      out[i] = from[i];
    }
  }
}

std::uint32_t u32_at(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// What the DBF header declares about its records: the count at offset 4, the
// length (deletion flag included) at offset 10.
struct DeclaredRecords {
  std::uint64_t count;
  std::uint64_t length;

  std::uint64_t bytes() const { return count * length; }
};

DeclaredRecords declared_records_of(std::span<const std::uint8_t> input) {
  return {u32_at(input.data() + 4), input[10] | (std::uint64_t{input[11]} << 8)};
}

// The image starts at four times the compressed size, or at the size the DBF
// header declares (header, records, end-of-file byte) when that is larger and
// within a plausible ratio; a lying header therefore costs at most that ratio.
// Starting at the right size spares the growth copies: DATASUS files expand
// up to about 15 times.
constexpr std::size_t kPlausibleRatio = 32;

std::size_t initial_image_size(std::span<const std::uint8_t> input, std::size_t header_size) {
  const std::size_t compressed = input.size() - header_size;
  const std::uint64_t declared = header_size + declared_records_of(input).bytes() + 1;
  const std::uint64_t plausible = header_size + kPlausibleRatio * std::uint64_t{compressed};
  return static_cast<std::size_t>(std::max<std::uint64_t>(header_size + 4 * std::uint64_t{compressed},
                                                          std::min(declared, plausible)));
}

// --- the token loop -------------------------------------------------------------------------

struct StreamHeader {
  unsigned literal_mode;
  unsigned dictionary_bits;
};

// Format notes: a token starts with one bit. 0 is a literal: a plain byte in
// mode 0, a literal code in mode 1. 1 is a match: a length code and its extra
// bits, then (unless the length is the end-of-stream code) a distance code and
// its low bits, 2 of them for a length of 2 and k otherwise.

// One token, taking every bit through the checked primitives. Sets `finished`
// on the end-of-stream code.
Status token_bit_by_bit(BitStream& s, const DclTables& tables, StreamHeader header, Output& output,
                        bool& finished) {
  VANTORA_ASSIGN_OR_RETURN(unsigned is_match, take_bit(s));
  if (is_match == 0) {
    unsigned literal;
    if (header.literal_mode == 1) {
      VANTORA_ASSIGN_OR_RETURN(literal, decode_bit_by_bit(s, tables.literal));
    } else {
      VANTORA_ASSIGN_OR_RETURN(literal, read_plain(s, 8));
    }
    *output.out++ = static_cast<std::uint8_t>(literal);
    return ok_status();
  }

  VANTORA_ASSIGN_OR_RETURN(unsigned symbol, decode_bit_by_bit(s, tables.length));
  if (symbol >= kLengthBase.size()) {
    return length_symbol_out_of_range();
  }
  unsigned length = kLengthBase[symbol];
  if (symbol >= 8) {
    VANTORA_ASSIGN_OR_RETURN(std::uint32_t extra, read_plain(s, kLengthExtra[symbol]));
    length += extra;
  }
  if (length == kEndOfStream) {
    finished = true;
    return ok_status();
  }

  unsigned low_bits = length == 2 ? 2 : header.dictionary_bits;
  VANTORA_ASSIGN_OR_RETURN(unsigned high, decode_bit_by_bit(s, tables.distance));
  VANTORA_ASSIGN_OR_RETURN(std::uint32_t low, read_plain(s, low_bits));
  std::uint64_t distance = (std::uint64_t{high} << low_bits) + low + 1;

  std::size_t p = output.decoded();
  if (p < kHistorySize && distance > p) {
    return distance_before_start(distance, p);
  }
  std::size_t back = history_distance(distance);
  for (unsigned i = 0; i < length; ++i) {
    output.out[i] = output.out[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(back)];
  }
  output.out += length;
  return ok_status();
}

// A token never takes more than 1 + 13 + 8 + 13 + 6 bits.
constexpr unsigned kLongestToken = 41;

// Marks a pattern the lookup leaves to the bit-by-bit decoder.
constexpr unsigned kBitByBit = ~0u;

enum class FastExit { kFinished, kNearEnd };

// Decodes tokens while at least 8 input bytes or a whole token's bits remain:
// every field is then taken from the 64-bit buffer without end checks. Returns
// kNearEnd, with the stream where it stopped, for the checked path to finish.
//
// The stream and output state live in locals: the output is written through a
// byte pointer, which may alias anything reachable through a reference.
Result<FastExit> run_fast(BitStream& stream, const DclTables& tables, StreamHeader header, Output& output) {
  const std::uint16_t* const literal_lookup = tables.literal.lookup.data();
  const std::uint16_t* const length_lookup = tables.length.lookup.data();
  const std::uint16_t* const distance_lookup = tables.distance.lookup.data();
  const std::uint64_t literal_mask = tables.literal.lookup.size() - 1;
  const std::uint64_t length_mask = tables.length.lookup.size() - 1;
  const std::uint64_t distance_mask = tables.distance.lookup.size() - 1;
  const bool plain_literals = header.literal_mode == 0;
  const unsigned k = header.dictionary_bits;

  const std::uint8_t* next = stream.next;
  const std::uint8_t* const end = stream.end;
  std::uint64_t bits = stream.bits;
  unsigned held = stream.held;
  std::uint8_t* out = output.out;
  std::uint8_t* limit = output.limit;
  std::uint8_t* start = output.image.data() + output.header;

  auto save = [&] {
    stream.next = next;
    stream.bits = bits;
    stream.held = held;
    output.out = out;
  };
  auto drop = [&](unsigned n) {
    bits >>= n;
    held -= n;
  };
  // One symbol through the lookup; kBitByBit when the lookup has no entry.
  auto lookup = [&](const std::uint16_t* table, std::uint64_t mask) -> unsigned {
    std::uint16_t entry = table[bits & mask];
    if (entry == 0) [[unlikely]] {
      return kBitByBit;
    }
    drop(entry >> kLookupSymbolBits);
    return entry & kLookupSymbolMask;
  };
  auto bit_by_bit = [&](const HuffmanTable& table) -> Result<unsigned> {
    save();
    Result<unsigned> symbol = decode_bit_by_bit(stream, table);
    next = stream.next;
    bits = stream.bits;
    held = stream.held;
    return symbol;
  };

  for (;;) {
    if (out > limit) [[unlikely]] {
      save();
      output.settle();
      out = output.out;
      limit = output.limit;
      start = output.image.data() + output.header;
    }
    if (end - next >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next, 8);
      unsigned bytes = (63 - held) >> 3;
      bits |= word << held;
      next += bytes;
      held += 8 * bytes;
      bits &= ~std::uint64_t{0} >> (64 - held);
    } else if (held < kLongestToken) {
      save();
      return FastExit::kNearEnd;
    }

    if ((bits & 1u) == 0) {
      drop(1);
      if (plain_literals) {
        *out++ = static_cast<std::uint8_t>(bits);
        drop(8);
        // Runs of plain literals are common; take the ones already held.
        while ((bits & 1u) == 0 && held >= 9) {
          *out++ = static_cast<std::uint8_t>(bits >> 1);
          drop(9);
        }
      } else {
        unsigned literal = lookup(literal_lookup, literal_mask);
        if (literal == kBitByBit) [[unlikely]] {
          VANTORA_ASSIGN_OR_RETURN(literal, bit_by_bit(tables.literal));
        }
        *out++ = static_cast<std::uint8_t>(literal);
      }
      continue;
    }
    drop(1);

    unsigned symbol = lookup(length_lookup, length_mask);
    if (symbol == kBitByBit) [[unlikely]] {
      VANTORA_ASSIGN_OR_RETURN(symbol, bit_by_bit(tables.length));
    }
    if (symbol >= kLengthBase.size()) [[unlikely]] {
      return length_symbol_out_of_range();
    }
    unsigned extra_bits = kLengthExtra[symbol];
    unsigned length = kLengthBase[symbol] + static_cast<unsigned>(bits & ((1u << extra_bits) - 1));
    drop(extra_bits);
    if (length == kEndOfStream) [[unlikely]] {
      save();
      return FastExit::kFinished;
    }

    unsigned low_bits = length == 2 ? 2 : k;
    unsigned high = lookup(distance_lookup, distance_mask);
    if (high == kBitByBit) [[unlikely]] {
      VANTORA_ASSIGN_OR_RETURN(high, bit_by_bit(tables.distance));
    }
    auto low = static_cast<unsigned>(bits & ((1u << low_bits) - 1));
    drop(low_bits);
    std::uint64_t distance = (std::uint64_t{high} << low_bits) + low + 1;

    auto p = static_cast<std::size_t>(out - start);
    if (p < kHistorySize && distance > p) [[unlikely]] {
      return distance_before_start(distance, p);
    }
    copy_match(out, history_distance(distance), length);
    out += length;
  }
}

Result<std::vector<std::uint8_t>> decompress_impl(const DclTables& tables, std::span<const std::uint8_t> input,
                                                  dcl_internal::DecodePath path) {
  // Container checks, in this order.
  const std::size_t size = input.size();
  if (size < kMinimumInput) {
    return truncated_file(size);
  }
  const std::size_t header_size = input[8] | (std::size_t{input[9]} << 8);
  if (header_size < kMinimumHeader) {
    return bad_header_size(header_size);
  }
  if (size < header_size + kChecksumSize) {
    return header_past_end(header_size, size);
  }
  std::span<const std::uint8_t> stream = input.subspan(header_size + kChecksumSize);
  if (stream.size() < 2) {
    return empty_stream();
  }
  StreamHeader header{stream[0], stream[1]};
  if (header.literal_mode > 1) {
    return bad_literal_mode(header.literal_mode);
  }
  if (header.dictionary_bits < 4 || header.dictionary_bits > 6) {
    return bad_dictionary(header.dictionary_bits);
  }

  // Records the stream could not hold are refused before anything is allocated for them.
  const DeclaredRecords declared = declared_records_of(input);
  if (declared.bytes() > kDclMaxExpansion * (stream.size() - 2)) {
    return records_beyond_any_stream(declared.count, declared.length, stream.size());
  }

  std::vector<std::uint8_t> image;
  image.resize(initial_image_size(input, header_size) + 2 * kRoom);
  std::memcpy(image.data(), input.data(), header_size - 1);
  image[header_size - 1] = kHeaderTerminator;
  Crc32 checksum;
  checksum.update(input.first(header_size));
  Output output{image, header_size, checksum, image.data() + header_size};
  output.set_limit();

  BitStream s{stream.data() + 2, stream.data() + stream.size()};
  bool finished = false;
  if (path == dcl_internal::DecodePath::kFast) {
    VANTORA_ASSIGN_OR_RETURN(FastExit exit, run_fast(s, tables, header, output));
    finished = exit == FastExit::kFinished;
  }
  while (!finished) {
    output.settle();
    VANTORA_RETURN_IF_ERROR(token_bit_by_bit(s, tables, header, output, finished));
  }
  output.finish();

  const std::uint32_t stored = u32_at(input.data() + header_size);
  if (checksum.value() != stored) {
    return checksum_mismatch(stored, checksum.value());
  }
  const std::size_t decoded = image.size() - header_size;
  if (declared.bytes() > decoded) {
    return records_beyond_stream(declared.count, declared.length, decoded);
  }
  return image;
}

std::shared_ptr<const DclTables> build_tables(const DclCodeLists& lists, CoreError* error) {
  auto tables = std::make_shared<DclTables>();
  for (auto [table, list] : {std::pair{&tables->literal, lists.literal}, std::pair{&tables->length, lists.length},
                             std::pair{&tables->distance, lists.distance}}) {
    Result<HuffmanTable> built = build_huffman_table(list);
    if (!built.ok()) {
      *error = std::move(built).error();
      return nullptr;
    }
    *table = std::move(built).value();
  }
  return tables;
}

}  // namespace

namespace dcl_internal {

Result<std::size_t> explode_some(const DclTables& tables, ExplodeCursor& cursor, std::span<const std::uint8_t> input,
                                 bool last, std::vector<std::uint8_t>& window, std::size_t* used, Crc32& checksum) {
  if (cursor.finished) {
    return input.size();  // bytes after the end-of-stream code are ignored
  }
  if (window.size() < *used + 2 * kRoom) {
    window.resize(*used + 2 * kRoom);
  }
  // The window holds only decoded bytes: positions in it are positions in the
  // output until it is first shortened, and afterwards at least a history's worth
  // lies behind the write position, so the distance check reads the same.
  Output output{window, 0, checksum, window.data() + *used};
  output.checksummed = *used;
  output.set_limit();
  BitStream s{input.data(), input.data() + input.size(), cursor.bits, cursor.held};
  const StreamHeader header{cursor.literal_mode, cursor.dictionary_bits};

  VANTORA_ASSIGN_OR_RETURN(FastExit exit, run_fast(s, tables, header, output));
  bool finished = exit == FastExit::kFinished;
  // The checked path takes the tail only once no more input can follow it.
  while (last && !finished) {
    output.settle();
    VANTORA_RETURN_IF_ERROR(token_bit_by_bit(s, tables, header, output, finished));
  }
  output.checksum_pending();
  *used = static_cast<std::size_t>(output.out - window.data());
  cursor.bits = s.bits;
  cursor.held = s.held;
  cursor.finished = finished;
  return static_cast<std::size_t>(s.next - input.data());
}

}  // namespace dcl_internal

DclCodeLists dcl_code_lists() { return {kLiteralLengths, kLengthLengths, kDistanceLengths}; }

namespace {

const std::shared_ptr<const DclTables>& shared_format_tables() {
  // The format's lists are fixed and valid, so building them cannot fail.
  static const std::shared_ptr<const DclTables> kFormatTables = [] {
    CoreError unused{ErrorKind::kDecompression, {}};
    return build_tables(dcl_code_lists(), &unused);
  }();
  return kFormatTables;
}

}  // namespace

const DclTables& dcl_internal::format_tables() { return *shared_format_tables(); }

DbcDecompressor::DbcDecompressor() : tables_(shared_format_tables()) {}

Result<DbcDecompressor> DbcDecompressor::create(const DclCodeLists& lists) {
  CoreError error{ErrorKind::kDecompression, {}};
  std::shared_ptr<const DclTables> tables = build_tables(lists, &error);
  if (tables == nullptr) {
    return error;
  }
  return DbcDecompressor(std::move(tables));
}

Result<std::vector<std::uint8_t>> DbcDecompressor::decompress(std::span<const std::uint8_t> input) const {
  return decompress_impl(*tables_, input, dcl_internal::DecodePath::kFast);
}

namespace dcl_internal {

Result<std::vector<std::uint8_t>> decompress_with(const DclTables& tables, std::span<const std::uint8_t> input,
                                                  DecodePath path) {
  return decompress_impl(tables, input, path);
}

}  // namespace dcl_internal

}  // namespace vantora
