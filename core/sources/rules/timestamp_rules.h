// Rules for instants: timestamp columns in seconds, time zone UTC, never null.
#pragma once

#include <cstdint>
#include <string>

#include "core/sources/rules/column_rule.h"

namespace vantora {

// The first field whose text is an instant (parse_text_timestamp); `fallback` seconds
// where none is.
ColumnRule first_timestamp_or(FieldList fields, std::int64_t fallback);
// A day in `date_field` ("YYYY-MM-DD") at the UTC hour in `hour_field` ("HHMM"), as INMET
// writes its observations; the day's midnight when the hour is missing or malformed;
// `fallback` seconds when the day is.
ColumnRule date_and_hour_or(std::string date_field, std::string hour_field, std::int64_t fallback);

}  // namespace vantora
