// One lock per snapshot catalogue file for the whole process, so that every store
// instance writing snapshots of the same dataset appends to the catalogue in turn.
#pragma once

#include <filesystem>

#include "core/infrastructure/storage/breakable_lock_internal.h"

namespace vantora::storage_internal {

// The lock of the catalogue at `catalog_path`. Different spellings of one path (relative
// or absolute, with "." or ".." steps, through symbolic links) share a lock. The lock
// lives as long as the process.
BreakableLock& catalog_lock(const std::filesystem::path& catalog_path);

}  // namespace vantora::storage_internal
