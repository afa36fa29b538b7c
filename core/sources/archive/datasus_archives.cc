/*
 * Holds the ten declarations as pointers in a function-local static array built on the first call,
 * and finds one by a linear search over it.
 */
#include "core/sources/archive/datasus_archives.h"

#include <array>

#include "core/sources/archive/tables/archive_tables_internal.h"

namespace vantora::archive {

std::span<const ArchiveDeclaration* const> datasus_archives() {
  static const std::array<const ArchiveDeclaration*, 10> kArchives = {
      &tables::sim(),    &tables::sinasc(), &tables::sih(),     &tables::sinan(),  &tables::siasus(),
      &tables::cnes(),   &tables::sipni(),  &tables::sisvan(),  &tables::siscan(), &tables::bps(),
  };
  return kArchives;
}

const ArchiveDeclaration* find_archive(std::string_view source_id) {
  for (const ArchiveDeclaration* archive : datasus_archives()) {
    // Source ids are compared exactly, with case, and the first declaration that matches is
    // returned.
    if (archive->source_id == source_id) return archive;
  }
  return nullptr;
}

}  // namespace vantora::archive
