/*
 * Reads DATASUS files from local paths instead of downloading them. Each expanded path is read and
 * hashed with SHA-256, then reduced to a DBF image: exploded from .dbc, filtered by where, and
 * given the asked code page. The image is then either mapped through a registered source's
 * normalise_download or decoded as a plain DBF table, then optionally labelled and
 * column-selected. With several files, each batch gets a dictionary-encoded source_file column
 * before all are concatenated. The FAIR manifest holds one source entry per file, each with its
 * own URI and digest.
 */
#include "core/decoders/dbf/record_selection.h"
#include "core/decoders/dcl/dbc_stream.h"
#include "core/pipeline/local_read.h"

#include <algorithm>
#include <span>

#include <arrow/array.h>
#include <arrow/builder.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dbf/text_decoding.h"
#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/storage/local_files.h"
#include "core/pipeline/concatenation.h"
#include "core/sources/file_name_sources.h"
#include "core/sources/labels/labels.h"
#include "core/sources/location.h"

namespace vantora {

namespace {

// Byte offset of the DBF header's language driver id, which names the table's code page; dbf_image
// overwrites it when an encoding is asked for.
constexpr std::size_t kLanguageDriverOffset = 29;

// A decompressor for bytes this module has already exploded: the source's own
// normalise_download then maps the DBF image (with its code page corrected) as it is.
class AlreadyExploded final : public Decompressor {
 public:
  // Returns the input unchanged, so normalise_download works on the DBF image that dbf_image
  // already produced.
  Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input) const override {
    return std::vector<std::uint8_t>(input.begin(), input.end());
  }
};

// One file's table and the hex SHA-256 of its bytes as read from disk, before any explosion or
// filtering.
struct FileOutcome {
  std::shared_ptr<arrow::RecordBatch> batch;
  std::string digest;
};

CoreError arrow_failure(const arrow::Status& status) {
  return CoreError::analytical_transform("Falha ao montar a tabela lida: " + status.ToString());
}

Result<std::shared_ptr<arrow::RecordBatch>> select_columns(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                           const std::vector<std::string>& wanted) {
  // Fails on the first unknown name and lists every column present, so the caller can correct the
  // request.
  std::vector<int> indices;
  for (const std::string& name : wanted) {
    const int index = batch->schema()->GetFieldIndex(name);
    if (index < 0) {
      std::string present;
      for (const auto& field : batch->schema()->fields()) {
        if (!present.empty()) present.append(", ");
        present.append(field->name());
      }
      return CoreError::validation("Coluna '" + name + "' não existe na tabela lida; colunas disponíveis: " +
                                   present);
    }
    indices.push_back(index);
  }
  // The batch's own order, whatever order the names came in.
  std::sort(indices.begin(), indices.end());
  // Duplicates are removed after sorting, so a column asked for twice appears once.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  auto selected = batch->SelectColumns(indices);
  if (!selected.ok()) return arrow_failure(selected.status());
  return *std::move(selected);
}

Result<std::shared_ptr<arrow::RecordBatch>> append_columns(std::shared_ptr<arrow::RecordBatch> batch,
                                                           const std::vector<LabelColumn>& columns) {
  for (const LabelColumn& column : columns) {
    // Each label column goes last, in the order label_columns returned them.
    auto added = batch->AddColumn(batch->num_columns(), column.field, column.values);
    if (!added.ok()) return arrow_failure(added.status());
    batch = *std::move(added);
  }
  return batch;
}

Result<std::shared_ptr<arrow::RecordBatch>> with_source_file(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                             const std::vector<std::string>& paths,
                                                             std::size_t file) {
  // The dictionary is the full list of paths, the same in every file's batch. All batches
  // therefore share one dictionary, and index i always means paths[i].
  arrow::StringBuilder names;
  for (const std::string& path : paths) {
    arrow::Status appended = names.Append(path);
    if (!appended.ok()) return arrow_failure(appended);
  }
  std::shared_ptr<arrow::Array> dictionary;
  arrow::Status finished = names.Finish(&dictionary);
  if (!finished.ok()) return arrow_failure(finished);
  arrow::Int32Builder indices;
  // Every row of this batch gets the same index, the file's position: the third of three files
  // gives a column of 2s, pointing at paths[2].
  const std::vector<std::int32_t> rows(static_cast<std::size_t>(batch->num_rows()),
                                       static_cast<std::int32_t>(file));
  arrow::Status filled = indices.AppendValues(rows);
  if (!filled.ok()) return arrow_failure(filled);
  std::shared_ptr<arrow::Array> index_array;
  filled = indices.Finish(&index_array);
  if (!filled.ok()) return arrow_failure(filled);
  const auto type = arrow::dictionary(arrow::int32(), arrow::utf8());
  auto column = arrow::DictionaryArray::FromArrays(type, index_array, dictionary);
  if (!column.ok()) return arrow_failure(column.status());
  // Non-nullable, since every row has a path.
  auto added = batch->AddColumn(batch->num_columns(), arrow::field("source_file", type, false), *column);
  if (!added.ok()) return arrow_failure(added.status());
  return *std::move(added);
}

// The records `where` keeps of a `.dbc` file, exploded piece by piece: the whole table
// is never held, only what the conditions keep.
Result<std::vector<std::uint8_t>> matching_records_of_dbc(std::span<const std::uint8_t> bytes,
                                                          const RecordConditions& where) {
  // The bytes are fed 1 MiB at a time, with the remainder last: a 2.5 MiB file goes as 1, 1 and
  // 0.5 MiB.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  MatchingRecords selection(where);
  // DbcStream calls back with each exploded chunk, and MatchingRecords keeps only the records that
  // satisfy where.
  DbcStream explode([&](std::span<const std::uint8_t> image) { return selection.push(image); });
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    VANTORA_RETURN_IF_ERROR(explode.feed(bytes.subspan(at, std::min(kPiece, bytes.size() - at))));
  }
  VANTORA_RETURN_IF_ERROR(explode.finish());
  return selection.finish();
}

// The DBF image of one file (only the records `where` keeps), with the caller's code page
// written into its header.
Result<std::vector<std::uint8_t>> dbf_image(const EngineCore& core, const LocalReadRequest& request,
                                            std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> dbf;
  // Four cases: compressed with a filter explodes and filters in one streaming pass; compressed
  // alone explodes whole; a plain DBF with a filter is filtered; otherwise the bytes are the
  // image.
  if (request.compressed && !request.where.empty()) {
    VANTORA_ASSIGN_OR_RETURN(dbf, matching_records_of_dbc(bytes, request.where));
    // The compressed bytes are released once the matching records are out, so the two are not held
    // together for the rest of the read.
    bytes = {};
  } else if (request.compressed) {
    VANTORA_ASSIGN_OR_RETURN(dbf, core.ports.decompressor->decompress(bytes));
  } else if (!request.where.empty()) {
    VANTORA_ASSIGN_OR_RETURN(dbf, keep_matching_records(bytes, request.where));
  } else {
    dbf = std::move(bytes);
  }
  if (request.encoding) {
    const std::optional<std::uint8_t> driver = language_driver_for(*request.encoding);
    if (!driver) {
      return CoreError::validation("Codificação '" + *request.encoding + "' desconhecida; conhecidas: " +
                                   known_code_pages());
    }
    // An image too short to reach the offset is left as it is rather than refused.
    if (dbf.size() > kLanguageDriverOffset) dbf[kLanguageDriverOffset] = *driver;
  }
  return dbf;
}

Result<FileOutcome> read_one(const EngineCore& core, const LocalReadRequest& request, const std::string& path) {
  VANTORA_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_local_file(path));
  VANTORA_ASSIGN_OR_RETURN(std::string digest, sha256_hex(std::span<const std::uint8_t>(bytes)));

  std::optional<std::string> source_id = request.source_id;
  // kInferSource asks for the source to be taken from the file's name; if that inference fails,
  // the read fails.
  if (source_id && *source_id == kInferSource) {
    VANTORA_ASSIGN_OR_RETURN(source_id, source_of_file_name(path));
  }
  std::string system;  // whose dictionaries label the fields
  // Labels need a system even without a source id. The system is then inferred from the file name,
  // while the table stays a plain DBF decode.
  if (request.labels) {
    if (source_id) {
      system = *source_id;
    } else {
      VANTORA_ASSIGN_OR_RETURN(system, source_of_file_name(path));
    }
  }

  VANTORA_ASSIGN_OR_RETURN(std::vector<std::uint8_t> dbf, dbf_image(core, request, std::move(bytes)));
  std::shared_ptr<arrow::RecordBatch> batch;
  if (source_id) {
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const DataSource> source, core.registry.lookup(*source_id));
    // A copy of the ports with the pass-through decompressor, so the image is not exploded a
    // second time.
    EnginePorts ports = core.ports;
    ports.decompressor = std::make_shared<AlreadyExploded>();
    VANTORA_ASSIGN_OR_RETURN(Batches mapped, source->normalise_download(dbf, ports, file_stem_of(path)));
    VANTORA_ASSIGN_OR_RETURN(batch, concatenate_batches(mapped));
    if (request.labels) {
      // Labels are built from a raw DBF decode of the same image, not from the mapped batch.
      VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> raw, read_dbf(dbf));
      // A SINAN file's disease, named by the file or its ID_AGRAVO, may have dictionaries of its own.
      const std::string_view dictionaries = dictionary_group(system, file_stem_of(path), *raw);
      VANTORA_ASSIGN_OR_RETURN(std::vector<LabelColumn> labels, label_columns(*raw, system, dictionaries));
      VANTORA_ASSIGN_OR_RETURN(batch, append_columns(std::move(batch), labels));
    }
  } else {
    VANTORA_ASSIGN_OR_RETURN(batch, read_dbf(dbf));
    if (request.labels) {
      const std::string_view dictionaries = dictionary_group(system, file_stem_of(path), *batch);
      VANTORA_ASSIGN_OR_RETURN(batch, with_label_columns(batch, system, dictionaries));
    }
  }
  // Selection runs last, so label columns can be kept or dropped by name like any other column.
  if (request.columns) {
    VANTORA_ASSIGN_OR_RETURN(batch, select_columns(batch, *request.columns));
  }
  return FileOutcome{std::move(batch), std::move(digest)};
}

std::vector<std::string> steps_of(const LocalReadRequest& request, std::size_t files) {
  std::vector<std::string> steps{"read_file"};
  if (request.compressed) steps.emplace_back("explode_dbc");
  if (!request.where.empty()) steps.emplace_back("select_records");
  steps.emplace_back("decode");
  // The steps are listed in the order read_one applies them.
  if (request.source_id) steps.emplace_back("map");
  if (request.labels) steps.emplace_back("labels");
  if (request.columns) steps.emplace_back("select_columns");
  if (files > 1) steps.emplace_back("concatenate");
  return steps;
}

}  // namespace

Result<IngestionPayload> read_local_files(const EngineCore& core, const LocalReadRequest& request) {
  VANTORA_ASSIGN_OR_RETURN(std::vector<std::string> paths, expand_local_paths(request.paths));
  Batches batches;
  std::vector<std::string> digests;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    VANTORA_ASSIGN_OR_RETURN(FileOutcome outcome, read_one(core, request, paths[i]));
    // A single file gets no source_file column.
    if (paths.size() > 1) {
      VANTORA_ASSIGN_OR_RETURN(outcome.batch, with_source_file(outcome.batch, paths, i));
    }
    batches.push_back(std::move(outcome.batch));
    digests.push_back(std::move(outcome.digest));
  }
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> joined, concatenate_batches(batches));

  // The manifest is built from the first file. Each further file copies that entry and changes
  // only its URI and digest.
  VANTORA_ASSIGN_OR_RETURN(FairManifest manifest, assemble_fair_manifest(file_uri(paths[0]), digests[0]));
  for (std::size_t i = 1; i < paths.size(); ++i) {
    SourceProvenance entry = manifest.sources.front();
    entry.uri = file_uri(paths[i]);
    entry.sha256_raw_payload = digests[i];
    manifest.sources.push_back(std::move(entry));
  }
  manifest.pipeline_steps = steps_of(request, paths.size());
  // The file reports and the incomplete summary are left empty.
  return IngestionPayload{{std::move(joined)}, std::move(manifest)};
}

}  // namespace vantora
