// The declaration of each DATASUS source's archive, one table file per source, gathered
// by datasus_archives.cc.
#pragma once

#include "core/sources/archive/archive_layout.h"

namespace vantora::archive::tables {

const ArchiveDeclaration& sih();
const ArchiveDeclaration& siasus();
const ArchiveDeclaration& sim();
const ArchiveDeclaration& sinasc();
const ArchiveDeclaration& sinan();
const ArchiveDeclaration& cnes();
const ArchiveDeclaration& sipni();
const ArchiveDeclaration& siscan();
const ArchiveDeclaration& sisvan();
const ArchiveDeclaration& bps();

}  // namespace vantora::archive::tables
