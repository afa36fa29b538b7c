#include "core/decoders/csv/table.h"

#include <string>
#include <string_view>
#include <vector>

#include <arrow/buffer.h>
#include <arrow/csv/api.h>
#include <arrow/io/memory.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>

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
  auto reader = arrow::csv::TableReader::Make(arrow::io::default_io_context(), input, read_options, parse_options,
                                              convert_options);
  if (!reader.ok()) return invalid(reader.status());
  auto table = (*reader)->Read();
  if (!table.ok()) return invalid(table.status());
  auto combined = (*table)->CombineChunksToBatch();
  if (!combined.ok()) return invalid(combined.status());
  return std::move(combined).ValueUnsafe();
}

}  // namespace vantora
