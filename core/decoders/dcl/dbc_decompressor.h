// The `.dbc` decompressor: a DATASUS `.dbc` file in, the equivalent DBF file out.
//
// A `.dbc` file is a DBF table whose records are compressed with the implode
// method of the PKWARE Data Compression Library (DCL). Layout, integers
// little-endian:
//
//   0      H   the DBF header as the DBF file holds it (H = u16 at offset 8)
//   H      4   a checksum of the container, skipped and never verified
//   H + 4  ..  the DCL implode stream: literal mode byte (0 plain, 1 coded),
//              dictionary exponent byte k (4, 5, 6: 1024, 2048, 4096 bytes),
//              then the token bit stream
//
// The result is the DBF image: header bytes 0..H-2, the header terminator 0x0D
// (whatever the container holds at H-1), then the decoded bytes. Bytes after
// the end-of-stream code are ignored. On error nothing partial is returned.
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
// protect decoders built from other code-length lists.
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
