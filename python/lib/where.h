// The one reading of a where= argument, shared by every entry point that filters
// records: a mapping from raw field name to what its value may be.
//
//   "M"                 exactly this value (the field's bytes, trimmed)
//   "J18*"              values starting with "J18"
//   3 or 2.5            this number
//   datetime.date       this date
//   (low, high)         numbers or dates from low to high, both included
//   [any of the above]  any one of them
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/decoders/dbf/record_filter.h"

namespace vantora::py {

// Fills `conditions`; false with TypeError set when a key or a value has none of the forms.
bool parse_where(PyObject* where, RecordConditions* conditions);

}  // namespace vantora::py
