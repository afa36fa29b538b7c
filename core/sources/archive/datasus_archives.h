// The archive declarations of the DATASUS sources, looked up by source id.
#pragma once

#include <span>
#include <string_view>

#include "core/sources/archive/archive_layout.h"

namespace vantora::archive {

// Every declaration, in the order of the source catalogue.
std::span<const ArchiveDeclaration* const> datasus_archives();

// The declaration of `source_id` ("datasus.sih"); nullptr for a source without one.
const ArchiveDeclaration* find_archive(std::string_view source_id);

}  // namespace vantora::archive
