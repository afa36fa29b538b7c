/*
 * Parses the text of FTP directory listings into ListingEntry values. Each entry holds a name, a
 * directory flag, and an optional size and modification time in UTC seconds. The accepted forms
 * are MLSD facts, LIST lines in DOS or Unix layout, and bare NLST names. parse_listing picks a
 * per-line parser, and parse_lines splits the text into trimmed lines, counts the lines no parser
 * accepts and enforces the byte and entry limits. Every date goes through CivilTime and
 * utc_seconds, which check ranges and convert with days_from_civil. Every name must pass
 * is_safe_name before it becomes an entry.
 */
#include "core/infrastructure/transport/directory_listing.h"

#include <array>
#include <charconv>

#include "core/domain/ascii_case.h"

namespace vantora::ftp {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// ---- small readers -------------------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t'; }
// ASCII digits only, with no sign, so read_number refuses "-1" and "+1".
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Trailing CR is removed along with blanks, so CRLF lines come out clean; a leading CR is kept.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_space(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// An empty text is not all digits, which is how read_number refuses empty fields.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

template <typename Number>
std::optional<Number> read_number(std::string_view digits) {
  // Checking digits first keeps from_chars from accepting a sign or blanks. A value too big for
  // Number, such as 21 digits for uint64, makes from_chars fail, and the result is nullopt.
  if (!all_digits(digits)) return std::nullopt;
  Number value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A name is sent back to the server in RETR and joined to a directory, so a name that
// holds a separator or a control byte (CR, LF, NUL, ...) is refused rather than trusted.
bool is_safe_name(std::string_view name) {
  // "." and ".." would name the directory itself or its parent.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // This refuses bytes below 0x20 (CR, LF, NUL, tab and the rest) and DEL. Bytes of 0x80 and
    // above pass.
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// ---- calendar -------------------------------------------------------------------------

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12 here; utc_seconds checks that before calling.
int days_in_month(std::int64_t year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to a proleptic Gregorian date (the civil-from-days inverse).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Years are counted from March, so the leap day falls at the end of the year. Traced for
  // 1970-01-01: year becomes 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080,
  // giving 584388 + 135080 − 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // This floors the division for negative years so that eras stay 400 years long.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // Month offsets count from March = 0, so January and February become 10 and 11.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

// The defaults are midnight of 1970-01-01; each parser overwrites the fields it reads.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

std::optional<std::int64_t> utc_seconds(const CivilTime& t) {
  // Years outside 1900..9999 are refused. Second 60 is allowed for a leap second. The day is
  // checked against its month, so 2020-02-29 passes and 2021-02-29 does not.
  if (t.year < 1900 || t.year > 9999 || t.month < 1 || t.month > 12) return std::nullopt;
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
    return std::nullopt;
  }
  return days_from_civil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

// The year of a UTC instant.
std::int64_t year_of(std::int64_t seconds) {
  // This is floor division: −1 second gives day −1 (1969-12-31), not day 0.
  std::int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  // Moves day 0 from 1970-01-01 back to 0000-03-01, the base days_from_civil subtracts.
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const std::int64_t day_of_era = days - era * 146'097;
  // This counts March-based years within the era. For second 0: day_of_era 135080 gives
  // year_of_era 369 and day_of_year 306.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // month_index 0 is March. Indexes 10 and 11 are January and February of the next civil year,
  // hence the +1 below. Second 0 gives index 10, so the year is 369 + 1600 + 1 = 1970.
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  return year_of_era + era * 400 + (month_index >= 10 ? 1 : 0);
}

// Two-digit years of DOS listings: DATASUS files date from the 1990s on.
std::int64_t full_year(std::int64_t two_digits) { return two_digits < 70 ? 2000 + two_digits : 1900 + two_digits; }

// Only English abbreviations are known, matched without case, so "Jan" and "JAN" both give 1.
std::optional<int> month_from_abbreviation(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (equals_ignoring_ascii_case(text, kMonths[i])) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// "HH:MM" -> hour and minute.
bool read_clock(std::string_view text, int& hour, int& minute) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto h = read_number<int>(text.substr(0, colon));
  const auto m = read_number<int>(text.substr(colon + 1));
  // The minute must be exactly two digits, while the hour may have any count. So "9:05" is read,
  // and "10:5" and "10:15:30" are refused. Ranges are left to utc_seconds.
  if (!h || !m || text.size() - colon - 1 != 2) return false;
  hour = *h;
  minute = *m;
  return true;
}

// ---- words of a line, with their positions --------------------------------------------

struct Word {
  std::string_view text;
  // rest_after starts from here, so a name keeps the spaces inside it.
  std::size_t end = 0;  // offset just past the word in the line
};

// The first `count` words of `line`; fewer when the line has fewer.
template <std::size_t kCount>
std::size_t split_words(std::string_view line, std::array<Word, kCount>& words) {
  std::size_t found = 0;
  std::size_t i = 0;
  // Words past the kCount-th are left unsplit for rest_after, and the slots past `found` keep
  // their defaults.
  while (found < kCount) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    words[found++] = {line.substr(start, i - start), i};
  }
  return found;
}

// The rest of the line after offset `from`, past the blanks that separate it: the name.
std::string_view rest_after(std::string_view line, std::size_t from) {
  while (from < line.size() && is_space(line[from])) ++from;
  // Only leading blanks are skipped, so "MY FILE.DBC" stays one name; trailing blanks were already
  // trimmed.
  return line.substr(from);
}

// Size and time are left unset for the caller to fill in.
std::optional<ListingEntry> named_entry(std::string_view name, bool is_directory) {
  if (!is_safe_name(name)) return std::nullopt;
  ListingEntry entry;
  entry.name = std::string(name);
  entry.is_directory = is_directory;
  return entry;
}

// ---- DOS ------------------------------------------------------------------------------

// "MM-DD-YY" or "MM-DD-YYYY".
bool read_dos_date(std::string_view text, CivilTime& t) {
  // Separators sit at fixed places. "01-05-98" reads as 1998-01-05 and "03-15-05" as 2005-03-15
  // through full_year. Day validity waits for utc_seconds.
  if (text.size() != 8 && text.size() != 10) return false;
  if (text[2] != '-' || text[5] != '-') return false;
  const auto month = read_number<int>(text.substr(0, 2));
  const auto day = read_number<int>(text.substr(3, 2));
  const auto year = read_number<std::int64_t>(text.substr(6));
  if (!month || !day || !year) return false;
  t.month = *month;
  t.day = *day;
  t.year = text.size() == 8 ? full_year(*year) : *year;
  return true;
}

// "10:15AM", "10:15PM" or "22:15".
bool read_dos_time(std::string_view text, CivilTime& t) {
  // A suffix sets the shift; without one, the clock is read as 24-hour.
  int shift = -1;  // -1: 24-hour clock
  if (text.size() > 2) {
    const std::string_view suffix = text.substr(text.size() - 2);
    if (equals_ignoring_ascii_case(suffix, "AM")) shift = 0;
    if (equals_ignoring_ascii_case(suffix, "PM")) shift = 12;
    if (shift >= 0) text.remove_suffix(2);
  }
  if (!read_clock(text, t.hour, t.minute)) return false;
  if (shift >= 0) {
    if (t.hour < 1 || t.hour > 12) return false;
    // Hours 1..12 map so that 12AM gives 0, 12PM gives 12 and 1PM gives 13 (1 % 12 + 12).
    t.hour = t.hour % 12 + shift;
  }
  return true;
}

std::optional<ListingEntry> parse_dos_line(std::string_view line) {
  std::array<Word, 3> words;
  // The three words are the date, the time, and "<DIR>" or the size. A line with nothing after
  // them gives an empty name, which named_entry refuses.
  if (split_words(line, words) != 3) return std::nullopt;
  CivilTime t;
  if (!read_dos_date(words[0].text, t) || !read_dos_time(words[1].text, t)) return std::nullopt;
  const bool is_directory = equals_ignoring_ascii_case(words[2].text, "<DIR>");
  std::optional<std::uint64_t> size;
  if (!is_directory) {
    // The size must be plain digits, so "1,024" refuses the line.
    size = read_number<std::uint64_t>(words[2].text);
    if (!size) return std::nullopt;
  }
  // The listed time is read as UTC, with no zone shift.
  const std::optional<std::int64_t> modified = utc_seconds(t);
  if (!modified) return std::nullopt;
  std::optional<ListingEntry> entry = named_entry(rest_after(line, words[2].end), is_directory);
  if (!entry) return std::nullopt;
  entry->size = size;
  entry->modified = modified;
  return entry;
}

// ---- Unix -----------------------------------------------------------------------------

std::optional<ListingEntry> parse_unix_line(std::string_view line, std::optional<std::int64_t> now) {
  // mode, links, owner, [group,] size, month, day, time-or-year: at most 8 words before the name.
  std::array<Word, 8> words;
  const std::size_t count = split_words(line, words);
  // Six words are the least a line can have with a mode, a size, a month, a day, a time and one
  // word before the size.
  if (count < 6) return std::nullopt;
  const std::string_view mode = words[0].text;
  if (mode.size() < 10) return std::nullopt;
  const char kind = mode.front();
  // Only plain files, directories and links are kept; other kinds of mode count as skipped lines.
  if (kind != '-' && kind != 'd' && kind != 'l') return std::nullopt;

  // The date is the first month name that follows a size and precedes a day and a time or year.
  for (std::size_t m = 2; m + 2 < count; ++m) {
    const std::optional<int> month = month_from_abbreviation(words[m].text);
    const auto size = read_number<std::uint64_t>(words[m - 1].text);
    const auto day = read_number<int>(words[m + 1].text);
    // A position that does not hold a number, a month and a number in that order is passed over
    // for the next one.
    if (!month || !size || !day) continue;

    CivilTime t;
    t.month = *month;
    t.day = *day;
    const std::string_view clock_or_year = words[m + 2].text;
    bool dated = false;
    // A clock instead of a year means a recent file. The current year is assumed, and the previous
    // one if that would put the date more than a day past `now`. With now in January 2024, "Dec 20
    // 10:00" becomes 2023-12-20.
    if (read_clock(clock_or_year, t.hour, t.minute)) {
      // Without `now`, the entry keeps its name and size but gets no modification time.
      if (now) {
        t.year = year_of(*now);
        const std::optional<std::int64_t> seconds = utc_seconds(t);
        if (seconds && *seconds > *now + kSecondsPerDay) --t.year;
        dated = true;
      }
    } else if (clock_or_year.size() == 4 && all_digits(clock_or_year)) {
      t.year = *read_number<std::int64_t>(clock_or_year);
      dated = true;
    } else {
      continue;
    }

    const std::optional<std::int64_t> modified = dated ? utc_seconds(t) : std::nullopt;
    // A date that reads but does not exist, such as "Apr 31", refuses the whole line; no later
    // position is tried.
    if (dated && !modified) return std::nullopt;

    std::string_view name = rest_after(line, words[m + 2].end);
    if (kind == 'l') {
      // The link's target after the first " -> " is dropped, and only the link's own name is kept.
      const std::size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    // Only 'd' marks a directory, so links are listed as files.
    std::optional<ListingEntry> entry = named_entry(name, kind == 'd');
    if (!entry) return std::nullopt;
    entry->size = size;
    entry->modified = modified;
    return entry;
  }
  // No position held a usable date.
  return std::nullopt;
}

// ---- MLSD -----------------------------------------------------------------------------

std::optional<std::int64_t> read_mlsd_time(std::string_view value) {
  // Fractional seconds after '.' must be digits and are dropped, so "20240131120000.5" gives
  // 2024-01-31 12:00:00.
  const std::size_t dot = value.find('.');
  if (dot != std::string_view::npos) {
    if (!all_digits(value.substr(dot + 1))) return std::nullopt;
    value = value.substr(0, dot);
  }
  // The value must be exactly YYYYMMDDHHMMSS. The dereferences below cannot fail because every
  // byte is a digit, and utc_seconds checks the ranges.
  if (value.size() != 14 || !all_digits(value)) return std::nullopt;
  CivilTime t;
  t.year = *read_number<std::int64_t>(value.substr(0, 4));
  t.month = *read_number<int>(value.substr(4, 2));
  t.day = *read_number<int>(value.substr(6, 2));
  t.hour = *read_number<int>(value.substr(8, 2));
  t.minute = *read_number<int>(value.substr(10, 2));
  t.second = *read_number<int>(value.substr(12, 2));
  return utc_seconds(t);
}

// ---- lines ----------------------------------------------------------------------------

template <typename PerLine>
Result<DirectoryListing> parse_lines(std::string_view text, const ListingLimits& limits, PerLine per_line) {
  // The byte limit is checked once, on the whole text, before any line is read.
  if (text.size() > limits.max_bytes) return CoreError::transport_client(listing_too_large_message(limits.max_bytes));
  DirectoryListing listing;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view raw = text.substr(0, newline);
    // A last line with no newline is consumed whole through the npos case.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    const std::string_view line = trim(raw);
    // Blank lines count neither as entries nor as skipped lines.
    if (line.empty()) continue;
    std::optional<ListingEntry> entry = per_line(line);
    if (!entry) {
      // A line no parser accepts is counted, not treated as an error.
      ++listing.skipped_lines;
      continue;
    }
    // Only accepted entries count toward the limit. With max_entries 2, the third accepted entry
    // fails the whole listing, and skipped lines never do.
    if (listing.entries.size() == limits.max_entries) {
      return CoreError::transport_client(listing_too_many_entries_message(limits.max_entries));
    }
    listing.entries.push_back(std::move(*entry));
  }
  return listing;
}

}  // namespace

// The facts run up to the first space, and everything after that space is the name, spaces
// included. Unknown keys are ignored, and a later fact of the same key overrides an earlier one.
std::optional<ListingEntry> parse_mlsd_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view facts = line.substr(0, space);
  bool is_directory = false;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified;
  while (!facts.empty()) {
    const std::size_t end = facts.find(';');
    const std::string_view fact = facts.substr(0, end);
    facts.remove_prefix(end == std::string_view::npos ? facts.size() : end + 1);
    const std::size_t equals = fact.find('=');
    if (equals == std::string_view::npos) {
      // An empty fact comes from a trailing ';' before the space and is passed over.
      if (fact.empty()) continue;
      return std::nullopt;
    }
    const std::string_view key = fact.substr(0, equals);
    const std::string_view value = fact.substr(equals + 1);
    if (equals_ignoring_ascii_case(key, "type")) {
      // The directory itself and its parent are not entries of it.
      if (equals_ignoring_ascii_case(value, "cdir") || equals_ignoring_ascii_case(value, "pdir")) return std::nullopt;
      // Any type other than "dir", such as "file", counts as a file.
      is_directory = equals_ignoring_ascii_case(value, "dir");
    } else if (equals_ignoring_ascii_case(key, "size")) {
      size = read_number<std::uint64_t>(value);
      // A malformed size or modify value refuses the whole line rather than dropping that fact.
      if (!size) return std::nullopt;
    } else if (equals_ignoring_ascii_case(key, "modify")) {
      modified = read_mlsd_time(value);
      if (!modified) return std::nullopt;
    }
  }
  std::optional<ListingEntry> entry = named_entry(line.substr(space + 1), is_directory);
  if (!entry) return std::nullopt;
  entry->size = size;
  entry->modified = modified;
  return entry;
}

std::optional<ListingEntry> parse_list_line(std::string_view line, std::optional<std::int64_t> now) {
  line = trim(line);
  if (line.empty()) return std::nullopt;
  // A leading digit marks the DOS layout, whose lines open with a date; any other first character
  // goes to the Unix parser.
  return is_digit(line.front()) ? parse_dos_line(line) : parse_unix_line(line, now);
}

std::optional<ListingEntry> parse_nlst_line(std::string_view line) {
  line = trim(line);
  const std::size_t slash = line.rfind('/');
  // Any path before the last '/' is dropped, so "pub/a.dbc" gives "a.dbc". A name ending in '/'
  // leaves nothing and is refused.
  if (slash != std::string_view::npos) line = line.substr(slash + 1);
  // NLST gives only names, so every entry is a file with no size or time.
  return named_entry(line, false);
}

Result<DirectoryListing> parse_listing(std::string_view text, ListingFormat format, const ListingOptions& options) {
  switch (format) {
    case ListingFormat::kMlsd:
      return parse_lines(text, options.limits, [](std::string_view line) { return parse_mlsd_line(line); });
    case ListingFormat::kList:
      return parse_lines(text, options.limits,
                         [&](std::string_view line) { return parse_list_line(line, options.now); });
    case ListingFormat::kNlst:
      // kNlst breaks out to the shared return below, which also serves any format value outside
      // the three cases.
      break;
  }
  return parse_lines(text, options.limits, [](std::string_view line) { return parse_nlst_line(line); });
}

std::string listing_too_large_message(std::size_t max_bytes) {
  return "Listagem de diretório FTP excede o limite de " + std::to_string(max_bytes) + " bytes";
}

std::string listing_too_many_entries_message(std::size_t max_entries) {
  return "Listagem de diretório FTP excede o limite de " + std::to_string(max_entries) + " entradas";
}

}  // namespace vantora::ftp
