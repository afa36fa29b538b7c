/*
 * Writes a DATASUS archive request as a partitioned Parquet dataset, one file per archive file,
 * under source=/uf=/year=[/month=] directories. write_dataset validates the request, wraps the
 * transport so each payload is logged, and drives acquire_archive_files with DatasetWriter's
 * hooks. already_held is asked before each file, take writes each run, and settled finishes the
 * file. A file whose footer records the same listed size, modification time and reading is not
 * refetched, and one whose payload digest and reading match is kept as it is; any other is
 * committed with its own provenance manifest in its metadata.
 */
#include "core/pipeline/dataset_writer.h"

#include <optional>
#include <system_error>
#include <utility>

#include <arrow/record_batch.h>
#include <nlohmann/json.hpp>

#include "core/infrastructure/provenance/fair_manifest.h"
#include "core/infrastructure/storage/provenance_parquet.h"
#include "core/infrastructure/storage/streaming_parquet_file.h"
#include "core/pipeline/batch_steps.h"
#include "core/pipeline/payload_record.h"
#include "core/sources/archive/datasus_archives.h"
#include "core/sources/archive/resolution.h"
#include "core/sources/archive/validation.h"
#include "core/sources/location.h"

namespace vantora {
namespace {

// Followed by the file's name: a file reported read of which no payload was recorded.
constexpr std::string_view kNoPayloadMessage = "Nenhum conteúdo recebido de ";

// The partition path says which file a row came from.
constexpr std::string_view kSourceFileColumn = "source_file";

// The run as the dataset keeps it: without `source_file`, through the batch steps.
Result<std::shared_ptr<arrow::RecordBatch>> dataset_run(const IngestionRequest& request,
                                                        std::shared_ptr<arrow::RecordBatch> run) {
  // source_file is dropped because the partition path already tells which file a row came from.
  const int named = run->schema()->GetFieldIndex(std::string(kSourceFileColumn));
  if (named >= 0) {
    auto removed = run->RemoveColumn(named);
    if (!removed.ok()) return CoreError::analytical_transform(removed.status().ToString());
    run = *std::move(removed);
  }
  return run_batch_steps(request, std::move(run));
}

// What, beside its payload, decides what a dataset file holds: the columns and labels
// asked, the record conditions, the units whose residents a national file was kept to,
// and the batch steps. A file kept from another reading would not be what this call asks.
std::string reading_of(const IngestionRequest& request, const std::vector<std::string_view>& residence_ufs) {
  const RecordColumns& columns = request.params.columns;
  // ordered_json keeps keys in insertion order, so the same request always dumps the same string;
  // the string is compared byte for byte with the one stored in footers.
  nlohmann::ordered_json reading;
  switch (columns.mode) {
    case RecordColumns::Mode::kCanonical: reading["columns"] = "canonical"; break;
    case RecordColumns::Mode::kAll: reading["columns"] = "all"; break;
    case RecordColumns::Mode::kNamed: reading["columns"] = columns.names; break;
  }
  reading["labels"] = columns.labels;
  nlohmann::ordered_json where = nlohmann::ordered_json::array();
  for (const FieldCondition& condition : columns.where) {
    nlohmann::ordered_json forms = nlohmann::ordered_json::array();
    for (const ValueMatch& form : condition.any_of) {
      // Each form is stored as a positional array: its kind as a number, then its text and bounds.
      forms.push_back({static_cast<int>(form.kind), form.text, form.low, form.high, form.low_day, form.high_day});
    }
    where.push_back({{"field", condition.field}, {"any_of", std::move(forms)}});
  }
  reading["where"] = std::move(where);
  reading["residence"] = std::vector<std::string>(residence_ufs.begin(), residence_ufs.end());
  // JSON null when no H3 resolution is asked.
  reading["h3"] = request.assign_h3 ? nlohmann::ordered_json(*request.assign_h3) : nlohmann::ordered_json();
  reading["csap"] = request.enrich_csap;
  return reading.dump();
}

// One request's dataset files, one at a time in request order: the hooks and the sink
// of acquire_archive_files.
class DatasetWriter {
 public:
  DatasetWriter(const IngestionRequest& request, std::string reading, std::shared_ptr<const DataSource> source,
                std::filesystem::path root, std::shared_ptr<PayloadLog> log)
      : request_(request),
        reading_(std::move(reading)),
        source_(std::move(source)),
        root_(std::move(root)),
        log_(std::move(log)) {}

  // Before each file: remembers where it goes, and whether the dataset holds it already.
  bool already_held(const DeliveredFile& file) {
    // current_ is set before any early return, because partition(), which take and keep call for
    // this file's target, reads it.
    current_ = file;
    held_rows_.reset();
    // Without a listed size and modification time there is nothing to compare, so the file is
    // fetched.
    if (!file.listed || !file.listed->size || !file.listed->modified) return false;
    Result<ParquetFooter> footer = read_parquet_footer(target_of(file.name));
    if (!footer.ok()) return false;
    const auto recorded = [&](std::string_view key) -> std::optional<std::string> {
      const auto found = footer->key_values.find(key);
      if (found == footer->key_values.end()) return std::nullopt;
      return found->second;
    };
    // All three must match. For example, a listing saying 2048 bytes against a footer saying 2047,
    // or a footer written with other columns, means the file is fetched again.
    if (recorded(kPayloadSizeKey) != std::to_string(*file.listed->size) ||
        recorded(kPayloadModifiedKey) != std::to_string(*file.listed->modified) || recorded(kReadingKey) != reading_) {
      return false;
    }
    // Remembered so that keep reports the held rows without reading the footer again.
    held_rows_ = footer->rows;
    return true;
  }

  Status take(std::shared_ptr<arrow::RecordBatch> run, std::string_view file_name) {
    VANTORA_ASSIGN_OR_RETURN(run, dataset_run(request_, std::move(run)));
    // The Parquet file opens with the first run's schema, taken after the batch steps have added
    // their columns.
    if (open_ == nullptr) VANTORA_RETURN_IF_ERROR(open_file(target_of(file_name), run->schema()));
    return open_->write(*run);
  }

  Status settled(const DeliveredFile& file, const FileReport& report) {
    DatasetFileReport out{.file = report};
    // The payloads this file brought (failed attempts log none): the last is the one read.
    const std::vector<ReceivedPayload> payloads = log_->payloads();
    // The payloads logged since the last settle belong to this file; payloads_seen_ advances so
    // the next file sees only its own.
    std::vector<ReceivedPayload> own(payloads.begin() + static_cast<std::ptrdiff_t>(payloads_seen_), payloads.end());
    payloads_seen_ = payloads.size();
    // A file not read ok drops any partial output and returns success, so the acquisition goes on
    // to the next file.
    if (report.status != FileReport::Status::kOk) {
      if (open_ != nullptr) open_->discard();
      open_.reset();
      reports_.push_back(std::move(out));
      return ok_status();
    }
    Status kept = keep(file, own, out);
    // A failure in keep turns the report into a failed one with no output, and the error is
    // returned to the acquisition.
    if (!kept.ok()) {
      open_.reset();
      out.file.status = FileReport::Status::kFailed;
      out.file.error = kept.error().detail();
      out.output.clear();
      out.written = false;
    }
    reports_.push_back(std::move(out));
    return kept;
  }

  std::vector<DatasetFileReport> reports() && { return std::move(reports_); }

 private:
  // A file read: its dataset file kept as it was, or written from `own`, the payloads
  // it brought (failed attempts log none, so the last is the one read).
  Status keep(const DeliveredFile& file, const std::vector<ReceivedPayload>& own, DatasetFileReport& out) {
    // The name after the last slash of the report path. With no slash, rfind gives npos, npos + 1
    // wraps to 0, and the whole path is used.
    const std::string_view name = std::string_view(out.file.path).substr(out.file.path.rfind('/') + 1);
    const std::filesystem::path target = target_of(name);
    out.output = target.string();
    // Found complete by already_held: nothing was written for it.
    if (held_rows_) {
      out.file.rows = *held_rows_;
      return ok_status();
    }
    if (own.empty()) return CoreError::validation(std::string(kNoPayloadMessage).append(name));
    const ReceivedPayload& payload = own.back();
    // No run arrived (a where= that matched nothing), so an empty file is opened with the schema
    // the runs would have had.
    if (open_ == nullptr) VANTORA_RETURN_IF_ERROR(open_empty(target));
    std::unique_ptr<StreamingParquetFile> written = std::move(open_);
    // A footer at the target with the same payload digest and reading means the new file would
    // duplicate it, so the new file is discarded and the old one stays.
    if (Result<ParquetFooter> existing = read_parquet_footer(target); existing.ok()) {
      const auto digest = existing->key_values.find(kPayloadSha256Key);
      const auto reading = existing->key_values.find(kReadingKey);
      if (digest != existing->key_values.end() && digest->second == payload.sha256 &&
          reading != existing->key_values.end() && reading->second == reading_) {
        // The same bytes as before: the file there already holds what this one would.
        written->discard();
        out.file.rows = existing->rows;
        return ok_status();
      }
    }
    // Provenance is built per file, from this payload only.
    VANTORA_ASSIGN_OR_RETURN(std::string provenance, provenance_of(out.file, payload));
    ParquetKeyValues metadata{{std::string(kProvenanceMetadataKey), std::move(provenance)},
                              {std::string(kPayloadSha256Key), payload.sha256},
                              {std::string(kPayloadSizeKey), std::to_string(payload.size)},
                              {std::string(kReadingKey), reading_}};
    // The modification time is stored only when the listing gave one; without it, already_held
    // cannot match this file on a later call.
    if (file.listed && file.listed->modified) {
      metadata.emplace(std::string(kPayloadModifiedKey), std::to_string(*file.listed->modified));
    }
    // The keys above go into the committed file's footer, where already_held and keep read them
    // back.
    VANTORA_RETURN_IF_ERROR(written->commit(metadata));
    out.written = true;
    return ok_status();
  }

  std::filesystem::path partition() const {
    // For source id S, uf BR and year 2020 this gives root/source=S/uf=BR/year=2020; a monthly
    // file adds a month= directory.
    std::filesystem::path directory = root_ / ("source=" + request_.source_id) / ("uf=" + std::string(current_.uf)) /
                                      ("year=" + std::to_string(current_.year));
    if (current_.month) directory /= "month=" + padded(*current_.month, 2);
    return directory;
  }

  std::filesystem::path target_of(std::string_view file_name) const {
    // The file's stem plus .parquet, inside the current file's partition.
    return partition() / (std::string(file_stem_of(file_name)) + ".parquet");
  }

  Status open_file(const std::filesystem::path& target, std::shared_ptr<arrow::Schema> schema) {
    std::error_code made;
    std::filesystem::create_directories(target.parent_path(), made);
    // A directory that cannot be made is reported as a port I/O error carrying the Parquet write
    // prefix.
    if (made) return CoreError(ErrorKind::kPortIo, std::string(kParquetWriteErrorPrefix).append(made.message()));
    VANTORA_ASSIGN_OR_RETURN(open_, StreamingParquetFile::open(target, std::move(schema)));
    return ok_status();
  }

  // A file read with no row kept (a where= that matched none): its columns still tell
  // what the dataset holds, as far as the source's schema says.
  Status open_empty(const std::filesystem::path& target) {
    // Starts from the source's schema and runs the batch steps on it, so the empty file has the
    // same added columns a written run would.
    auto empty = arrow::RecordBatch::MakeEmpty(source_->schema());
    if (!empty.ok()) return CoreError::analytical_transform(empty.status().ToString());
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> run, dataset_run(request_, *std::move(empty)));
    return open_file(target, run->schema());
  }

  Result<std::string> provenance_of(const FileReport& report, const ReceivedPayload& payload) const {
    VANTORA_ASSIGN_OR_RETURN(FairManifest manifest,
                             assemble_fair_manifest(join(endpoint::kDatasusFtp, report.path), payload.sha256));
    // The steps for this single payload, with default StepFacts.
    manifest.pipeline_steps = pipeline_steps(request_, {payload});
    return fair_manifest_document(manifest);
  }

  // A reference: the writer must not outlive the request; write_dataset holds both in its own
  // frame.
  const IngestionRequest& request_;
  const std::string reading_;
  std::shared_ptr<const DataSource> source_;
  std::filesystem::path root_;
  std::shared_ptr<PayloadLog> log_;
  // How many logged payloads earlier files have already claimed.
  std::size_t payloads_seen_ = 0;
  DeliveredFile current_;
  // Set only when already_held found the file complete.
  std::optional<std::int64_t> held_rows_;
  // The current file's Parquet output, opened at its first run or at keep.
  std::unique_ptr<StreamingParquetFile> open_;
  std::vector<DatasetFileReport> reports_;
};

}  // namespace

asio::awaitable<Result<std::vector<DatasetFileReport>>> write_dataset(std::shared_ptr<const EngineCore> core,
                                                                      IngestionRequest request,
                                                                      std::filesystem::path root) {
  VANTORA_CO_ASSIGN_OR_RETURN(std::shared_ptr<const DataSource> source, core->registry.lookup(request.source_id));
  // Only DATASUS archive sources can be written as a dataset.
  if (archive::find_archive(request.source_id) == nullptr) {
    co_return CoreError::validation(std::string(kDatasetOnlyArchivesMessage) + "'" + request.source_id + "'");
  }
  if (!is_available(*source)) co_return CoreError::validation(source_unavailable_message(request.source_id));
  if (root.empty()) co_return CoreError::validation(std::string(kDatasetEmptyRootMessage));
  VANTORA_CO_ASSIGN_OR_RETURN(archive::CheckedRequest checked,
                              archive::validate_request(archive_request_of(request), current_utc_year()));
  // When the request names exactly one file, an acquisition failure becomes the call's error; with
  // more files, failures stay in the per-file reports.
  const bool one_file = archive::resolve_files(checked).size() == 1;

  // Each file's payload digest, for its own provenance.
  auto log = std::make_shared<PayloadLog>();
  auto recording = std::make_shared<EngineCore>(*core);
  recording->ports.transport = std::make_shared<PayloadRecordingTransport>(core->ports.transport, log);
  // reading_of runs now, because checked is moved into the acquisition below.
  DatasetWriter writer(request, reading_of(request, checked.residence_ufs), source, std::move(root), log);
  // One connection keeps the files in sequence, which the writer's single current_ and open_
  // require.
  ArchiveFetchOptions options{
      .strict = request.strict,
      .connections = 1,
      .columns = request.params.columns,
      .progress = request.progress,
      .deliver = [&](std::shared_ptr<arrow::RecordBatch> run,
                     std::string_view name) { return writer.take(std::move(run), name); },
      .file_hooks = {.already_held = [&](const DeliveredFile& file) { return writer.already_held(file); },
                     .settled = [&](const DeliveredFile& file,
                                    const FileReport& report) { return writer.settled(file, report); }}};
  Result<ArchiveAcquisition> acquired =
      co_await acquire_archive_files(*recording, source, std::move(checked), std::move(options));
  if (!acquired.ok()) co_return std::move(acquired).error();
  if (one_file && acquired->failure) co_return std::move(*acquired->failure);
  co_return std::move(writer).reports();
}

}  // namespace vantora
