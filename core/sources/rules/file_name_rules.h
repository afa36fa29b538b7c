// Facts some layouts keep only in the file's name: the disease of an old SINAN file
// (DENGBR05), the kind of exam of a SISCAN file (CCMS1312 is cervical cytology).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// Pairs of a file-name prefix (compared without regard to ASCII case) and the value it
// stands for.
using FileNameCodes = std::vector<std::pair<std::string, std::string>>;

// The value of the first pair whose prefix starts `file_stem`; empty when none does.
std::string_view code_of_file_name(const FileNameCodes& codes, std::string_view file_stem);

// Text, never null: where the table lacks `field` and the file's name starts with a prefix
// of `codes`, that prefix's value in every row; otherwise the column `by_field` builds.
ColumnRule text_or_file_name_code(std::string field, ColumnRule by_field, FileNameCodes codes);

}  // namespace vantora
