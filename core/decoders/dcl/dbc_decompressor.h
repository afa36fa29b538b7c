// The `.dbc` decompressor: a DATASUS `.dbc` file in, the equivalent DBF file out.
//
// A `.dbc` file is a DBF table whose records are compressed with the implode
// method of the PKWARE Data Compression Library (DCL). Layout, integers
// little-endian:
//
//   0      H   the DBF header as the DBF file holds it (H = u16 at offset 8)
//   H      4   CRC-32 (zlib's, stored little-endian) of the H header bytes as
//              stored here, byte H-1 included whatever it holds, followed by
//              every decoded byte
//   H + 4  ..  the DCL implode stream: literal mode byte (0 plain, 1 coded),
//              dictionary exponent byte k (4, 5, 6: 1024, 2048, 4096 bytes),
//              then the token bit stream
//
// The result is the DBF image: header bytes 0..H-2, the header terminator 0x0D
// (whatever the container holds at H-1), then the decoded bytes. Bytes after
// the end-of-stream code are ignored. On error nothing partial is returned.
//
// Integrity: the checksum is computed as the stream is decoded and must equal
// the stored one. Every real file checked carries a valid one (the DATASUS
// files and the two small non-DATASUS ones of tests/data), so a zero field is
// not taken to mean "no checksum": no real file shows that. The header's
// records (count at offset 4 times length at offset 10) must fit in the decoded
// bytes: real streams decode to exactly those bytes, most followed by the
// end-of-file byte 0x1A. A header declaring more than the stream could ever
// decode to (kDclMaxExpansion bytes per stream byte) is refused before decoding.
//
// Every failure is a decompression error with one of these details:
//   "Arquivo .dbc inválido ou truncado: possui apenas {L} bytes (mínimo exigido: 14)"
//   "Tamanho do cabeçalho DBF inválido: {H} bytes (mínimo esperado: 32 bytes)"
//   "Inconsistência de cabeçalho DBC: header_size ({H}) + 4 excede o tamanho total ({L})"
//   "Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"
//   "Flag de literais inválida no cabeçalho DCL: {mode} (esperado 0 ou 1)"
//   "Tamanho de dicionário inválido no cabeçalho DCL: {k} (esperado entre 4 e 6)"
//   "Fim prematuro do fluxo binário"                (input ends at a token bit or in a code)
//   "Fim prematuro do fluxo binário: necessários {n} bits, disponíveis apenas {available}"
//   "Leitura de bits excessiva solicitada: {n} bits (máximo suportado: 32)"
//   "Código Huffman não encontrado dentro da profundidade máxima permitida"
//   "Índice de símbolo Huffman decodificado fora dos limites"
//   "Símbolo de comprimento fora do limite"
//   "Distância de repetição ({distance}) ultrapassa o início do histórico gravado ({p})"
// With the format's own code tables the last four guards cannot trigger; they
// protect decoders built from other code-length lists. The integrity checks:
// the first before decoding (n counts the two stream header bytes), the other
// two, in this order, once the stream has decoded:
//   "Cabeçalho DBC declara {R} registros de {W} bytes ({R*W} bytes), mais do que um fluxo DCL de {n} bytes pode conter"
//   "Conteúdo DBC corrompido: CRC-32 armazenado 0x{stored} difere do calculado 0x{computed}"   (8 hex digits each)
//   "Cabeçalho DBC declara {R} registros de {W} bytes ({R*W} bytes), mas o fluxo DCL contém apenas {n} bytes"
//
// The three code tables are built once and shared read-only, so one instance
// may serve concurrent calls.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/decoders/dcl/decompressor.h"
#include "core/decoders/dcl/huffman_table.h"
#include "core/domain/error.h"

namespace vantora {

// The compact code-length lists of the three codes (see huffman_table.h).
struct DclCodeLists {
  std::span<const std::uint8_t> literal;
  std::span<const std::uint8_t> length;
  std::span<const std::uint8_t> distance;
};

// The lists of the PKWARE DCL implode format.
DclCodeLists dcl_code_lists();

// The most bytes one stream byte can decode to, whatever the code tables: a match
// yields at most 518 bytes and takes at least 15 bits (flag, a 1-bit length code,
// 8 extra bits, a 1-bit distance code, 4 low bits), and 518 * 8 / 15 < 277. With
// the format's own tables (7-bit code of the longest lengths, 2-bit shortest
// distance code) the bound is 518 * 8 / 22, below 189.
inline constexpr std::uint64_t kDclMaxExpansion = 277;

struct DclTables {
  HuffmanTable literal;
  HuffmanTable length;
  HuffmanTable distance;
};

class DbcDecompressor final : public Decompressor {
 public:
  // Uses the format's own tables, built on first use and shared by every instance.
  DbcDecompressor();
  // Builds the tables from other lists; fails with the table-construction errors.
  static Result<DbcDecompressor> create(const DclCodeLists& lists);

  Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input) const override;

 private:
  explicit DbcDecompressor(std::shared_ptr<const DclTables> tables) : tables_(std::move(tables)) {}

  std::shared_ptr<const DclTables> tables_;
};

}  // namespace vantora
