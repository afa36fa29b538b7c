/*
 * Builds a FAIR provenance manifest for one run, renders it as JSON and writes it to a file.
 * assemble_fair_manifest reads the clock for the source's retrieval time, draws the run id, reads
 * the clock again for the manifest time, and fills the engine fields from constants.
 * fair_manifest_document renders the struct with nlohmann::ordered_json, so keys appear in the
 * order they are inserted. write_fair_manifest_file writes the text through POSIX calls.
 * export_fair_manifest chains the last two and stops at the first error.
 */
#include "core/infrastructure/provenance/fair_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

namespace vantora {

namespace {

using OrderedJson = nlohmann::ordered_json;

// nlohmann prefixes its messages with an identifier such as "[json.exception.type_error.316] ".
std::string exception_text(const nlohmann::json::exception& error) {
  // For example, "[json.exception.type_error.316] invalid UTF-8 byte..." becomes "invalid UTF-8
  // byte..."; text without "] " is kept whole.
  std::string_view text = error.what();
  if (!text.empty() && text.front() == '[') {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Turns an errno value into the operating system's message through std::system_category.
std::string os_error_text(int errno_value) { return std::error_code(errno_value, std::system_category()).message(); }

CoreError write_error(int errno_value) {
  return CoreError(ErrorKind::kPortIo, std::string(kManifestWriteErrorPrefix) + os_error_text(errno_value));
}

}  // namespace

// The branch is chosen at preprocessing time, and the version text is the compiler's own macro.
std::string_view toolchain_version() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "gcc " __VERSION__;
#else
  return "unknown C++20 compiler";
#endif
}

Result<FairManifest> assemble_fair_manifest(std::string primary_uri, std::string payload_digest,
                                            const ManifestClock& clock) {
  // Read before the run id is drawn, so the source's retrieval time comes first in the sequence of
  // clock reads.
  const UtcTime retrieved_at = clock.now();
  SourceProvenance source{std::string(kProvenanceSourceName), std::string(kProvenanceScope), std::move(primary_uri),
                          std::move(payload_digest), retrieved_at};

  // If the id cannot be drawn, that error is returned and no manifest is built.
  VANTORA_ASSIGN_OR_RETURN(Uuid run_uuid, clock.draw_run_id());
  UtcTime timestamp = clock.now();
  // Clamped so the manifest time never falls before the source's retrieval time, even if the clock
  // moves backwards between reads.
  if (timestamp < retrieved_at) timestamp = retrieved_at;

  FairManifest manifest;
  manifest.schema_url = std::string(kFairSchemaUrl);
  manifest.engine_name = std::string(kEngineName);
  manifest.engine_version = std::string(kEngineVersion);
  manifest.toolchain_version = std::string(toolchain_version());
  manifest.run_uuid = run_uuid;
  manifest.timestamp_utc = timestamp;
  manifest.reproducibility_tier = std::string(kReproducibilityTier);
  manifest.sources.push_back(std::move(source));
  return manifest;
}

Result<std::string> fair_manifest_document(const FairManifest& manifest) {
  // nlohmann exceptions, such as type_error 316 when dump meets invalid UTF-8, are turned into a
  // kTabularDecoding error instead of escaping the function.
  try {
    OrderedJson document = OrderedJson::object();
    document["$schema"] = manifest.schema_url;
    document["engine"] = OrderedJson::object();
    document["engine"]["name"] = manifest.engine_name;
    document["engine"]["version"] = manifest.engine_version;
    document["engine"]["toolchain_version"] = manifest.toolchain_version;
    document["execution_metadata"] = OrderedJson::object();
    document["execution_metadata"]["run_uuid"] = manifest.run_uuid.to_string();
    document["execution_metadata"]["timestamp_utc"] = format_rfc3339(manifest.timestamp_utc);
    document["execution_metadata"]["reproducibility_tier"] = manifest.reproducibility_tier;
    OrderedJson sources = OrderedJson::array();
    for (const SourceProvenance& source : manifest.sources) {
      OrderedJson entry = OrderedJson::object();
      entry["source_name"] = source.source_name;
      entry["scope"] = source.scope;
      entry["uri"] = source.uri;
      entry["sha256_raw_payload"] = source.sha256_raw_payload;
      entry["retrieved_at"] = format_rfc3339(source.retrieved_at);
      sources.push_back(std::move(entry));
    }
    document["sources"] = std::move(sources);
    document["pipeline_steps"] = OrderedJson(manifest.pipeline_steps);
    // Indents by two spaces; the key order matches the insertion order above.
    return document.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return CoreError(ErrorKind::kTabularDecoding, std::string(kManifestJsonErrorPrefix) + exception_text(error));
  }
}

Status write_fair_manifest_file(std::string_view document, const std::filesystem::path& path) {
  // O_TRUNC replaces any existing contents; the 0666 mode is reduced by the process umask, and
  // O_CLOEXEC keeps the descriptor out of exec'd children.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return write_error(errno);
  std::size_t written = 0;
  // write may store fewer bytes than asked, so the loop continues from the offset reached; an
  // interrupted call is simply retried.
  while (written < document.size()) {
    const ssize_t n = ::write(fd, document.data() + written, document.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      const int saved = errno;
      ::close(fd);
      return write_error(saved);
    }
    written += static_cast<std::size_t>(n);
  }
  // A failing close is reported too, since a delayed write error can first appear there.
  if (::close(fd) != 0) return write_error(errno);
  return ok_status();
}

Status export_fair_manifest(const FairManifest& manifest, const std::filesystem::path& path) {
  // If rendering fails, the function returns before the file is opened, so an existing file is
  // left untruncated.
  VANTORA_ASSIGN_OR_RETURN(const std::string document, fair_manifest_document(manifest));
  return write_fair_manifest_file(document, path);
}

}  // namespace vantora
