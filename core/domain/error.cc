/*
 * Gives each ErrorKind its Portuguese prefix by indexing a table in enum order, and joins prefix
 * and detail into the text shown. The table's ten entries must stay in the order of ErrorKind's
 * ten enumerators.
 */
#include "core/domain/error.h"

#include <array>

namespace vantora {

namespace {

constexpr std::array<std::string_view, 10> kPrefixes = {
    "Recurso não encontrado: ",
    "Erro de I/O na porta: ",
    "Erro de descompressão: ",
    "Erro de decodificação tabular: ",
    "Erro no cliente de transporte: ",
    "Erro no armazenamento de cache: ",
    "Erro de validação ou esquema: ",
    "Incompatibilidade de esquema de dados: ",
    "Erro durante transformação analítica de dados: ",
    "Fonte degradada (dados stale do cache local): ",
};

}  // namespace

std::string_view error_prefix(ErrorKind kind) noexcept {
  // Indexing presumes `kind` is one of the ten enumerators.
  return kPrefixes[static_cast<std::size_t>(kind)];
}

std::string CoreError::display() const {
  std::string_view prefix = error_prefix(kind_);
  std::string text;
  text.reserve(prefix.size() + detail_.size());
  text.append(prefix);
  text.append(detail_);
  return text;
}

}  // namespace vantora
