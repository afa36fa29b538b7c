// Files on this machine that a caller names for reading: patterns expanded, missing
// files told apart from other failures, contents read whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/domain/error.h"

namespace vantora {

// Each entry is a path, or a pattern when it holds '*', '?' or '[' (shell rules, no '~'
// or brace expansion); a pattern's matches come in name order. The result keeps the
// entries' order and lists a file once even when several entries name it.
// A path that does not exist, or a pattern that matches nothing, fails with the cause
// kLocalFileMissing and the detail "Arquivo local não encontrado: {entry}"; an empty list
// is a validation error "Nenhum arquivo informado".
Result<std::vector<std::string>> expand_local_paths(std::span<const std::string> entries);

// The whole content of the file at `path`. A missing file as above; any other failure
// (a directory, no permission) is a port I/O error "{path}: {os_error}".
Result<std::vector<std::uint8_t>> read_local_file(const std::string& path);

// "file://" followed by the absolute, normalised form of `path`.
std::string file_uri(const std::string& path);

}  // namespace vantora
