#include "core/infrastructure/storage/snapshot_paths_internal.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

#include "core/infrastructure/storage/utf8_internal.h"

namespace vantora::storage_internal {

namespace {

namespace fs = std::filesystem;

// Absolute, with every existing symbolic link resolved and "." and ".." removed.
Result<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return CoreError::port_io(error);
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return CoreError::port_io(error);
  return canonical;
}

bool lies_under(const fs::path& path, const fs::path& root) {
  const auto rest = std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first;
  // A root written with a trailing separator ends in an empty part.
  return rest == root.end() || (rest->empty() && std::next(rest) == root.end());
}

}  // namespace

bool is_plain_component(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Status check_record_path(std::string_view file_path) {
  const fs::path path(file_path);
  bool climbs = false;
  for (const fs::path& part : path) climbs = climbs || part == "..";
  if (!file_path.empty() && !path.has_root_path() && !climbs) return ok_status();
  return CoreError::validation("Caminho de snapshot inválido no catálogo: '" + lossy_utf8(file_path) + "'");
}

Result<fs::path> resolve_beneath(const fs::path& root, const fs::path& relative) {
  VANTORA_ASSIGN_OR_RETURN(const fs::path real_root, resolved(root));
  VANTORA_ASSIGN_OR_RETURN(fs::path target, resolved(root / relative));
  if (lies_under(target, real_root)) return target;
  return CoreError::validation("Caminho de snapshot fora do diretório raiz: '" + lossy_utf8(relative.native()) + "'");
}

}  // namespace vantora::storage_internal
