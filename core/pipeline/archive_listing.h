// What a DATASUS archive publishes for a request: the files found in the listings of the
// directories the request's eras name, one row per published file (each part of a split
// month its own row). Nothing is downloaded.
//
// A directory the server says does not exist (a preliminary directory not created yet)
// holds nothing; any other listing failure ends the call, since what the server publishes
// cannot be told then.
#pragma once

#include <memory>

#include <arrow/record_batch.h>
#include <asio/awaitable.hpp>

#include "core/domain/error.h"
#include "core/pipeline/engine_core.h"
#include "core/sources/archive/archive_request.h"

namespace vantora {

// Columns: path (directory and name from the server root), name, size (bytes, null when
// the listing does not say), modified (timestamp, seconds, UTC; null when unknown), group,
// jurisdiction ("BR" for a national file), year, month (null for annual sources) and part
// ("a", "b", ... for a part of a split month, null otherwise). Rows in request order.
std::shared_ptr<arrow::Schema> archive_listing_schema();

asio::awaitable<Result<std::shared_ptr<arrow::RecordBatch>>> list_archive_files(
    std::shared_ptr<const EngineCore> core, archive::ArchiveRequest request);

}  // namespace vantora
