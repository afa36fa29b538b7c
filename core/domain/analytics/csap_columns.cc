/*
 * Finds the columns the CSAP evaluation and enrichment read, and refuses malformed batches. Each
 * role has four candidate names and a list of accepted Arrow type ids. find_role_column tries the
 * names in their listed order and scans the whole schema for each name, so a preferred name wins
 * even over an earlier field with a later name. find_diagnosis_column turns a miss into the shared
 * error text, and check_batch_shape wraps Arrow's own validation.
 */
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <array>
#include <span>
#include <string>

#include "core/domain/analytics/csap_columns_internal.h"

namespace vantora::csap_internal {

namespace {

struct RoleSpec {
  std::array<std::string_view, 4> names;
  std::span<const arrow::Type::type> accepted;
};

// Only 32-bit-offset UTF-8 counts as text; large and view strings are passed over.
constexpr arrow::Type::type kDiagnosisTypes[] = {arrow::Type::STRING};
constexpr arrow::Type::type kCostTypes[] = {arrow::Type::DOUBLE, arrow::Type::FLOAT, arrow::Type::INT64,
                                            arrow::Type::UINT64, arrow::Type::STRING};
constexpr arrow::Type::type kLengthOfStayTypes[] = {arrow::Type::UINT8, arrow::Type::UINT16,
                                                    arrow::Type::UINT32, arrow::Type::INT32,
                                                    arrow::Type::INT64, arrow::Type::STRING};

constexpr RoleSpec kDiagnosis{{"primary_diagnosis", "main_diagnosis_icd10", "diag_princ", "DIAG_PRINC"},
                              kDiagnosisTypes};
constexpr RoleSpec kCost{{"total_cost", "total_paid_amount", "val_tot", "VAL_TOT"}, kCostTypes};
constexpr RoleSpec kLengthOfStay{{"length_of_stay", "length_of_stay_days", "dias_perm", "DIAS_PERM"},
                                 kLengthOfStayTypes};

// Every role except diagnosis and cost falls to the default, which is how kLengthOfStay gets its
// spec.
const RoleSpec& role_of(ColumnRole role) {
  switch (role) {
    case ColumnRole::kDiagnosis:
      return kDiagnosis;
    case ColumnRole::kCost:
      return kCost;
    default:
      return kLengthOfStay;
  }
}

bool accepted(const RoleSpec& role, arrow::Type::type id) {
  for (arrow::Type::type candidate : role.accepted) {
    if (candidate == id) return true;
  }
  return false;
}

}  // namespace

// For fields [diag_princ, primary_diagnosis], both STRING, this returns 1 because
// primary_diagnosis is tried first. A primary_diagnosis of type INT64 is skipped, and the search
// moves on to the next name.
int find_role_column(const arrow::Schema& schema, ColumnRole role) {
  const RoleSpec& wanted = role_of(role);
  const auto& fields = schema.fields();
  for (std::string_view name : wanted.names) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i]->name() == name && accepted(wanted, fields[i]->type()->id())) {
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

Result<int> find_diagnosis_column(const arrow::Schema& schema) {
  const int index = find_role_column(schema, ColumnRole::kDiagnosis);
  // A diagnosis column that is absent or has an unaccepted type gives the same
  // schema-incompatibility error.
  if (index < 0) return CoreError::schema_incompatibility(std::string(kNoDiagnosisColumn));
  return index;
}

Status check_batch_shape(const arrow::RecordBatch& batch) {
  // Any inconsistency between the columns, the schema and the row count is reported here, before
  // the raw readers index into the buffers.
  const arrow::Status status = batch.Validate();
  if (!status.ok()) return CoreError::analytical_transform(status.ToString());
  return ok_status();
}

}  // namespace vantora::csap_internal
