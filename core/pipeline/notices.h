// Notices of the ingestion pipeline: one complete line each, opening with a status sign
// ("ℹ" information, "✓" success, "⚠" warning) and "[Vantora]". They go to the sink set
// by the host program, or else to file descriptor 1 in a single write per line, so lines
// from concurrent ingestions never mix.
#pragma once

#include <functional>
#include <string_view>

namespace vantora {

enum class NoticeLevel { kInfo, kWarning };

// Receives every notice. Called on the runtime's worker threads, possibly from several
// at once, inside the ingestion: it must be quick and must not wait for the thread that
// drives the ingestion.
using NoticeSink = std::function<void(NoticeLevel level, std::string_view line)>;

// Sends later notices to `sink`; an empty sink sends them to the console again.
void set_notice_sink(NoticeSink sink);

// Sends one notice; its level follows its status sign ("⚠" is a warning).
void print_notice(std::string_view line);

// The console: `line` and a line feed written to file descriptor 1 in one call.
void write_notice_to_console(std::string_view line);

}  // namespace vantora
