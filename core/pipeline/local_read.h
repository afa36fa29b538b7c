// Reading DATASUS files from this machine: the same decoding, mapping and provenance as
// a download, with the bytes taken from local files instead of a server.
//
// Each file is read whole, exploded when it is a `.dbc`, its DBF image decoded (with the
// code page the caller names, when one is named, in place of the one the file declares),
// then either mapped into a source's canonical schema exactly as a download of the same
// bytes is (DataSource::normalise_download), or kept as the DBF's own fields, typed as
// the DBF reader types them. Several files are concatenated in order, with a
// dictionary-encoded "source_file" column (the path as expanded) after the others.
//
// Manifest: one source entry per file, its "file://" URI and the SHA-256 of its bytes;
// steps "read_file", "explode_dbc" (.dbc), "select_records" (where), "decode", "map" (with a source), "labels",
// "select_columns", "concatenate" (several files), those that ran, in that order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/decoders/dbf/record_filter.h"
#include "core/domain/error.h"
#include "core/pipeline/engine_core.h"
#include "core/pipeline/ingestion.h"

namespace vantora {

inline constexpr std::string_view kInferSource = "auto";

struct LocalReadRequest {
  // Paths or patterns (local_files.h).
  std::vector<std::string> paths;
  // True for `.dbc` files (exploded first), false for DBF tables.
  bool compressed = true;
  // A registered source id, kInferSource to take it from each file's name
  // (file_name_sources.h), or none to keep the DBF's own fields.
  std::optional<std::string> source_id;
  // Names of the columns to keep, in the batch's order; none keeps every column. A name
  // the batch lacks is a validation error naming it and the columns there are.
  std::optional<std::vector<std::string>> columns;
  // Adds a "<FIELD>_label" column for each DBF field with a code dictionary
  // (labels.h), after the field itself when the fields are kept, after the canonical
  // columns when a source maps them. The system comes from the source id, or from the
  // file's name without one; a name that tells none is the inference error.
  bool labels = false;
  // A code page to read text with instead of the one the file declares (text_decoding.h
  // language_driver_for); an unknown name is a validation error listing the known ones.
  std::optional<std::string> encoding;
  // Only the records for which every condition holds (record_filter.h), chosen on their
  // bytes before anything else reads them; every record when empty.
  RecordConditions where;
};

// Errors: a missing file (cause kLocalFileMissing), the decompressor's and the DBF
// reader's own errors for a damaged file, an unregistered source id (not found), the
// mapping's own errors, and the validation errors above.
Result<IngestionPayload> read_local_files(const EngineCore& core, const LocalReadRequest& request);

}  // namespace vantora
