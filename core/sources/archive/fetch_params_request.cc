/*
 * Copies single-file fetch parameters into the list-shaped request, leaving group and every_year
 * at their defaults so the group comes from extra_filters or the default.
 */
#include "core/sources/archive/fetch_params_request.h"

namespace vantora::archive {

ArchiveRequest archive_request_for(std::string_view source_id, const FetchParams& params) {
  ArchiveRequest request;
  request.source_id = std::string(source_id);
  if (params.jurisdiction) request.jurisdictions.push_back(*params.jurisdiction);
  request.years.push_back(params.year);
  if (params.month) request.months.push_back(*params.month);
  request.extra_filters.insert(params.extra_filters.begin(), params.extra_filters.end());
  return request;
}

}  // namespace vantora::archive
