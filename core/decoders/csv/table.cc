#include "core/decoders/csv/table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/buffer.h>
#include <arrow/csv/api.h>
#include <arrow/io/memory.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/util/utf8.h>

namespace vantora {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

CoreError invalid(const arrow::Status& status) { return CoreError::tabular_decoding("CSV inválido: " + status.ToString()); }

// The column names of the header line: split on the delimiter outside quotes, a doubled
// quote inside quotes standing for one.
std::vector<std::string> header_names(std::string_view text, char delimiter) {
  std::vector<std::string> names(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        names.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        names.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == delimiter) {
      names.emplace_back();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      names.back().push_back(c);
    }
  }
  return names;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> read_csv_table(std::span<const std::uint8_t> bytes, char delimiter) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (text.find_first_not_of("\r\n") == std::string_view::npos) {
    return CoreError::tabular_decoding("CSV sem linha de cabeçalho");
  }

  auto read_options = arrow::csv::ReadOptions::Defaults();
  read_options.use_threads = false;
  auto parse_options = arrow::csv::ParseOptions::Defaults();
  parse_options.delimiter = delimiter;
  parse_options.newlines_in_values = true;
  auto convert_options = arrow::csv::ConvertOptions::Defaults();
  convert_options.strings_can_be_null = true;
  convert_options.null_values = {""};
  for (const std::string& name : header_names(text, delimiter)) convert_options.column_types[name] = arrow::utf8();

  auto input = std::make_shared<arrow::io::BufferReader>(
      std::make_shared<arrow::Buffer>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      static_cast<std::int64_t>(text.size())));
  arrow::Result<std::shared_ptr<arrow::RecordBatch>> combined;
  // The header is split here to name every column as text; where the reader splits it
  // otherwise (an unbalanced quote), its own names are taken for a second read.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto reader = arrow::csv::TableReader::Make(arrow::io::default_io_context(), input, read_options,
                                                parse_options, convert_options);
    if (!reader.ok()) return invalid(reader.status());
    auto table = (*reader)->Read();
    if (!table.ok()) return invalid(table.status());
    combined = (*table)->CombineChunksToBatch();
    if (!combined.ok()) return invalid(combined.status());
    const auto& fields = (*combined)->schema()->fields();
    const bool all_text = std::all_of(fields.begin(), fields.end(),
                                      [](const auto& field) { return field->type()->id() == arrow::Type::STRING; });
    if (all_text) break;
    if (attempt == 1) return CoreError::tabular_decoding("CSV inválido: colunas que não se leem como texto");
    convert_options.column_types.clear();
    for (const auto& field : fields) convert_options.column_types[field->name()] = arrow::utf8();
    if (auto rewound = input->Seek(0); !rewound.ok()) return invalid(rewound);
  }
  // Names and values must be well-formed UTF-8 (a header's bytes are not checked by the
  // reader); anything else is refused rather than handed on.
  for (const auto& field : (*combined)->schema()->fields()) {
    if (!arrow::util::ValidateUTF8(field->name())) {
      return CoreError::tabular_decoding("CSV inválido: nome de coluna que não é UTF-8");
    }
  }
  if (arrow::Status valid = (*combined)->ValidateFull(); !valid.ok()) return invalid(valid);
  return std::move(combined).ValueUnsafe();
}

}  // namespace vantora
