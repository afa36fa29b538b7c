/*
 * Builds the text and cause of the degraded-source error that ingest raises when neither the
 * primary location nor any mirror served a file. The detail quotes the primary failure once,
 * through failure_text_once, and names every location tried.
 */
#include "core/pipeline/degraded_source.h"

#include "core/pipeline/failure_text.h"

namespace vantora {

std::string degraded_source_detail(std::string_view source_id, std::string_view primary_location,
                                   const std::vector<std::string>& mirrors, const CoreError& primary_failure) {
  const std::string failure = failure_text_once(primary_failure);
  // The primary comes first, then each mirror joined by "; ": primary p with mirrors m1 and m2
  // gives "p; m1; m2".
  std::string tried(primary_location);
  for (const std::string& mirror : mirrors) tried.append("; ").append(mirror);
  return "A fonte oficial '" + std::string(source_id) +
         "' está temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: " + failure +
         "\nCaminhos tentados: " + tried +
         "\nSugestão: O serviço governamental pode estar instável. Tente novamente em alguns "
         "instantes.";
}

ErrorCause degraded_source_cause(const CoreError& primary_failure) {
  // A cause the failure already carries wins; only an unspecified one is derived from the kind.
  if (primary_failure.cause() != ErrorCause::kUnspecified) return primary_failure.cause();
  switch (primary_failure.kind()) {
    case ErrorKind::kDecompression:
    case ErrorKind::kTabularDecoding:
      return ErrorCause::kCorruptPayload;
    default:
      return ErrorCause::kUnspecified;
  }
}

}  // namespace vantora
