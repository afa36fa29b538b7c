// Every argument of an archive request checked against the source's declaration before
// any I/O: a bad value is refused with a validation error that names the argument, the
// value and the values that are valid.
#pragma once

#include "core/domain/error.h"
#include "core/sources/archive/archive_request.h"

namespace vantora::archive {

// Checks `request` against the declaration of its source and returns it in canonical form.
// `current_year` (UTC) ends the eras still published: a later year is refused.
//
// Jurisdictions: each item is a federative unit, "BR" or "all", in any case; "BR" only
// where the group has a national file. For a group published only nationally (SINAN),
// named units select the national file and become its residence filter.
// The group comes from `group`, else from an extra_filters key the source declares for
// it, else the source's default; two different values for it are refused.
Result<CheckedRequest> validate_request(const ArchiveRequest& request, int current_year);

}  // namespace vantora::archive
