// The request every source receives today (one jurisdiction or none, one year, one month
// or none) as an archive request, so that the single-file path and the many-file path
// check and resolve requests the same way.
#pragma once

#include <string_view>

#include "core/sources/archive/archive_request.h"
#include "core/sources/source.h"

namespace vantora::archive {

// `params` as an archive request of `source_id`: the jurisdiction as the only item (none
// when absent, which resolution reads as the whole country), the year, the month when
// given (none means all twelve for a monthly source), and the filters unchanged.
ArchiveRequest archive_request_for(std::string_view source_id, const FetchParams& params);

}  // namespace vantora::archive
