/*
 * Parses a DBF table's 32-byte prefix and its 32-byte field descriptors into a DbfHeader, checking
 * the declared lengths against the input before any record is read. The text decoding is chosen
 * from the language driver byte before the descriptors are walked, so field names are decoded in
 * that code page. Each field's offset is the running sum of the lengths before it. dbf_kind maps
 * the type letter to a kind, dbf_column_type maps the kind to an Arrow type, and dbf_schema
 * applies that to every field in order.
 */
#include "core/decoders/dbf/header.h"

#include <arrow/type.h>

#include <string>

namespace vantora {

namespace {

constexpr std::size_t kPrefixSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kDescriptorEnd = 0x0D;
constexpr std::size_t kNameSize = 11;

std::string truncated_header(std::size_t size) {
  return "Cabeçalho DBF truncado: tamanho " + std::to_string(size) + " bytes (mínimo exigido: 32)";
}

std::string invalid_header_length(std::size_t header_length, std::size_t size) {
  return "Tamanho do cabeçalho DBF inválido: " + std::to_string(header_length) +
         " (dados disponíveis: " + std::to_string(size) + ")";
}

constexpr const char* kZeroRecordLength = "Tamanho do registro DBF não pode ser zero";

std::string empty_field(const std::string& name) { return "Campo DBF '" + name + "' com tamanho zero"; }

std::string record_shorter_than_fields(std::size_t record_length, std::uint64_t needed) {
  return "Tamanho do registro DBF (" + std::to_string(record_length) +
         " bytes) menor que o marcador de exclusão mais os campos (" + std::to_string(needed) + " bytes)";
}

// Little-endian: the bytes {0x10, 0x02} give 0x0210 = 528.
std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t u32_at(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

DbfKind dbf_kind(char type) noexcept {
  switch (type) {
    case 'N': return DbfKind::kNumeric;
    case 'F': return DbfKind::kFloat;
    case 'D': return DbfKind::kDate;
    case 'L': return DbfKind::kLogical;
    default: return DbfKind::kText;
  }
}

Result<DbfHeader> read_dbf_header(std::span<const std::uint8_t> dbf) {
  const std::size_t size = dbf.size();
  if (size < kPrefixSize) return CoreError::tabular_decoding(truncated_header(size));
  const std::uint8_t* bytes = dbf.data();

  DbfHeader header;
  header.record_count = u32_at(bytes + 4);
  header.header_length = u16_at(bytes + 8);
  header.record_length = u16_at(bytes + 10);
  header.language_driver = bytes[29];
  header.text = TextDecoding::for_language_driver(header.language_driver);
  // Every descriptor read below ends at or before header_length, and header_length is at most the
  // input size, so no descriptor byte is read out of bounds. For example, a 100-byte input
  // declaring 120 fails here.
  if (header.header_length < kPrefixSize || header.header_length > size) {
    return CoreError::tabular_decoding(invalid_header_length(header.header_length, size));
  }
  if (header.record_length == 0) return CoreError::tabular_decoding(kZeroRecordLength);

  std::uint32_t offset = 0;
  // Only whole descriptors inside the header are read: with H = 97, descriptors start at 32 and
  // 64, and the loop stops because 96 + 32 > 97.
  for (std::size_t at = kPrefixSize; at + kDescriptorSize <= header.header_length; at += kDescriptorSize) {
    const std::uint8_t* entry = bytes + at;
    if (entry[0] == kDescriptorEnd) break;
    // The name ends at its first 0x00 or space and is at most 11 bytes long.
    std::size_t name_size = 0;
    while (name_size < kNameSize && entry[name_size] != 0x00 && entry[name_size] != 0x20) ++name_size;

    DbfField field;
    field.name = header.text.decode(entry, name_size, /*trim_start=*/true);
    field.type = static_cast<char>(entry[11]);
    field.kind = dbf_kind(field.type);
    field.length = entry[16];
    field.decimals = entry[17];
    // The offset is taken before this field's length is added: lengths 10 and 5 give offsets 0 and
    // 10, leaving offset at 15.
    field.offset = offset;
    offset += field.length;
    // One zero-length field rejects the whole header, even though its offset was already counted.
    if (field.length == 0) return CoreError::tabular_decoding(empty_field(field.name));
    header.fields.push_back(std::move(field));
  }
  // Every column costs at least a few bytes per row, so rows must cost the input
  // at least as much: each field takes at least one byte of each record, and the
  // fields (after the deletion flag) fit in the record.
  const std::uint64_t needed = 1 + std::uint64_t{offset};
  // Fields summing to 15 bytes need a record of at least 16 bytes, so a record_length of 15 fails
  // here.
  if (header.record_length < needed) {
    return CoreError::tabular_decoding(record_shorter_than_fields(header.record_length, needed));
  }
  return header;
}

std::shared_ptr<arrow::DataType> dbf_column_type(const DbfField& field) {
  switch (field.kind) {
    // Integer only when there are no decimals, the same split make_writer uses to choose a writer.
    case DbfKind::kNumeric: return field.decimals == 0 ? arrow::int64() : arrow::float64();
    case DbfKind::kFloat: return arrow::float64();
    case DbfKind::kDate: return arrow::date32();
    case DbfKind::kLogical: return arrow::boolean();
    case DbfKind::kText: break;
  }
  return arrow::utf8();
}

std::shared_ptr<arrow::Schema> dbf_schema(const std::vector<DbfField>& fields) {
  arrow::FieldVector columns;
  columns.reserve(fields.size());
  for (const DbfField& field : fields) {
    columns.push_back(arrow::field(field.name, dbf_column_type(field), /*nullable=*/true));
  }
  return arrow::schema(std::move(columns));
}

}  // namespace vantora
