/*
 * Lists, without downloading, the files a DATASUS archive request would fetch, as one Arrow record
 * batch. list_archive_files validates the request against the current UTC year and resolves the
 * wanted files. It then lists each needed directory once on the primary server and matches the
 * wanted files against those listings. listing_batch builds one row per matched file, through
 * append, in the columns of archive_listing_schema.
 */
#include "core/pipeline/archive_listing.h"

#include <string>
#include <vector>

#include <arrow/builder.h>

#include "core/pipeline/archive_ingestion.h"
#include "core/sources/archive/listed_files.h"
#include "core/sources/archive/resolution.h"
#include "core/sources/archive/validation.h"
#include "core/sources/location.h"

namespace vantora {
namespace {

// Prefix of the error raised when a listing column cannot be built.
constexpr std::string_view kListingColumns = "listagem de arquivos";

// One builder per column; the timestamp builder must be given its type and memory pool.
struct ListingBuilders {
  arrow::StringBuilder path, name, group, jurisdiction, part;
  arrow::UInt64Builder size;
  arrow::TimestampBuilder modified{arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), arrow::default_memory_pool()};
  arrow::UInt16Builder year;
  arrow::UInt8Builder month;
};

// Size, modification time, month and part become nulls when absent; a part character such as 'a'
// becomes the one-letter string "a".
arrow::Status append(ListingBuilders& b, const archive::ListedFile& listed) {
  const ftp::ListingEntry& entry = listed.entry;
  ARROW_RETURN_NOT_OK(b.path.Append(listed.candidate->directory + entry.name));
  ARROW_RETURN_NOT_OK(b.name.Append(entry.name));
  ARROW_RETURN_NOT_OK(entry.size ? b.size.Append(*entry.size) : b.size.AppendNull());
  ARROW_RETURN_NOT_OK(entry.modified ? b.modified.Append(*entry.modified) : b.modified.AppendNull());
  ARROW_RETURN_NOT_OK(b.group.Append(std::string(listed.file->group->code)));
  ARROW_RETURN_NOT_OK(b.jurisdiction.Append(std::string(listed.file->uf)));
  ARROW_RETURN_NOT_OK(b.year.Append(listed.file->year));
  ARROW_RETURN_NOT_OK(listed.file->month ? b.month.Append(*listed.file->month) : b.month.AppendNull());
  return listed.part ? b.part.Append(std::string(1, *listed.part)) : b.part.AppendNull();
}

Result<std::shared_ptr<arrow::RecordBatch>> listing_batch(const std::vector<archive::ListedFile>& files) {
  ListingBuilders b;
  // Column indexes must follow the field order of archive_listing_schema.
  std::vector<std::shared_ptr<arrow::Array>> columns(9);
  const auto built = [&]() -> arrow::Status {
    for (const archive::ListedFile& listed : files) ARROW_RETURN_NOT_OK(append(b, listed));
    ARROW_RETURN_NOT_OK(b.path.Finish(&columns[0]));
    ARROW_RETURN_NOT_OK(b.name.Finish(&columns[1]));
    ARROW_RETURN_NOT_OK(b.size.Finish(&columns[2]));
    ARROW_RETURN_NOT_OK(b.modified.Finish(&columns[3]));
    ARROW_RETURN_NOT_OK(b.group.Finish(&columns[4]));
    ARROW_RETURN_NOT_OK(b.jurisdiction.Finish(&columns[5]));
    ARROW_RETURN_NOT_OK(b.year.Finish(&columns[6]));
    ARROW_RETURN_NOT_OK(b.month.Finish(&columns[7]));
    return b.part.Finish(&columns[8]);
  }();
  // Any builder failure, from an append or a finish, is reported as an analytical-transform error.
  if (!built.ok()) return CoreError::analytical_transform(std::string(kListingColumns) + ": " + built.ToString());
  // Each listed file appended exactly one value to every builder, so the row count is
  // files.size().
  return arrow::RecordBatch::Make(archive_listing_schema(), static_cast<std::int64_t>(files.size()),
                                  std::move(columns));
}

}  // namespace

// Only size, modified, month and part are nullable, matching the fields append may leave null.
std::shared_ptr<arrow::Schema> archive_listing_schema() {
  return arrow::schema({
      arrow::field("path", arrow::utf8(), false),
      arrow::field("name", arrow::utf8(), false),
      arrow::field("size", arrow::uint64()),
      arrow::field("modified", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC")),
      arrow::field("group", arrow::utf8(), false),
      arrow::field("jurisdiction", arrow::utf8(), false),
      arrow::field("year", arrow::uint16(), false),
      arrow::field("month", arrow::uint8()),
      arrow::field("part", arrow::utf8()),
  });
}

asio::awaitable<Result<std::shared_ptr<arrow::RecordBatch>>> list_archive_files(
    std::shared_ptr<const EngineCore> core, archive::ArchiveRequest request) {
  // An invalid request fails here, before any directory is listed.
  VANTORA_CO_ASSIGN_OR_RETURN(archive::CheckedRequest checked,
                              archive::validate_request(request, current_utc_year()));
  const std::vector<archive::WantedFile> wanted = archive::resolve_files(checked);
  archive::Listings listings;
  for (std::string_view directory : archive::directories_to_list(wanted)) {
    // An empty file name gives the directory's own location on the primary server.
    const std::string location = datasus_primary(directory, "");
    Result<std::vector<ftp::ListingEntry>> entries = co_await core->ports.transport->list(location);
    if (entries.ok()) {
      listings.emplace(std::string(directory), std::move(entries).value());
    } else if (entries.error().cause() == ErrorCause::kNotPublished) {
      listings.emplace(std::string(directory), std::vector<ftp::ListingEntry>{});
    } else {
      // Any other listing failure ends the whole request, with no partial batch and no mirror
      // tried.
      co_return std::move(entries).error();
    }
  }
  // Only wanted files found in some listing become rows.
  co_return listing_batch(archive::files_in_listings(wanted, listings));
}

}  // namespace vantora
