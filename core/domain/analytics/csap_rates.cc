/*
 * Groups the rows of an admissions batch by the named key columns and builds one result row per
 * group with counts, cost sums, proportions and, given a population table, rates per 10 000
 * inhabitants. KeyColumn writes each row's key values into a byte string, so key_of gives equal
 * strings exactly for rows whose key values read as the same text. evaluate_csap_by uses that
 * string both to find each row's group in a hash map and to look up the inhabitants that
 * population_by_key summed under the same string. Groups live in a vector in order of first
 * appearance, each remembering its first row, which assemble reads back through
 * KeyColumn::append_value to emit the key columns ahead of the figures.
 */
#include "core/domain/analytics/csap_rates.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/domain/analytics/csap.h"
#include "core/domain/analytics/csap_columns_internal.h"
#include "core/domain/analytics/csap_readers_internal.h"

namespace vantora {
namespace {

// Scale of both rates, count / population * 10 000: 5 admissions among 2 500 inhabitants give 20.
constexpr double kPerTenThousand = 10000.0;

// Wraps a column name in single quotes for the error texts.
std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// One key column of a batch: writes each row's value into the group key as text (so the
// same code stored as text or as a number makes the same key), and copies a row's value
// into the result. A null is its own value, distinct from every text.
class KeyColumn {
 public:
  // A negative index means the name resolves to no single field; the error text then depends on
  // whether GetFieldByName still returns a field. Support is checked after construction, so a
  // dictionary column is judged by its value type.
  static Result<KeyColumn> of(const arrow::RecordBatch& batch, const std::string& name) {
    const int index = batch.schema()->GetFieldIndex(name);
    if (index < 0) {
      if (batch.schema()->GetFieldByName(name) != nullptr) {
        return CoreError::validation("Coluna de agrupamento " + quoted(name) + " repetida no lote");
      }
      return CoreError::validation("Coluna de agrupamento " + quoted(name) + " não encontrada no lote");
    }
    KeyColumn key(batch.column(index));
    if (!key.supported()) {
      return CoreError::validation("Coluna de agrupamento " + quoted(name) +
                                   " de tipo não suportado: " + batch.column(index)->type()->ToString());
    }
    return key;
  }

  // Appends the row's value to `key`: a tag byte, then for a value its length and text.
  void append_key(std::int64_t row, std::string& key) const {
    // A null writes only tag 0 while every value writes tag 1 and a length, so a null never meets
    // any text, the empty text included.
    if (values_->IsNull(row)) {
      key.push_back('\0');
      return;
    }
    // Scratch for number formatting; the returned view may point into it, so it must live until
    // the text is appended below.
    char digits[32];
    std::string_view text = value_text(row, digits);
    key.push_back('\1');
    // The 32-bit length prefix keeps concatenated keys unambiguous: the values 'ab','c' and
    // 'a','bc' give different keys although their texts join to the same 'abc'.
    const auto length = static_cast<std::uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(text);
  }

  // The result's type: the column's own, a dictionary's value type.
  std::shared_ptr<arrow::DataType> result_type() const {
    return dictionary_ ? dictionary_->dictionary()->type() : values_->type();
  }

  // Appends the row's value to a builder of result_type(). A plain column copies a one-row slice,
  // nulls included; a dictionary column appends the dictionary entry the row points to, so the
  // result holds values rather than indices. A null row of a dictionary column is appended as null
  // before its index is read.
  arrow::Status append_value(std::int64_t row, arrow::ArrayBuilder& builder) const {
    if (!dictionary_) return builder.AppendArraySlice(arrow::ArraySpan(*values_->data()), row, 1);
    if (values_->IsNull(row)) return builder.AppendNull();
    const std::int64_t at = dictionary_->GetValueIndex(row);
    return builder.AppendArraySlice(arrow::ArraySpan(*dictionary_->dictionary()->data()), at, 1);
  }

 private:
  // A dictionary array is also kept under its concrete type so its indices and dictionary can be
  // read.
  explicit KeyColumn(std::shared_ptr<arrow::Array> values) : values_(std::move(values)) {
    if (values_->type_id() == arrow::Type::DICTIONARY) {
      dictionary_ = std::static_pointer_cast<arrow::DictionaryArray>(values_);
    }
  }

  // Exactly the types text_of renders, so once `of` has accepted a column, text_of's empty default
  // is never reached for it.
  bool supported() const {
    const arrow::Array& plain = dictionary_ ? *dictionary_->dictionary() : *values_;
    switch (plain.type_id()) {
      case arrow::Type::STRING:
      case arrow::Type::LARGE_STRING:
      case arrow::Type::STRING_VIEW:
      case arrow::Type::BOOL:
      case arrow::Type::INT8:
      case arrow::Type::INT16:
      case arrow::Type::INT32:
      case arrow::Type::INT64:
      case arrow::Type::UINT8:
      case arrow::Type::UINT16:
      case arrow::Type::UINT32:
      case arrow::Type::UINT64:
      case arrow::Type::FLOAT:
      case arrow::Type::DOUBLE:
      case arrow::Type::DATE32:
        return true;
      default:
        return false;
    }
  }

  // Reads through the dictionary, so a dictionary-encoded value keys the same as the plain value.
  std::string_view value_text(std::int64_t row, char (&digits)[32]) const {
    if (dictionary_) return text_of(*dictionary_->dictionary(), dictionary_->GetValueIndex(row), digits);
    return text_of(*values_, row, digits);
  }

  template <typename T>
  static std::string_view number_text(T value, char (&digits)[32]) {
    // 32 characters hold any 64-bit integer and the shortest round-trip text of any double (at
    // most 24 characters), so the conversion fits the buffer.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return {digits, static_cast<std::size_t>(end - digits)};
  }

  // A whole float is written as the integer it is (a year stored as 2001.0 meets 2001).
  static std::string_view float_text(double value, char (&digits)[32]) {
    // The bound stays below 2^53 (about 9.007e15), where each whole double converts to int64
    // exactly. 2001.0 and 2001.0f both read '2001', -0.0 reads '0', while 2001.5, NaN and
    // infinities keep the shortest double text.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
      return number_text(static_cast<std::int64_t>(value), digits);
    }
    return number_text(value, digits);
  }

  static std::string_view text_of(const arrow::Array& array, std::int64_t row, char (&digits)[32]) {
    switch (array.type_id()) {
      case arrow::Type::STRING:
        return static_cast<const arrow::StringArray&>(array).GetView(row);
      case arrow::Type::LARGE_STRING:
        return static_cast<const arrow::LargeStringArray&>(array).GetView(row);
      case arrow::Type::STRING_VIEW:
        return static_cast<const arrow::StringViewArray&>(array).GetView(row);
      case arrow::Type::BOOL:
        // Booleans read as '1' and '0', so true meets the integer 1 and the text '1'.
        return static_cast<const arrow::BooleanArray&>(array).Value(row) ? "1" : "0";
      case arrow::Type::INT8:
        return number_text(static_cast<const arrow::Int8Array&>(array).Value(row), digits);
      case arrow::Type::INT16:
        return number_text(static_cast<const arrow::Int16Array&>(array).Value(row), digits);
      case arrow::Type::INT32:
        return number_text(static_cast<const arrow::Int32Array&>(array).Value(row), digits);
      case arrow::Type::INT64:
        return number_text(static_cast<const arrow::Int64Array&>(array).Value(row), digits);
      case arrow::Type::UINT8:
        return number_text(static_cast<const arrow::UInt8Array&>(array).Value(row), digits);
      case arrow::Type::UINT16:
        return number_text(static_cast<const arrow::UInt16Array&>(array).Value(row), digits);
      case arrow::Type::UINT32:
        return number_text(static_cast<const arrow::UInt32Array&>(array).Value(row), digits);
      case arrow::Type::UINT64:
        return number_text(static_cast<const arrow::UInt64Array&>(array).Value(row), digits);
      case arrow::Type::FLOAT:
        return float_text(static_cast<const arrow::FloatArray&>(array).Value(row), digits);
      case arrow::Type::DOUBLE:
        return float_text(static_cast<const arrow::DoubleArray&>(array).Value(row), digits);
      case arrow::Type::DATE32:
        // A date keys as its day count since 1970-01-01, so 1970-01-02 meets the integer 1.
        return number_text(static_cast<const arrow::Date32Array&>(array).Value(row), digits);
      default:
        return {};
    }
  }

  std::shared_ptr<arrow::Array> values_;
  std::shared_ptr<arrow::DictionaryArray> dictionary_;
};

// Resolves the names of `by` in order and rejects a name given twice before looking it up in the
// batch.
Result<std::vector<KeyColumn>> key_columns(const arrow::RecordBatch& batch, std::span<const std::string> by) {
  std::vector<KeyColumn> keys;
  keys.reserve(by.size());
  for (std::size_t i = 0; i < by.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (by[j] == by[i]) return CoreError::validation("Coluna de agrupamento " + quoted(by[i]) + " repetida");
    }
    VANTORA_ASSIGN_OR_RETURN(KeyColumn key, KeyColumn::of(batch, by[i]));
    keys.push_back(std::move(key));
  }
  return keys;
}

// Rebuilds `key` in place so its capacity is reused across rows. With an empty `by` every row gets
// the empty key, and all rows form one group.
void key_of(const std::vector<KeyColumn>& keys, std::int64_t row, std::string& key) {
  key.clear();
  for (const KeyColumn& column : keys) column.append_key(row, key);
}

// Running sums of one group; first_row is the row that created it, the row assemble copies the key
// values from.
struct GroupTotals {
  std::int64_t first_row = 0;
  std::uint64_t admissions = 0;
  std::uint64_t csap_admissions = 0;
  double cost = 0.0;
  double avoidable_cost = 0.0;
  std::uint64_t avoidable_days = 0;
};

// The inhabitants of each key of the population table, summed over its rows; a null
// population value adds nothing.
Status population_by_key(const arrow::RecordBatch& population, std::span<const std::string> by,
                         std::unordered_map<std::string, double>& totals) {
  // Checking presence first gives a missing name the population-specific error rather than
  // key_columns' 'não encontrada no lote'; key_columns then applies the same duplicate and type
  // checks as for the batch.
  std::vector<KeyColumn> keys;
  for (const std::string& name : by) {
    if (population.schema()->GetFieldByName(name) == nullptr) {
      return CoreError::validation("Coluna de agrupamento " + quoted(name) + " ausente da tabela de população");
    }
  }
  VANTORA_ASSIGN_OR_RETURN(keys, key_columns(population, by));
  const std::shared_ptr<arrow::Array> counts = population.GetColumnByName("population");
  // 'population' may be any integer or floating type; each value reaches double through a scalar
  // cast, one row at a time.
  const bool numeric = counts != nullptr && (arrow::is_integer(counts->type_id()) ||
                                             arrow::is_floating(counts->type_id()));
  if (!numeric) return CoreError::validation("Tabela de população sem coluna numérica 'population'");
  std::string key;
  for (std::int64_t row = 0; row < population.num_rows(); ++row) {
    // A null count skips the row, so a key whose counts are all null never enters `totals` and its
    // group's population stays null rather than 0.
    if (counts->IsNull(row)) continue;
    key_of(keys, row, key);
    const auto scalar = counts->GetScalar(row);
    if (!scalar.ok()) return CoreError::analytical_transform(scalar.status().ToString());
    const auto as_double = (*scalar)->CastTo(arrow::float64());
    if (!as_double.ok()) return CoreError::analytical_transform(as_double.status().ToString());
    // Rows sharing a key add up: rows of 1 200 and 800 for the same municipality give 2 000.
    totals[key] += static_cast<const arrow::DoubleScalar&>(**as_double).value;
  }
  return ok_status();
}

// Null when the population is absent, zero, negative or NaN (the negated comparison is true for
// NaN). 30 CSAP admissions over 15 000 inhabitants give 30 / 15 000 * 10 000 = 20.
std::optional<double> per_ten_thousand(std::uint64_t count, std::optional<double> population) {
  if (!population || !(*population > 0.0)) return std::nullopt;
  return static_cast<double>(count) / *population * kPerTenThousand;
}

// Builds the output in fixed order: one nullable column per key, named as in `by` and typed as its
// result type, then the ten figure columns. `groups` and `populations` are parallel: entry g of
// each becomes output row g.
Result<std::shared_ptr<arrow::RecordBatch>> assemble(const std::vector<KeyColumn>& keys,
                                                     std::span<const std::string> by,
                                                     const std::vector<GroupTotals>& groups,
                                                     const std::vector<std::optional<double>>& populations) {
  arrow::FieldVector fields;
  arrow::ArrayVector columns;
  // Adds a field and its column together, or turns an Arrow build failure into an
  // analytical-transform error without adding either.
  auto add = [&](std::string name, std::shared_ptr<arrow::DataType> type, bool nullable,
                 arrow::Result<std::shared_ptr<arrow::Array>> column) -> Status {
    if (!column.ok()) return CoreError::analytical_transform(column.status().ToString());
    fields.push_back(arrow::field(std::move(name), std::move(type), nullable));
    columns.push_back(std::move(column).ValueUnsafe());
    return ok_status();
  };
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::unique_ptr<arrow::ArrayBuilder> builder;
    const std::shared_ptr<arrow::DataType> type = keys[k].result_type();
    arrow::Status made = arrow::MakeBuilder(arrow::default_memory_pool(), type, &builder);
    // Stops at the first failed append, so the reported error is the first one.
    for (std::size_t g = 0; made.ok() && g < groups.size(); ++g) made = keys[k].append_value(groups[g].first_row, *builder);
    if (!made.ok()) return CoreError::analytical_transform(made.ToString());
    VANTORA_RETURN_IF_ERROR(add(by[k], type, true, builder->Finish()));
  }
  // A non-null uint64 column from one field of each group.
  auto u64 = [&](auto value_of) -> arrow::Result<std::shared_ptr<arrow::Array>> {
    arrow::UInt64Builder builder;
    for (const GroupTotals& group : groups) ARROW_RETURN_NOT_OK(builder.Append(value_of(group)));
    return builder.Finish();
  };
  // A float64 column from a per-index optional; an empty optional becomes null, which only the
  // population and rate columns can yield.
  auto f64 = [&](auto value_of) -> arrow::Result<std::shared_ptr<arrow::Array>> {
    arrow::DoubleBuilder builder;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::optional<double> value = value_of(g);
      ARROW_RETURN_NOT_OK(value ? builder.Append(*value) : builder.AppendNull());
    }
    return builder.Finish();
  };
  // A whole of 0 gives 0 instead of a division by zero: a group whose costs all read 0 has
  // avoidable_cost_proportion 0.
  auto fraction = [](double part, double whole) { return whole > 0.0 ? part / whole : 0.0; };
  const auto u64_type = arrow::uint64();
  const auto f64_type = arrow::float64();
  VANTORA_RETURN_IF_ERROR(add("total_admissions", u64_type, false, u64([](const GroupTotals& g) { return g.admissions; })));
  VANTORA_RETURN_IF_ERROR(
      add("csap_admissions", u64_type, false, u64([](const GroupTotals& g) { return g.csap_admissions; })));
  VANTORA_RETURN_IF_ERROR(add("csap_proportion", f64_type, false, f64([&](std::size_t g) -> std::optional<double> {
    return fraction(static_cast<double>(groups[g].csap_admissions), static_cast<double>(groups[g].admissions));
  })));
  VANTORA_RETURN_IF_ERROR(
      add("total_cost", f64_type, false, f64([&](std::size_t g) -> std::optional<double> { return groups[g].cost; })));
  VANTORA_RETURN_IF_ERROR(add("avoidable_cost", f64_type, false, f64([&](std::size_t g) -> std::optional<double> {
    return groups[g].avoidable_cost;
  })));
  VANTORA_RETURN_IF_ERROR(
      add("avoidable_cost_proportion", f64_type, false, f64([&](std::size_t g) -> std::optional<double> {
        return fraction(groups[g].avoidable_cost, groups[g].cost);
      })));
  VANTORA_RETURN_IF_ERROR(
      add("avoidable_days", u64_type, false, u64([](const GroupTotals& g) { return g.avoidable_days; })));
  VANTORA_RETURN_IF_ERROR(add("population", f64_type, true, f64([&](std::size_t g) { return populations[g]; })));
  VANTORA_RETURN_IF_ERROR(add("admission_rate_per_10k", f64_type, true, f64([&](std::size_t g) {
    return per_ten_thousand(groups[g].admissions, populations[g]);
  })));
  VANTORA_RETURN_IF_ERROR(add("csap_rate_per_10k", f64_type, true, f64([&](std::size_t g) {
    return per_ten_thousand(groups[g].csap_admissions, populations[g]);
  })));
  // The row count is the number of groups; an empty batch yields every column with zero rows.
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields)), static_cast<std::int64_t>(groups.size()),
                                  std::move(columns));
}

}  // namespace

// Keys are resolved first, so a bad `by` fails even on an empty batch; the population table is
// checked and summed before any admission is read.
Result<std::shared_ptr<arrow::RecordBatch>> evaluate_csap_by(const arrow::RecordBatch& admissions,
                                                             std::span<const std::string> by,
                                                             const arrow::RecordBatch* population) {
  VANTORA_ASSIGN_OR_RETURN(const std::vector<KeyColumn> keys, key_columns(admissions, by));
  std::unordered_map<std::string, double> inhabitants;
  if (population != nullptr) {
    VANTORA_RETURN_IF_ERROR(csap_internal::check_batch_shape(*population));
    VANTORA_RETURN_IF_ERROR(population_by_key(*population, by, inhabitants));
  }

  std::vector<GroupTotals> groups;
  std::vector<std::string> group_keys;
  const std::int64_t rows = admissions.num_rows();
  // Shape, diagnosis and reader lookups run only when there are rows, so an empty batch lacking a
  // diagnosis column still returns an empty result.
  if (rows > 0) {
    VANTORA_RETURN_IF_ERROR(csap_internal::check_batch_shape(admissions));
    VANTORA_ASSIGN_OR_RETURN(const int diagnosis_index, csap_internal::find_diagnosis_column(*admissions.schema()));
    const csap_internal::TextColumn diagnosis(*admissions.column_data(diagnosis_index));
    const csap_internal::CostReader cost = csap_internal::cost_reader(admissions);
    const csap_internal::DaysReader days = csap_internal::days_reader(admissions);
    std::unordered_map<std::string, std::size_t> group_of;
    std::string key;
    // std::visit fixes the concrete cost and days readers once, so the row loop calls them without
    // a per-row dispatch.
    std::visit(
        [&](const auto& cost_at, const auto& days_at) {
          for (std::int64_t row = 0; row < rows; ++row) {
            key_of(keys, row, key);
            // try_emplace inserts the next group index only for a new key and leaves an existing
            // entry alone, so found->second names the group in both cases. group_keys keeps each
            // key by index for the population lookup.
            auto [found, added] = group_of.try_emplace(key, groups.size());
            if (added) {
              groups.push_back(GroupTotals{.first_row = row});
              group_keys.push_back(key);
            }
            GroupTotals& group = groups[found->second];
            const double row_cost = cost_at(row);
            // Every row counts toward admissions and total cost, CSAP or not.
            ++group.admissions;
            group.cost += row_cost;
            // A null diagnosis counts as not CSAP; only rows that pass go on to the CSAP count,
            // avoidable cost and days.
            if (!diagnosis.valid(row) || classify_cid10(diagnosis.at(row)) == kNotCsap) continue;
            ++group.csap_admissions;
            group.avoidable_cost += row_cost;
            group.avoidable_days += days_at(row);
          }
        },
        cost, days);
  }

  // A group keeps a null population when there is no table or no summed row for its key.
  std::vector<std::optional<double>> populations(groups.size());
  if (population != nullptr) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto found = inhabitants.find(group_keys[g]);
      if (found != inhabitants.end()) populations[g] = found->second;
    }
  }
  return assemble(keys, by, groups, populations);
}

}  // namespace vantora
