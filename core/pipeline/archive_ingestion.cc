#include "core/pipeline/archive_ingestion.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <asio/cancellation_state.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include "core/domain/federative_units.h"
#include "core/pipeline/concatenation.h"
#include "core/pipeline/degraded_source.h"
#include "core/pipeline/notices.h"
#include "core/sources/archive/resolution.h"
#include "core/sources/location.h"

namespace vantora {
namespace {

using namespace asio::experimental::awaitable_operators;
using archive::FileCandidate;
using archive::WantedFile;

constexpr std::string_view kSourceFileColumn = "source_file";

// The columns that hold the municipality of residence, in the sources whose national files
// a residence filter applies to (SINAN's first).
constexpr std::string_view kResidenceColumns[] = {"patient_municipality", "municipality_residence"};

// A directory's listing, or nothing when it could not be listed.
using ListingBook = std::map<std::string, std::optional<std::vector<ftp::ListingEntry>>, std::less<>>;

struct ReadFile {
  Batches batches;
  FileReport report;
  // Set when the file could not be had: what the primary server answered, and the error
  // that names every location tried.
  std::optional<CoreError> primary_failure;
  std::optional<CoreError> failure;
};

std::string listing_location(std::string_view directory) { return datasus_primary(directory, ""); }

// Where one file (or one part) may be: directories, each with the names to ask for there.
struct Place {
  std::string directory;
  std::vector<std::string> names;
};

struct Download {
  std::string_view source_id;
  const EngineCore* core;
  const DataSource* source;
  // Whether the source is published on the mirrors too (some systems are not).
  bool mirrored = true;
  // The raw fields and labels asked for beside the canonical columns.
  const RecordColumns* columns = nullptr;
};

// Whether the ingestion was cancelled (Ctrl-C): no other name, place or mirror is tried then.
asio::awaitable<bool> cancelled() {
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// One file from the primary server, each place and name in turn, then from the mirrors of
// the first place; the bytes read through the source's mapping. Another name or place is tried
// only after a "does not exist" answer: a server that fails otherwise would fail again. A
// mirror that serves another dataset's file passes the turn on.
asio::awaitable<Result<Batches>> download_one(const Download& d, const std::vector<Place>& places,
                                              FileReport& report, std::optional<CoreError>& primary_failure) {
  const std::string primary = datasus_primary(places.front().directory, places.front().names.front());
  bool keep_asking = true;
  for (const Place& place : places) {
    for (const std::string& name : place.names) {
      if (!keep_asking) break;
      Result<Bytes> bytes = co_await d.core->ports.transport->fetch(datasus_primary(place.directory, name));
      if (bytes.ok()) {
        report.path = place.directory + name;
        report.bytes += bytes->size();
        co_return d.source->normalise_records(*bytes, d.core->ports, file_stem_of(name), *d.columns);
      }
      if (!primary_failure) primary_failure = bytes.error();
      keep_asking = bytes.error().cause() == ErrorCause::kNotPublished;
    }
  }
  if (co_await cancelled()) co_return *primary_failure;
  // The mirrors copy the main server's tree: the first place stands for the file there.
  const Place& first = places.front();
  const std::vector<std::string> mirrors =
      d.mirrored ? datasus_mirrors(first.directory, first.names.front()) : std::vector<std::string>{};
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    print_notice("ℹ [Vantora] Tentando espelho de contingência #" + std::to_string(i + 1) + "/" +
                 std::to_string(mirrors.size()) + " para '" + std::string(d.source_id) + "': " + mirrors[i]);
    Result<Bytes> bytes = co_await d.core->ports.transport->fetch(mirrors[i]);
    if (!bytes.ok()) continue;
    print_notice("✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...");
    const std::string& name = first.names.front();
    Result<Batches> normalised = d.source->normalise_records(*bytes, d.core->ports, file_stem_of(name), *d.columns);
    if (!normalised.ok() && normalised.error().kind() == ErrorKind::kSchemaIncompatibility) continue;
    report.path = first.directory + name;
    report.bytes += bytes->size();
    co_return normalised;
  }
  co_return CoreError::degraded_source(degraded_source_detail(d.source_id, primary, mirrors, *primary_failure))
      .with_cause(degraded_source_cause(*primary_failure));
}

// Whether every candidate directory of `file` was listed.
bool all_listed(const WantedFile& file, const ListingBook& book) {
  return std::all_of(file.candidates.begin(), file.candidates.end(), [&](const FileCandidate& candidate) {
    const auto found = book.find(candidate.directory);
    return found != book.end() && found->second.has_value();
  });
}

archive::Listings listed_only(const ListingBook& book) {
  archive::Listings listings;
  for (const auto& [directory, entries] : book) {
    if (entries) listings.emplace(directory, *entries);
  }
  return listings;
}

// `single`: the request's only file, which keeps the one-file behaviour: a listing that
// lacks it does not settle the matter, the primary and the mirrors are asked as before.
asio::awaitable<ReadFile> read_wanted(const Download& d, const WantedFile& file, const archive::Listings& listings,
                                      bool listed, bool single) {
  ReadFile out;
  const FileCandidate& first = file.candidates.front();
  out.report.path = first.directory + first.name;
  // Each part of a split month is its own download, in part order.
  std::vector<std::vector<Place>> parts;
  if (std::optional<archive::FileMatch> match = archive::find_in_listings(file, listings)) {
    for (const ftp::ListingEntry& entry : match->entries) {
      parts.push_back({Place{match->candidate->directory, {entry.name}}});
    }
  } else if (listed && !single) {
    out.report.status = FileReport::Status::kAbsent;
    CoreError absent = archive::not_published_error(file);
    out.report.error = absent.detail();
    out.primary_failure = absent;
    out.failure = std::move(absent);
    co_return out;
  } else {
    // No listing: every candidate directory, by the usual names.
    std::vector<Place> places;
    for (const FileCandidate& candidate : file.candidates) {
      places.push_back(Place{candidate.directory, archive::names_without_listing(candidate)});
    }
    parts.push_back(std::move(places));
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    FileReport part_report;
    Result<Batches> batches = co_await download_one(d, parts[i], part_report, out.primary_failure);
    // The first part names the file.
    if (i == 0) out.report.path = part_report.path.empty() ? out.report.path : part_report.path;
    out.report.bytes += part_report.bytes;
    if (!batches.ok()) {
      out.report.status = batches.error().cause() == ErrorCause::kNotPublished && parts.size() == 1
                              ? FileReport::Status::kAbsent
                              : FileReport::Status::kFailed;
      out.report.error = batches.error().detail();
      out.failure = std::move(batches).error();
      out.batches.clear();
      co_return out;
    }
    for (auto& batch : *batches) out.batches.push_back(std::move(batch));
  }
  co_return out;
}

// The rows of `batch` whose residence lies in one of `ufs`, by the municipality code's
// first two digits (the unit's IBGE code).
Result<std::shared_ptr<arrow::RecordBatch>> keep_residents(std::shared_ptr<arrow::RecordBatch> batch,
                                                           const std::vector<std::string_view>& ufs) {
  std::shared_ptr<arrow::Array> column;
  for (std::string_view name : kResidenceColumns) {
    if ((column = batch->GetColumnByName(std::string(name)))) break;
  }
  if (!column || column->type_id() != arrow::Type::STRING) return batch;
  std::vector<std::string_view> prefixes;
  for (std::string_view uf : ufs) {
    if (const FederativeUnit* unit = find_federative_unit(uf)) prefixes.push_back(unit->ibge_code);
  }
  const auto& codes = static_cast<const arrow::StringArray&>(*column);
  const auto kept = [&](std::int64_t row) {
    if (codes.IsNull(row)) return false;
    const std::string_view code = codes.GetView(row);
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return code.starts_with(p); });
  };
  // Runs of kept rows as slices: no copy until the final concatenation.
  Batches runs;
  for (std::int64_t row = 0; row < batch->num_rows();) {
    if (!kept(row)) {
      ++row;
      continue;
    }
    std::int64_t end = row;
    while (end < batch->num_rows() && kept(end)) ++end;
    runs.push_back(batch->Slice(row, end - row));
    row = end;
  }
  if (runs.empty()) return batch->Slice(0, 0);
  if (runs.size() == 1) return runs.front();
  return concatenate_batches(runs);
}

// The batch with the `source_file` column appended: each row's file name, dictionary-encoded.
Result<std::shared_ptr<arrow::RecordBatch>> with_source_files(std::shared_ptr<arrow::RecordBatch> batch,
                                                              const std::vector<FileReport>& files) {
  arrow::StringBuilder names;
  arrow::Int32Builder indices;
  std::int32_t index = 0;
  for (const FileReport& file : files) {
    if (file.status != FileReport::Status::kOk) continue;
    const std::string_view path = file.path;
    if (!names.Append(path.substr(path.rfind('/') + 1)).ok()) return CoreError::analytical_transform(std::string(kSourceFileColumn));
    for (std::int64_t row = 0; row < file.rows; ++row) {
      if (!indices.Append(index).ok()) return CoreError::analytical_transform(std::string(kSourceFileColumn));
    }
    ++index;
  }
  std::shared_ptr<arrow::Array> dictionary;
  std::shared_ptr<arrow::Array> codes;
  if (!names.Finish(&dictionary).ok() || !indices.Finish(&codes).ok()) {
    return CoreError::analytical_transform(std::string(kSourceFileColumn));
  }
  const auto type = arrow::dictionary(arrow::int32(), arrow::utf8());
  auto column = arrow::DictionaryArray::FromArrays(type, codes, dictionary);
  if (!column.ok()) return CoreError::analytical_transform(column.status().ToString());
  auto added = batch->AddColumn(batch->num_columns(), arrow::field(std::string(kSourceFileColumn), type, false),
                                *column);
  if (!added.ok()) return CoreError::analytical_transform(added.status().ToString());
  return *std::move(added);
}

// What the workers share. They run on the executor of the ingestion, one strand, so none
// of it needs a lock; the transfers themselves overlap while each worker waits.
struct Pool {
  const Download& d;
  const std::vector<WantedFile>& wanted;
  const archive::Listings& listings;
  const ListingBook& book;
  std::vector<ReadFile> read;
  std::size_t next = 0;
};

asio::awaitable<void> work(Pool& pool) {
  while (pool.next < pool.wanted.size() && !co_await cancelled()) {
    const std::size_t i = pool.next++;
    pool.read[i] = co_await read_wanted(pool.d, pool.wanted[i], pool.listings, all_listed(pool.wanted[i], pool.book),
                                        pool.wanted.size() == 1);
  }
}

// `count` workers joined with &&: the call completes when every one has, and a cancellation
// of the ingestion (Ctrl-C) reaches each of them before the shared state goes.
asio::awaitable<void> workers(Pool& pool, std::size_t count) {
  if (count <= 1) co_return co_await work(pool);
  co_await (work(pool) && workers(pool, count - 1));
}

}  // namespace

int current_utc_year() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

asio::awaitable<Result<ArchiveAcquisition>> acquire_archive_files(const EngineCore& core,
                                                                   std::shared_ptr<const DataSource> source,
                                                                   archive::CheckedRequest request,
                                                                   ArchiveFetchOptions options) {
  const std::vector<WantedFile> wanted = archive::resolve_files(request);
  ArchiveAcquisition out;
  if (wanted.empty()) co_return CoreError::validation("A requisição não abrange nenhum arquivo publicado");
  FetchParams sample;
  sample.year = wanted.front().year;
  const Download d{request.archive->source_id, &core, source.get(), !source->mirror_urls(sample).empty(),
                   &options.columns};

  // Each directory once, before any file: a listing serves every file it holds.
  ListingBook book;
  for (std::string_view directory : archive::directories_to_list(wanted)) {
    Result<std::vector<ftp::ListingEntry>> entries = co_await core.ports.transport->list(listing_location(directory));
    book.emplace(std::string(directory),
                 entries.ok() ? std::optional(std::move(entries).value()) : std::nullopt);
  }
  const archive::Listings listings = listed_only(book);

  Pool pool{d, wanted, listings, book, std::vector<ReadFile>(wanted.size())};
  co_await workers(pool, std::clamp<std::size_t>(options.connections, 1, wanted.size()));
  std::vector<ReadFile>& read = pool.read;
  if (wanted.size() == 1 && read.front().failure) {
    out.primary_location = datasus_primary(wanted.front().candidates.front().directory,
                                           wanted.front().candidates.front().name);
    out.primary_failure = read.front().primary_failure;
    out.failure = read.front().failure;
    out.files.push_back(read.front().report);
    co_return out;
  }
  Batches batches;
  bool all_absent = true;
  const CoreError* first_failure = nullptr;
  for (ReadFile& file : read) {
    if (file.failure) {
      if (first_failure == nullptr) first_failure = &*file.failure;
      all_absent = all_absent && file.report.status == FileReport::Status::kAbsent;
    }
    for (auto& batch : file.batches) {
      if (!request.residence_ufs.empty()) {
        VANTORA_CO_ASSIGN_OR_RETURN(batch, keep_residents(std::move(batch), request.residence_ufs));
      }
    }
    for (auto& batch : file.batches) file.report.rows += batch->num_rows();
    // The provenance record names the first file read where it was read.
    if (!file.failure && out.primary_location.empty()) {
      out.primary_location = join(endpoint::kDatasusFtp, file.report.path);
    }
    batches.insert(batches.end(), file.batches.begin(), file.batches.end());
    out.files.push_back(std::move(file.report));
  }
  const std::string summary = incomplete_files_summary(request.archive->source_id, out.files);
  if (batches.empty() || (options.strict && first_failure != nullptr)) {
    std::string detail = summary.empty() ? std::string("Nenhum arquivo lido") : summary;
    if (first_failure != nullptr) detail.append("\n").append(first_failure->detail());
    CoreError error = all_absent ? CoreError::not_found(std::move(detail)).with_cause(ErrorCause::kNotPublished)
                                 : CoreError::degraded_source(std::move(detail));
    co_return error;
  }
  std::shared_ptr<arrow::RecordBatch> joined;
  if (batches.size() == 1) {
    joined = batches.front();
  } else {
    VANTORA_CO_ASSIGN_OR_RETURN(joined, concatenate_batches(batches));
  }
  // A one-file request keeps the source's own schema.
  if (wanted.size() > 1) {
    VANTORA_CO_ASSIGN_OR_RETURN(joined, with_source_files(std::move(joined), out.files));
  }
  out.batches = {std::move(joined)};
  co_return out;
}

std::string incomplete_files_summary(std::string_view source_id, const std::vector<FileReport>& files) {
  std::string absent;
  std::string failed;
  std::size_t missing = 0;
  for (const FileReport& file : files) {
    if (file.status == FileReport::Status::kOk) continue;
    ++missing;
    std::string& list = file.status == FileReport::Status::kAbsent ? absent : failed;
    list.append(list.empty() ? "" : ", ").append(file.path.substr(file.path.rfind('/') + 1));
  }
  if (missing == 0) return {};
  std::string out = std::to_string(missing) + " de " + std::to_string(files.size()) + " arquivos de '" +
                    std::string(source_id) + "' não foram lidos.";
  if (!absent.empty()) out.append(" Não publicados: ").append(absent).append(".");
  if (!failed.empty()) out.append(" Com falha: ").append(failed).append(".");
  return out;
}

}  // namespace vantora
