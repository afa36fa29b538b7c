/*
 * Turns an ArchiveRequest into a CheckedRequest for one declared DATASUS archive, or into the
 * first validation error met. validate_request looks up the source, then runs group, jurisdiction,
 * year and month checks in that order. Each check fills fields of the shared CheckedRequest, and
 * later checks read what earlier ones wrote: the months check reads the years already kept. Every
 * refusal is a CoreError::validation whose Portuguese text names the argument, quotes the value
 * and lists what is valid. The caller's current_year caps the years and the published spans shown.
 */
#include "core/sources/archive/validation.h"

#include <algorithm>
#include <string>

#include "core/domain/ascii_case.h"
#include "core/sources/archive/archive_coverage.h"
#include "core/sources/archive/datasus_archives.h"
#include "core/domain/federative_units.h"
#include "core/sources/archive/archive_request.h"

namespace vantora::archive {
namespace {

// ---- messages: every refusal names the argument, the value and what is valid ---------

std::string quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

// Pads only values below 10, so 7 gives "07" and 12 gives "12".
std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Also used in check_group as the origin of a value that came from the group argument itself.
std::string_view group_argument_name(const ArchiveDeclaration& archive) {
  return archive.group_argument == GroupArgument::kDisease ? "disease" : "group";
}

// "o grupo RD de datasus.sih" / "a doença DENG de datasus.sinan", with the article as given.
std::string group_phrase(const ArchiveDeclaration& archive, const ArchiveGroup& group, bool with_of) {
  // with_of picks the contracted article for "fora do acervo do grupo RD de datasus.sih". Without
  // it the phrase is "o grupo RD de ...".
  const bool disease = archive.group_argument == GroupArgument::kDisease;
  std::string out = with_of ? (disease ? "da doença " : "do grupo ") : (disease ? "a doença " : "o grupo ");
  return out.append(group.code).append(" de ").append(archive.source_id);
}

// Lists every unit code, then the national code unless the group is published only by unit, and
// ends with kEveryUnit, the order in which check_jurisdictions accepts them.
std::string valid_jurisdictions(const ArchiveGroup& group) {
  std::string out = "Valores válidos: ";
  for (const FederativeUnit& unit : federative_units()) out.append(unit.code).append(", ");
  if (group.coverage != Coverage::kByUf) out.append(kNationalCode).append(", ");
  return out.append(kEveryUnit);
}

std::string valid_groups(const ArchiveDeclaration& archive) {
  std::string out = "Valores válidos: ";
  for (std::size_t i = 0; i < archive.groups.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(archive.groups[i].code).append(" (").append(archive.groups[i].label).append(")");
  }
  return out;
}

// Reads each span bound as a month index: index / 12 is the year and index % 12 + 1 the month. For
// example, 23934 prints as "07/1994" for a monthly source and as "1994" for an annual one.
std::string published_periods(const ArchiveDeclaration& archive, const ArchiveGroup& group, int current_year) {
  const bool monthly = archive.periodicity == Periodicity::kMonthly;
  const auto period = [monthly](int index) {
    const std::string year = std::to_string(index / 12);
    return monthly ? two_digits(index % 12 + 1) + "/" + year : year;
  };
  std::string out = monthly ? "Períodos publicados: " : "Anos publicados: ";
  bool first = true;
  for (const PublishedSpan& span : published_spans(archive, group, current_year)) {
    if (!first) out.append(", ");
    out.append(period(span.first)).append(" a ").append(period(span.last));
    first = false;
  }
  return out;
}

// The result reads "Argumento 'year' inválido: " followed by `what`.
CoreError invalid(std::string_view argument, std::string_view what) {
  std::string detail = "Argumento '";
  detail.append(argument).append("' inválido: ").append(what);
  return CoreError::validation(std::move(detail));
}

// Lists every declared source_id in the order datasus_archives returns them.
CoreError unknown_source(std::string_view source_id) {
  std::string sources;
  for (const ArchiveDeclaration* known : datasus_archives()) {
    sources.append(sources.empty() ? "" : ", ").append(known->source_id);
  }
  return invalid("source", quoted(source_id) + " não tem acervo DATASUS declarado. Valores válidos: " + sources);
}

CoreError unknown_filter_key(const ArchiveDeclaration& archive, std::string_view key) {
  std::string keys;
  for (std::string_view accepted : archive.group_filter_keys) keys.append(keys.empty() ? "" : ", ").append(accepted);
  return invalid("extra_filters", "chave " + quoted(key) + " não é aceita por " + std::string(archive.source_id) +
                                      ". Chaves aceitas: " + keys);
}

// `first_from` is where the earlier value came from: the argument name or "extra_filters['key']".
CoreError conflicting_group_values(const ArchiveDeclaration& archive, std::string_view first,
                                   std::string_view first_from, std::string_view second, std::string_view second_key) {
  return invalid(group_argument_name(archive), "valores diferentes para o mesmo argumento: " + quoted(first) + " em " +
                                                   std::string(first_from) + " e " + quoted(second) +
                                                   " em extra_filters['" + std::string(second_key) + "']");
}

CoreError unknown_group(const ArchiveDeclaration& archive, std::string_view value) {
  const bool disease = archive.group_argument == GroupArgument::kDisease;
  return invalid(group_argument_name(archive), quoted(value) + (disease ? " não é uma doença de " : " não é um grupo de ") +
                                                   std::string(archive.source_id) + ". " + valid_groups(archive));
}

// Raised before any unit lookup, so "AC,RR" gets this hint instead of "não é uma UF".
CoreError joined_units(std::string_view item) {
  return invalid("jurisdiction", quoted(item) +
                                     " reúne várias UFs em um só texto; passe uma lista com uma UF por item, "
                                     "por exemplo ['AC', 'RR']");
}

CoreError no_national_file(const ArchiveDeclaration& archive, const ArchiveGroup& group, std::string_view item) {
  return invalid("jurisdiction", quoted(item) + ": " + group_phrase(archive, group, false) +
                                     " não tem arquivo nacional. " + valid_jurisdictions(group));
}

CoreError unknown_unit(const ArchiveGroup& group, std::string_view item) {
  return invalid("jurisdiction", quoted(item) + " não é uma UF. " + valid_jurisdictions(group));
}

CoreError no_year() { return invalid("year", "nenhum ano informado; informe ao menos um ano"); }

CoreError year_outside(const ArchiveDeclaration& archive, const ArchiveGroup& group, int year, int current_year) {
  return invalid("year", std::to_string(year) + " fora do acervo " + group_phrase(archive, group, true) + ". " +
                             published_periods(archive, group, current_year));
}

CoreError month_of_annual_source(const ArchiveDeclaration& archive, int month) {
  return invalid("month", std::to_string(month) + ": " + std::string(archive.source_id) +
                              " é publicado por ano, sem arquivos mensais; não informe o mês");
}

CoreError month_out_of_range(int month) {
  return invalid("month", std::to_string(month) + ". Valores válidos: 1 a 12");
}

CoreError period_outside(const ArchiveDeclaration& archive, const ArchiveGroup& group, int year, int month,
                         int current_year) {
  return invalid("month", two_digits(month) + "/" + std::to_string(year) + " fora do acervo " +
                              group_phrase(archive, group, true) + ". " +
                              published_periods(archive, group, current_year));
}

// ---- arguments ------------------------------------------------------------------------

template <typename T>
void push_unique(std::vector<T>& values, T value) {
  // Drops repeats and keeps the order in which values first appear.
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

bool is_group_filter_key(const ArchiveDeclaration& archive, std::string_view key) {
  return std::find(archive.group_filter_keys.begin(), archive.group_filter_keys.end(), key) !=
         archive.group_filter_keys.end();
}

// The group argument, when given, is the first choice. Each extra_filters entry must use an
// accepted key and agree with the choice so far, ignoring ASCII case. The first filter supplies
// the value only when no argument did. For example, group "rd" with extra_filters {"group": "RD"}
// passes. Without any value, the archive's default group is looked up.
Result<const ArchiveGroup*> check_group(const ArchiveDeclaration& archive, const ArchiveRequest& request) {
  const std::string_view argument = group_argument_name(archive);
  std::optional<std::string_view> chosen;
  std::string chosen_from;
  if (request.group) {
    chosen = *request.group;
    chosen_from = std::string(argument);
  }
  for (const auto& [key, value] : request.extra_filters) {
    if (!is_group_filter_key(archive, key)) return unknown_filter_key(archive, key);
    if (chosen && !equals_ignoring_ascii_case(*chosen, value)) {
      return conflicting_group_values(archive, *chosen, chosen_from, value, key);
    }
    if (!chosen) {
      chosen = value;
      chosen_from = "extra_filters['" + key + "']";
    }
  }
  const ArchiveGroup* group = find_group(archive, chosen.value_or(archive.default_group));
  if (group == nullptr) return unknown_group(archive, *chosen);
  return group;
}

Status check_jurisdictions(const ArchiveRequest& request, const ArchiveDeclaration& archive,
                           const ArchiveGroup& group, CheckedRequest& checked) {
  const bool national_only = group.coverage == Coverage::kNationalOnly;
  bool whole_country = request.jurisdictions.empty();
  bool national = false;
  std::vector<std::string_view> units;
  for (const std::string& item : request.jurisdictions) {
    if (item.find(',') != std::string::npos) return joined_units(item);
    // kEveryUnit and the national code are compared ignoring case. The national code is refused
    // only for groups published by unit alone.
    if (equals_ignoring_ascii_case(item, kEveryUnit)) {
      whole_country = true;
    } else if (equals_ignoring_ascii_case(item, kNationalCode)) {
      if (group.coverage == Coverage::kByUf) return no_national_file(archive, group, item);
      national = true;
    } else if (const FederativeUnit* unit = find_federative_unit(item)) {
      // The canonical unit code is kept rather than the item, so "ac" and "AC" collapse into one
      // unit.
      push_unique(units, unit->code);
    } else {
      return unknown_unit(group, item);
    }
  }

  // The residence filter is set only when units were named and neither kEveryUnit nor the national
  // code was asked. An empty list counts as the whole country, so it reads every row.
  if (national_only) {
    // One national file; named units, unless the whole country is also asked, filter its rows.
    checked.file_ufs = {kNationalCode};
    if (!whole_country && !national) checked.residence_ufs = std::move(units);
    return ok_status();
  }
  // An empty list for a group published both ways reads the national file alone, not one file per
  // unit.
  if (request.jurisdictions.empty() && group.coverage == Coverage::kByUfOrNational) {
    checked.file_ufs = {kNationalCode};
    return ok_status();
  }
  // The whole country replaces any named units with all units in federative_units order. The
  // national file, if asked, is appended last.
  if (whole_country) {
    units.clear();
    for (const FederativeUnit& unit : federative_units()) units.push_back(unit.code);
  }
  if (national) units.push_back(kNationalCode);
  checked.file_ufs = std::move(units);
  return ok_status();
}

// An explicit year list takes precedence over every_year. With every_year and no years, each year
// of each published span up to current_year is kept once. Otherwise each year must not exceed
// current_year and group_published_in must hold for it with month 0.
Status check_years(const ArchiveRequest& request, const ArchiveDeclaration& archive, const ArchiveGroup& group,
                   int current_year, CheckedRequest& checked) {
  if (request.years.empty() && request.every_year) {
    for (const PublishedSpan& span : published_spans(archive, group, current_year)) {
      for (int year = span.first / 12; year <= span.last / 12 && year <= current_year; ++year) {
        push_unique(checked.years, static_cast<std::uint16_t>(year));
      }
    }
    return ok_status();
  }
  if (request.years.empty()) return no_year();
  for (int year : request.years) {
    if (year > current_year || !group_published_in(archive, group, year, 0)) {
      return year_outside(archive, group, year, current_year);
    }
    push_unique(checked.years, static_cast<std::uint16_t>(year));
  }
  return ok_status();
}

Status check_months(const ArchiveRequest& request, const ArchiveDeclaration& archive, const ArchiveGroup& group,
                    int current_year, CheckedRequest& checked) {
  // An annual source refuses any month at all and names the first month given.
  if (archive.periodicity == Periodicity::kAnnual) {
    if (request.months.empty()) return ok_status();
    return month_of_annual_source(archive, request.months.front());
  }
  // No months means all twelve, with no check here. resolve_files later leaves out months no era
  // publishes.
  if (request.months.empty()) {
    for (std::uint8_t month = 1; month <= 12; ++month) checked.months.push_back(month);
    return ok_status();
  }
  for (int month : request.months) {
    if (month < 1 || month > 12) return month_out_of_range(month);
    push_unique(checked.months, static_cast<std::uint8_t>(month));
  }
  // Under every_year, a year is dropped, not refused, when any asked month is unpublished in it.
  // For example, SIA/SUS with month 3 loses 1994, whose era begins in 07/1994.
  if (request.years.empty() && request.every_year) {
    std::erase_if(checked.years, [&](std::uint16_t year) {
      return std::any_of(checked.months.begin(), checked.months.end(),
                         [&](std::uint8_t month) { return !group_published_in(archive, group, year, month); });
    });
    return ok_status();
  }
  // Each asked month of each asked year must lie in an era of the group.
  for (std::uint16_t year : checked.years) {
    for (std::uint8_t month : checked.months) {
      // Pairs are checked year by year, then month by month, so the error names the first
      // unpublished pair in that order.
      if (!group_published_in(archive, group, year, month)) {
        return period_outside(archive, group, year, month, current_year);
      }
    }
  }
  return ok_status();
}

}  // namespace

// The order is required: the jurisdiction, year and month checks need the group, and the month
// check reads the years already kept. Each macro returns the first error unchanged.
Result<CheckedRequest> validate_request(const ArchiveRequest& request, int current_year) {
  const ArchiveDeclaration* archive = find_archive(request.source_id);
  if (archive == nullptr) return unknown_source(request.source_id);
  CheckedRequest checked;
  checked.archive = archive;
  VANTORA_ASSIGN_OR_RETURN(checked.group, check_group(*archive, request));
  VANTORA_RETURN_IF_ERROR(check_jurisdictions(request, *archive, *checked.group, checked));
  VANTORA_RETURN_IF_ERROR(check_years(request, *archive, *checked.group, current_year, checked));
  VANTORA_RETURN_IF_ERROR(check_months(request, *archive, *checked.group, current_year, checked));
  return checked;
}

}  // namespace vantora::archive
