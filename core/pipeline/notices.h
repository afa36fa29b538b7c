// Console notices of the ingestion pipeline: one complete line per notice, written to
// file descriptor 1 in a single call so lines from concurrent ingestions never mix.
#pragma once

#include <string_view>

namespace vantora {

void print_notice(std::string_view line);

}  // namespace vantora
