// Keeping every path of the store inside its root.
//
// The dataset id, the jurisdiction and the catalogue's file paths all become parts of
// paths under the root R. A catalogue is a file anyone with access to R can edit, so a
// recorded path is trusted no more than a caller's text: it must be relative and free of
// "..", and what it finally names, symbolic links resolved, must still lie under R.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/domain/error.h"

namespace vantora::storage_internal {

// A text that stays one directory below its parent: not empty, not "." or "..", with no
// separator and no NUL.
bool is_plain_component(std::string_view text);

// A catalogue record's file path: relative, without a ".." component. Otherwise the
// validation error "Caminho de snapshot inválido no catálogo: '{file_path}'".
Status check_record_path(std::string_view file_path);

// R/`relative` with every symbolic link of its existing part resolved, provided that it
// still lies under R (itself resolved); otherwise the validation error "Caminho de
// snapshot fora do diretório raiz: '{relative}'". Parts that do not exist yet are taken
// as written, so a path can be checked before its directories are created.
Result<std::filesystem::path> resolve_beneath(const std::filesystem::path& root,
                                              const std::filesystem::path& relative);

}  // namespace vantora::storage_internal
