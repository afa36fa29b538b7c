#include "core/decoders/dbf/record_selection.h"

#include <algorithm>

#include "core/decoders/dbf/header.h"

namespace vantora {

namespace {

constexpr std::size_t kRecordCountOffset = 4;
constexpr std::uint8_t kEndOfFile = 0x1A;

}  // namespace

Result<std::vector<std::uint8_t>> keep_matching_records(std::span<const std::uint8_t> dbf,
                                                        const RecordConditions& conditions) {
  VANTORA_ASSIGN_OR_RETURN(const DbfHeader header, read_dbf_header(dbf));
  VANTORA_ASSIGN_OR_RETURN(const RecordFilter filter, RecordFilter::bind(conditions, header.fields));
  const std::size_t width = header.record_length;
  const std::span<const std::uint8_t> area = dbf.subspan(header.header_length);
  const std::size_t records = std::min<std::size_t>(header.record_count, area.size() / width);

  std::vector<std::uint8_t> kept(dbf.begin(), dbf.begin() + header.header_length);
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint8_t* record = area.data() + i * width;
    if (record[0] == kDbfDeletedFlag || !filter.accepts(record + 1)) continue;
    kept.insert(kept.end(), record, record + width);
    ++count;
  }
  kept.push_back(kEndOfFile);
  for (std::size_t byte = 0; byte < 4; ++byte) {
    kept[kRecordCountOffset + byte] = static_cast<std::uint8_t>(count >> (8 * byte));
  }
  return kept;
}

}  // namespace vantora
