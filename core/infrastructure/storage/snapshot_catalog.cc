// snapshots.json: reading and writing the catalogue document.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/infrastructure/storage/hive_parquet_store.h"
#include "core/infrastructure/storage/utf8_internal.h"

namespace vantora {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kCatalogErrorPrefix = "Erro ao desserializar catálogo: ";
constexpr std::string_view kSnapshotsKey = "snapshots";
// The record's keys, in the order they are written.
constexpr std::array<std::string_view, 8> kRecordKeys = {"snapshot_id", "dataset_id", "uf",       "year",
                                                         "created_at",  "num_rows",   "file_path", "sha256_parquet"};

CoreError catalog_error(std::string cause) {
  return CoreError::tabular_decoding(std::string(kCatalogErrorPrefix) + std::move(cause));
}

// nlohmann prefixes its messages with an identifier such as "[json.exception.parse_error.101] ".
std::string parser_text(const Json::exception& error) {
  std::string_view text = error.what();
  if (!text.empty() && text.front() == '[') {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string_view type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating-point number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

std::string invalid_type(std::string_view where, const Json& value, std::string_view expected) {
  return std::string(where) + "invalid type: " + std::string(type_name(value)) + ", expected " +
         std::string(expected);
}

// Finds the duplicated keys that the parsed value would silently collapse: "snapshots"
// in the document and the record keys in each record.
class DuplicateKeyCheck {
 public:
  bool operator()(int depth, Json::parse_event_t event, const Json& parsed) {
    if (first_.has_value()) return true;
    if (event == Json::parse_event_t::object_start && depth == 2 && top_key_ == kSnapshotsKey) {
      ++record_index_;
      record_keys_.clear();
    } else if (event == Json::parse_event_t::key && depth == 1) {
      top_key_ = parsed.get<std::string>();
      if (top_key_ == kSnapshotsKey && !top_keys_.insert(top_key_).second) {
        first_ = "duplicate field `snapshots`";
      }
    } else if (event == Json::parse_event_t::key && depth == 3 && top_key_ == kSnapshotsKey && record_index_ >= 0) {
      const auto key = parsed.get<std::string>();
      const bool known = std::find(kRecordKeys.begin(), kRecordKeys.end(), key) != kRecordKeys.end();
      if (known && !record_keys_.insert(key).second) {
        first_ = "snapshots[" + std::to_string(record_index_) + "]: duplicate field `" + key + "`";
      }
    }
    return true;
  }

  const std::optional<std::string>& first() const { return first_; }

 private:
  std::string top_key_;
  std::unordered_set<std::string> top_keys_;
  std::unordered_set<std::string> record_keys_;
  long record_index_ = -1;
  std::optional<std::string> first_;
};

Result<SnapshotRecord> record_from_json(const Json& object, std::size_t index) {
  const std::string where = "snapshots[" + std::to_string(index) + "]: ";
  if (!object.is_object()) return catalog_error(invalid_type(where, object, "a snapshot record object"));
  for (std::string_view key : kRecordKeys) {
    if (!object.contains(key)) return catalog_error(where + "missing field `" + std::string(key) + "`");
  }
  const auto text_field = [&](std::string_view key) -> Result<std::string> {
    const Json& value = object.at(key);
    if (!value.is_string()) {
      return catalog_error(invalid_type(where + "field `" + std::string(key) + "`: ", value, "a string"));
    }
    return value.get<std::string>();
  };

  SnapshotRecord record;
  VANTORA_ASSIGN_OR_RETURN(const std::string id_text, text_field("snapshot_id"));
  const std::optional<Uuid> id = Uuid::parse(id_text);
  if (!id) return catalog_error(where + "field `snapshot_id`: invalid UUID '" + id_text + "'");
  record.snapshot_id = *id;
  VANTORA_ASSIGN_OR_RETURN(record.dataset_id, text_field("dataset_id"));
  VANTORA_ASSIGN_OR_RETURN(record.uf, text_field("uf"));

  const Json& year = object.at("year");
  const bool year_fits =
      (year.is_number_integer() && !year.is_number_unsigned() &&
       year.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
       year.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) ||
      (year.is_number_unsigned() && year.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max());
  if (!year_fits) return catalog_error(invalid_type(where + "field `year`: ", year, "a 32-bit signed integer"));
  record.year = static_cast<std::int32_t>(year.get<std::int64_t>());

  VANTORA_ASSIGN_OR_RETURN(const std::string created_text, text_field("created_at"));
  const std::optional<UtcTime> created_at = parse_rfc3339(created_text);
  if (!created_at) {
    return catalog_error(where + "field `created_at`: invalid RFC 3339 date-time '" + created_text + "'");
  }
  record.created_at = *created_at;

  const Json& rows = object.at("num_rows");
  const bool rows_fit = rows.is_number_unsigned() || (rows.is_number_integer() && rows.get<std::int64_t>() >= 0);
  if (!rows_fit) return catalog_error(invalid_type(where + "field `num_rows`: ", rows, "an unsigned 64-bit integer"));
  record.num_rows = rows.get<std::uint64_t>();

  VANTORA_ASSIGN_OR_RETURN(record.file_path, text_field("file_path"));
  VANTORA_ASSIGN_OR_RETURN(record.sha256_parquet, text_field("sha256_parquet"));
  return record;
}

}  // namespace

std::string serialize_catalog(const SnapshotCatalog& catalog) {
  OrderedJson records = OrderedJson::array();
  for (const SnapshotRecord& record : catalog.snapshots) {
    OrderedJson object = OrderedJson::object();
    object["snapshot_id"] = record.snapshot_id.to_string();
    object["dataset_id"] = record.dataset_id;
    object["uf"] = record.uf;
    object["year"] = record.year;
    object["created_at"] = format_rfc3339(record.created_at);
    object["num_rows"] = record.num_rows;
    object["file_path"] = record.file_path;
    object["sha256_parquet"] = record.sha256_parquet;
    records.push_back(std::move(object));
  }
  OrderedJson document = OrderedJson::object();
  document[std::string(kSnapshotsKey)] = std::move(records);
  // Invalid UTF-8 in a text field is written as U+FFFD rather than refused.
  return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<SnapshotCatalog> parse_catalog(std::string_view text) {
  if (!storage_internal::is_valid_utf8(text)) {
    return CoreError::port_io(std::make_error_code(std::errc::illegal_byte_sequence));
  }
  DuplicateKeyCheck duplicates;
  Json document;
  try {
    document = Json::parse(text, [&](int depth, Json::parse_event_t event, Json& parsed) {
      return duplicates(depth, event, parsed);
    });
  } catch (const Json::exception& error) {
    return catalog_error(parser_text(error));
  }
  if (duplicates.first()) return catalog_error(*duplicates.first());

  if (!document.is_object()) return catalog_error(invalid_type("", document, "an object with the key `snapshots`"));
  const auto snapshots = document.find(kSnapshotsKey);
  if (snapshots == document.end()) return catalog_error("missing field `snapshots`");
  if (!snapshots->is_array()) return catalog_error(invalid_type("field `snapshots`: ", *snapshots, "an array"));

  SnapshotCatalog catalog;
  catalog.snapshots.reserve(snapshots->size());
  for (std::size_t i = 0; i < snapshots->size(); ++i) {
    VANTORA_ASSIGN_OR_RETURN(SnapshotRecord record, record_from_json((*snapshots)[i], i));
    catalog.snapshots.push_back(std::move(record));
  }
  return catalog;
}

}  // namespace vantora
