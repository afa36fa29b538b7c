#include "core/pipeline/degraded_source.h"

namespace vantora {

std::string degraded_source_detail(std::string_view source_id, std::string_view primary_location,
                                   const std::vector<std::string>& mirrors, const CoreError& primary_failure) {
  const std::string_view prefix = error_prefix(primary_failure.kind());
  std::string failure = primary_failure.detail().starts_with(prefix) ? primary_failure.detail()
                                                                     : primary_failure.display();
  // A server's reply keeps its line break; the next line follows at once.
  while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r')) failure.pop_back();
  std::string tried(primary_location);
  for (const std::string& mirror : mirrors) tried.append("; ").append(mirror);
  return "A fonte oficial '" + std::string(source_id) +
         "' está temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: " + failure +
         "\nCaminhos tentados: " + tried +
         "\nSugestão: O serviço governamental pode estar instável. Tente novamente em alguns "
         "instantes.";
}

}  // namespace vantora
