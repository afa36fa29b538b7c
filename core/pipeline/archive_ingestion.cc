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
  // One per part of a split month, one for a whole file, each with its rows (none when
  // that part was not read).
  std::vector<FileReport> reports;
  std::vector<Batches> batches;
  // Set when the file, or a part of it, could not be had: what the primary server
  // answered, and the error that names every location tried.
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
  // Set: each run of rows goes here as it is decoded (see ArchiveFetchOptions).
  const RunSink* deliver = nullptr;
  // The units of residence a national file's rows are kept for; empty keeps every row.
  const std::vector<std::string_view>* residence_ufs = nullptr;
  // Whether rows carry the `source_file` column: a request of several files.
  bool names_files = false;
  // With `deliver`: the caller's view of each file.
  const DeliveredFileHooks* hooks = nullptr;
};

// Tells the caller that a delivered file is settled; the caller's failure fails the file.
void settle(const Download& d, const DeliveredFile& file, FileReport& report, std::optional<CoreError>& failure) {
  if (d.hooks == nullptr || !d.hooks->settled) return;
  Status kept = d.hooks->settled(file, report);
  if (kept.ok()) return;
  report.status = FileReport::Status::kFailed;
  report.error = kept.error().detail();
  report.rows = 0;
  if (!failure) failure = std::move(kept).error();
}

// Counts the bytes a download delivers, for the file's report.
class CountingTransport final : public Transport {
 public:
  CountingTransport(std::shared_ptr<Transport> inner, std::uint64_t& count) : inner_(std::move(inner)), count_(count) {}
  asio::awaitable<Result<Bytes>> fetch(std::string location) override {
    Result<Bytes> bytes = co_await inner_->fetch(std::move(location));
    if (bytes.ok()) count_ += bytes->size();
    co_return bytes;
  }
  asio::awaitable<Status> fetch_into(std::string location, ChunkSink sink) override {
    co_return co_await inner_->fetch_into(std::move(location), [&](std::span<const std::uint8_t> piece) {
      count_ += piece.size();
      return sink(piece);
    });
  }
  asio::awaitable<Result<std::vector<ftp::ListingEntry>>> list(std::string location) override {
    co_return co_await inner_->list(std::move(location));
  }

 private:
  std::shared_ptr<Transport> inner_;
  std::uint64_t& count_;
};

// What one read of a location brought: its rows, the bytes received, and whether any row
// already went to the deliver sink (no other location may be tried then).
struct LocationRead {
  Result<Batches> batches = Batches{};
  std::uint64_t bytes = 0;
  bool delivered = false;
};

// `location` downloaded and read through the source's mapping as it arrives.
asio::awaitable<LocationRead> read_one_location(const Download& d, std::string location, std::string_view name) {
  LocationRead out;
  EnginePorts ports = d.core->ports;
  ports.transport = std::make_shared<CountingTransport>(d.core->ports.transport, out.bytes);
  Batches runs;
  const std::string file_name(name.substr(name.rfind('/') + 1));
  BatchSink collect = [&](std::shared_ptr<arrow::RecordBatch> run) -> Status {
    if (d.deliver == nullptr) {
      runs.push_back(std::move(run));
      return ok_status();
    }
    out.delivered = true;
    return (*d.deliver)(std::move(run), file_name);
  };
  Status read = co_await d.source->read_location(std::move(location), std::move(ports),
                                                 std::string(file_stem_of(name)), *d.columns, std::move(collect));
  if (read.ok()) {
    out.batches = std::move(runs);
  } else {
    out.batches = std::move(read).error();
  }
  co_return out;
}

// A failure of the download itself (another location may serve the file), as opposed to
// a file that arrived and could not be read.
bool download_failed(const CoreError& error) { return error.kind() == ErrorKind::kTransportClient; }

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
      LocationRead read = co_await read_one_location(d, datasus_primary(place.directory, name), name);
      if (read.batches.ok() || !download_failed(read.batches.error()) || read.delivered) {
        report.path = place.directory + name;
        report.bytes += read.bytes;
        co_return std::move(read.batches);
      }
      if (!primary_failure) primary_failure = read.batches.error();
      keep_asking = read.batches.error().cause() == ErrorCause::kNotPublished;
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
    const std::string& name = first.names.front();
    LocationRead read = co_await read_one_location(d, mirrors[i], name);
    if (read.bytes > 0) {
      print_notice("✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...");
    }
    if (!read.delivered && !read.batches.ok()) {
      // A mirror that fails, or serves another dataset's file, passes the turn on.
      const ErrorKind kind = read.batches.error().kind();
      if (download_failed(read.batches.error()) || kind == ErrorKind::kSchemaIncompatibility) continue;
    }
    report.path = first.directory + name;
    report.bytes += read.bytes;
    co_return std::move(read.batches);
  }
  co_return CoreError::degraded_source(degraded_source_detail(d.source_id, primary, mirrors, *primary_failure))
      .with_cause(degraded_source_cause(*primary_failure));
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

// The `source_file` column of a batch: each row's file name, dictionary-encoded.
arrow::Result<std::shared_ptr<arrow::RecordBatch>> add_source_file(std::shared_ptr<arrow::RecordBatch> batch,
                                                                   std::shared_ptr<arrow::Array> codes,
                                                                   std::shared_ptr<arrow::Array> dictionary) {
  const auto type = arrow::dictionary(arrow::int32(), arrow::utf8());
  ARROW_ASSIGN_OR_RAISE(auto column, arrow::DictionaryArray::FromArrays(type, codes, dictionary));
  return batch->AddColumn(batch->num_columns(), arrow::field(std::string(kSourceFileColumn), type, false), column);
}

// A run of one file's rows with the `source_file` column naming `name`.
Result<std::shared_ptr<arrow::RecordBatch>> with_source_file(std::shared_ptr<arrow::RecordBatch> batch,
                                                             std::string_view name) {
  arrow::StringBuilder names;
  arrow::Int32Builder indices;
  std::shared_ptr<arrow::Array> dictionary;
  std::shared_ptr<arrow::Array> codes;
  arrow::Status built = names.Append(name);
  if (built.ok()) built = indices.AppendEmptyValues(batch->num_rows());
  if (built.ok()) built = names.Finish(&dictionary);
  if (built.ok()) built = indices.Finish(&codes);
  if (!built.ok()) return CoreError::analytical_transform(std::string(kSourceFileColumn) + ": " + built.ToString());
  auto added = add_source_file(std::move(batch), codes, dictionary);
  if (!added.ok()) return CoreError::analytical_transform(added.status().ToString());
  return *std::move(added);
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
  auto added = add_source_file(std::move(batch), codes, dictionary);
  if (!added.ok()) return CoreError::analytical_transform(added.status().ToString());
  return *std::move(added);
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
// A part of a split month that cannot be had leaves the other parts read.
asio::awaitable<ReadFile> read_wanted(const Download& d, const WantedFile& file, const archive::Listings& listings,
                                      bool listed, bool single) {
  ReadFile out;
  const FileCandidate& first = file.candidates.front();
  // Each part of a split month is its own download, in part order.
  std::vector<std::vector<Place>> parts;
  // What the listing said of each part, when it was listed.
  std::vector<std::optional<ftp::ListingEntry>> listed_parts;
  if (std::optional<archive::FileMatch> match = archive::find_in_listings(file, listings)) {
    for (const ftp::ListingEntry& entry : match->entries) {
      parts.push_back({Place{match->candidate->directory, {entry.name}}});
      listed_parts.emplace_back(entry);
    }
  } else if (listed && !single) {
    CoreError absent = archive::not_published_error(file);
    out.reports.push_back(FileReport{.path = first.directory + first.name,
                                     .status = FileReport::Status::kAbsent,
                                     .error = absent.detail()});
    out.batches.emplace_back();
    out.primary_failure = absent;
    out.failure = std::move(absent);
    settle(d, DeliveredFile{.uf = file.uf, .year = file.year, .month = file.month, .name = first.name},
           out.reports.back(), out.failure);
    co_return out;
  } else {
    // No listing: every candidate directory, by the usual names.
    std::vector<Place> places;
    for (const FileCandidate& candidate : file.candidates) {
      places.push_back(Place{candidate.directory, archive::names_without_listing(candidate)});
    }
    parts.push_back(std::move(places));
    listed_parts.emplace_back();
  }
  // Delivered runs are counted in the part's report, kept to the units of residence and
  // named by file, as the collected rows of a fetch are after the last file.
  const bool names_files = d.names_files || parts.size() > 1;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    const std::vector<Place>& places = parts[part];
    const DeliveredFile delivered{.uf = file.uf,
                                  .year = file.year,
                                  .month = file.month,
                                  .name = places.front().names.front(),
                                  .listed = listed_parts[part]};
    if (d.hooks != nullptr && d.hooks->already_held && d.hooks->already_held(delivered)) {
      out.reports.push_back(FileReport{.path = places.front().directory + delivered.name});
      out.batches.emplace_back();
      settle(d, delivered, out.reports.back(), out.failure);
      continue;
    }
    FileReport report;
    Download delivering = d;
    RunSink counted;
    if (d.deliver != nullptr) {
      counted = [&](std::shared_ptr<arrow::RecordBatch> run, std::string_view name) -> Status {
        if (!d.residence_ufs->empty()) {
          VANTORA_ASSIGN_OR_RETURN(run, keep_residents(std::move(run), *d.residence_ufs));
        }
        if (names_files) {
          VANTORA_ASSIGN_OR_RETURN(run, with_source_file(std::move(run), name));
        }
        report.rows += run->num_rows();
        return (*d.deliver)(std::move(run), name);
      };
      delivering.deliver = &counted;
    }
    Result<Batches> batches = co_await download_one(delivering, places, report, out.primary_failure);
    if (report.path.empty()) report.path = places.front().directory + places.front().names.front();
    if (batches.ok()) {
      out.reports.push_back(std::move(report));
      out.batches.push_back(std::move(batches).value());
      settle(d, delivered, out.reports.back(), out.failure);
      continue;
    }
    report.status = batches.error().cause() == ErrorCause::kNotPublished && parts.size() == 1
                        ? FileReport::Status::kAbsent
                        : FileReport::Status::kFailed;
    report.error = batches.error().detail();
    if (!out.failure) out.failure = std::move(batches).error();
    out.reports.push_back(std::move(report));
    out.batches.emplace_back();
    settle(d, delivered, out.reports.back(), out.failure);
  }
  co_return out;
}

// What the workers share. They run on the executor of the ingestion, one strand, so none
// of it needs a lock; the transfers themselves overlap while each worker waits.
struct Pool {
  const Download& d;
  const std::vector<WantedFile>& wanted;
  const archive::Listings& listings;
  const ListingBook& book;
  const ProgressSink& progress;
  std::vector<ReadFile> read;
  std::size_t next = 0;
  FilesProgress done{.files_total = wanted.size()};
};

asio::awaitable<void> work(Pool& pool) {
  while (pool.next < pool.wanted.size() && !co_await cancelled()) {
    const std::size_t i = pool.next++;
    pool.read[i] = co_await read_wanted(pool.d, pool.wanted[i], pool.listings, all_listed(pool.wanted[i], pool.book),
                                        pool.wanted.size() == 1);
    ++pool.done.files_done;
    for (const FileReport& report : pool.read[i].reports) pool.done.bytes_done += report.bytes;
    if (pool.progress) pool.progress(pool.done);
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
  const Download d{.source_id = request.archive->source_id,
                   .core = &core,
                   .source = source.get(),
                   .mirrored = !source->mirror_urls(sample).empty(),
                   .columns = &options.columns,
                   .deliver = options.deliver ? &options.deliver : nullptr,
                   .residence_ufs = &request.residence_ufs,
                   .names_files = wanted.size() > 1,
                   .hooks = options.deliver ? &options.file_hooks : nullptr};
  // Delivered rows leave in request order: one file at a time.
  const std::size_t connections = options.deliver ? 1 : options.connections;

  // Each directory once, before any file: a listing serves every file it holds.
  ListingBook book;
  for (std::string_view directory : archive::directories_to_list(wanted)) {
    Result<std::vector<ftp::ListingEntry>> entries = co_await core.ports.transport->list(listing_location(directory));
    book.emplace(std::string(directory),
                 entries.ok() ? std::optional(std::move(entries).value()) : std::nullopt);
  }
  const archive::Listings listings = listed_only(book);

  Pool pool{d, wanted, listings, book, options.progress, std::vector<ReadFile>(wanted.size())};
  co_await workers(pool, std::clamp<std::size_t>(connections, 1, wanted.size()));
  std::vector<ReadFile>& read = pool.read;
  if (wanted.size() == 1 && read.front().failure) {
    out.primary_location = datasus_primary(wanted.front().candidates.front().directory,
                                           wanted.front().candidates.front().name);
    out.primary_failure = read.front().primary_failure;
    out.failure = read.front().failure;
    out.files = std::move(read.front().reports);
    co_return out;
  }
  Batches batches;
  bool any_read = false;
  bool all_absent = true;
  const CoreError* first_failure = nullptr;
  for (ReadFile& file : read) {
    if (file.failure && first_failure == nullptr) first_failure = &*file.failure;
    for (std::size_t part = 0; part < file.reports.size(); ++part) {
      FileReport& report = file.reports[part];
      if (report.status != FileReport::Status::kOk) {
        all_absent = all_absent && report.status == FileReport::Status::kAbsent;
      }
      for (auto& batch : file.batches[part]) {
        if (!request.residence_ufs.empty()) {
          VANTORA_CO_ASSIGN_OR_RETURN(batch, keep_residents(std::move(batch), request.residence_ufs));
        }
        report.rows += batch->num_rows();
      }
      any_read = any_read || report.status == FileReport::Status::kOk;
      // The provenance record names the first file read where it was read.
      if (report.status == FileReport::Status::kOk && out.primary_location.empty()) {
        out.primary_location = join(endpoint::kDatasusFtp, report.path);
      }
      batches.insert(batches.end(), file.batches[part].begin(), file.batches[part].end());
      out.files.push_back(std::move(report));
    }
  }
  const std::string summary = incomplete_files_summary(request.archive->source_id, out.files);
  if (!any_read || (options.strict && first_failure != nullptr)) {
    std::string detail = summary.empty() ? std::string("Nenhum arquivo lido") : summary;
    if (first_failure != nullptr) detail.append("\n").append(first_failure->detail());
    CoreError error = all_absent ? CoreError::not_found(std::move(detail)).with_cause(ErrorCause::kNotPublished)
                                 : CoreError::degraded_source(std::move(detail));
    co_return error;
  }
  if (options.deliver) co_return out;
  std::shared_ptr<arrow::RecordBatch> joined;
  if (batches.size() == 1) {
    joined = batches.front();
  } else {
    VANTORA_CO_ASSIGN_OR_RETURN(joined, concatenate_batches(batches));
  }
  // A one-file request keeps the source's own schema; a split month names its parts.
  if (out.files.size() > 1) {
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
