// Everything an adapter's mapping table names: the rules, grouped by what they read
// (one field, codes, ages, ICD codes, the first of several fields, several fields at once,
// the file's name, generated ids, constants), over the shared readings of raw fields.
#pragma once

#include "core/sources/rules/age_rules.h"
#include "core/sources/rules/coded_rules.h"
#include "core/sources/rules/combined_rules.h"
#include "core/sources/rules/constant_rules.h"
#include "core/sources/rules/field_rules.h"
#include "core/sources/rules/file_name_rules.h"
#include "core/sources/rules/first_of_rules.h"
#include "core/sources/rules/generated_ids.h"
#include "core/sources/rules/icd_rules.h"
#include "core/sources/rules/timestamp_rules.h"
