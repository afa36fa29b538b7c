// The DBF (dBASE) table header and its field descriptors.
//
// Format notes (integers little-endian):
//   offset 4   u32  record count R
//   offset 8   u16  header length H: where the first record starts
//   offset 10  u16  record length W, including the one-byte deletion flag
//   offset 29  u8   language driver: names the code page of the text
//   offset 32  32-byte field descriptors, up to a 0x0D byte or the end of the header
// Each descriptor: name (11 bytes, ended by 0x00 or a space), type letter at 11,
// field length at 16, decimal count at 17. A field's bytes follow the deletion
// flag at the sum of the lengths of the fields before it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/decoders/dbf/text_decoding.h"
#include "core/domain/error.h"

namespace arrow {
class DataType;
class Schema;
}  // namespace arrow

namespace vantora {

// How a field's bytes are read.
enum class DbfKind : std::uint8_t {
  kNumeric,  // N: 64-bit integer without decimals, 64-bit float with them
  kFloat,    // F: 64-bit float
  kDate,     // D: YYYYMMDD, 32-bit date
  kLogical,  // L: boolean
  kText,     // C and every other letter: UTF-8 string
};

struct DbfField {
  std::string name;
  std::uint32_t length = 0;  // bytes
  std::uint32_t offset = 0;  // from the byte after the deletion flag
  DbfKind kind = DbfKind::kText;
  char type = 'C';
  std::uint8_t decimals = 0;

  bool operator==(const DbfField&) const = default;
};

struct DbfHeader {
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::uint8_t language_driver = 0;
  TextDecoding text = TextDecoding::for_language_driver(0);
  std::vector<DbfField> fields;
};

// The first byte of a deleted record.
inline constexpr std::uint8_t kDbfDeletedFlag = 0x2A;

// Reads the header and field descriptors. Fails (tabular decoding error) on an
// input shorter than a header, a header length outside the input, a zero
// record length, a field of length zero, or fields that do not fit in the
// record after its deletion flag. The last two keep every column's memory
// proportional to the record bytes that back it, whatever record count the
// header declares.
Result<DbfHeader> read_dbf_header(std::span<const std::uint8_t> dbf);

DbfKind dbf_kind(char type) noexcept;

// The Arrow column type a field decodes into.
std::shared_ptr<arrow::DataType> dbf_column_type(const DbfField& field);

// One nullable column per field, in descriptor order, named as read; no metadata.
std::shared_ptr<arrow::Schema> dbf_schema(const std::vector<DbfField>& fields);

}  // namespace vantora
