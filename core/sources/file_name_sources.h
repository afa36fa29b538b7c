// Which source published a DATASUS file, told from the file's name alone.
//
// DATASUS names its files by system: a prefix of two to four letters, often the federative
// unit, then the period ("RDAC2203": SIH, Acre, March 2022). The prefixes are listed as data
// in file_name_sources.cc, one row per prefix, each checkable against the FTP tree.
#pragma once

#include <string>
#include <string_view>

#include "core/domain/error.h"

namespace vantora {

// The source id whose files are named like `file_name` (a path or a bare name, with or
// without extension, any case). A name no row matches is a validation error:
//   "Não foi possível inferir a fonte do arquivo '{name}': o nome não segue um padrão
//    DATASUS conhecido. Informe source_id explicitamente."
Result<std::string> source_of_file_name(std::string_view file_name);

}  // namespace vantora
