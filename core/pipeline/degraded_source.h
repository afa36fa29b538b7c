// The text of the error that ends an acquisition when neither the primary server nor any
// mirror served the file: shared by the single-source and the archive pipelines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"

namespace vantora {

// Names every remote location tried, in order, and the primary failure with its kind's
// prefix once: the transport's final error already opens its detail with the display
// text of its last attempt, which carries the same prefix.
std::string degraded_source_detail(std::string_view source_id, std::string_view primary_location,
                                   const std::vector<std::string>& mirrors, const CoreError& primary_failure);

// The cause the degraded-source error carries: the primary failure's own, or "corrupt
// payload" when the primary server answered with bytes that do not decode, so a caller
// tells a broken answer from a server out of reach.
ErrorCause degraded_source_cause(const CoreError& primary_failure);

}  // namespace vantora
