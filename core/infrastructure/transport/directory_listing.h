// Directory listings as FTP servers send them over the data connection, turned into
// entries. Pure functions: the bytes are read by the transport, nothing here does I/O.
//
// Format notes (the three answers a client can ask for):
//  - MLSD: one entry per line, "fact=value;fact=value; name". Facts are case-insensitive;
//    "type" is file, dir, cdir (the directory itself) or pdir (its parent); "size" is in
//    bytes; "modify" is YYYYMMDDHHMMSS[.fraction] in UTC.
//  - LIST: free-form text meant for people. Two forms are in use and both are read,
//    line by line:
//      DOS (the DATASUS server):  "03-15-22  10:15AM            296123 RDAC2203.dbc"
//                                 "07-02-19  03:41PM       <DIR>          Auxiliar"
//        month-day-year with a two-digit year (four digits accepted), a 12-hour clock
//        with AM/PM (a 24-hour clock accepted), then the size or <DIR>, then the name.
//      Unix ls -l (pyftpdlib and most mirrors):
//                                 "-rw-r--r--   1 owner group  296123 Mar 15 10:15 RDAC2203.dbc"
//                                 "drwxr-xr-x   2 owner group    4096 Jul  2  2019 Auxiliar"
//        the time of day is shown for files changed in the last six months, the year
//        otherwise; the group column may be missing. The first character of the mode
//        says d (directory), - (file) or l (link, "name -> target").
//  - NLST: names only, one per line; some servers prefix the directory.
//
// The DOS and Unix forms carry local server time; it is taken as UTC (the hour is a hint,
// not a fact to compute with). Lines end in CRLF or LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/domain/error.h"

namespace vantora::ftp {

enum class ListingFormat : std::uint8_t { kMlsd, kList, kNlst };

struct ListingEntry {
  std::string name;
  // NLST says nothing about the kind of an entry; its entries are taken as files.
  bool is_directory = false;
  std::optional<std::uint64_t> size;
  // Seconds since 1970-01-01 00:00 UTC.
  std::optional<std::int64_t> modified;

  bool operator==(const ListingEntry&) const = default;
};

// A listing of a few thousand entries is normal for a DATASUS directory (SIASUS/200801_/Dados
// holds tens of thousands of files); the bounds stop a server from making the client
// buffer without limit.
struct ListingLimits {
  std::size_t max_bytes = 16 * 1024 * 1024;
  std::size_t max_entries = 200'000;
};

struct ListingOptions {
  ListingLimits limits;
  // "Now" in UTC seconds, for the Unix form "Mon DD HH:MM", whose year is left out: it is the
  // latest year that does not put the date more than a day after now. Absent: such entries
  // have no modification time.
  std::optional<std::int64_t> now;
};

struct DirectoryListing {
  std::vector<ListingEntry> entries;
  // Lines that are not entries: malformed lines, the "total N" line of ls, names that
  // would be unsafe to send back to the server (holding "/" or a control character),
  // and the "." and ".." entries. Blank lines are not counted.
  std::size_t skipped_lines = 0;
};

// Every entry of a listing, in the server's order. A malformed line is skipped (and
// counted), never fatal, since one odd line must not hide the rest of a directory.
// Fails with a transport client error when the text is longer than limits.max_bytes or
// holds more than limits.max_entries entries.
Result<DirectoryListing> parse_listing(std::string_view text, ListingFormat format,
                                       const ListingOptions& options = {});

// One line of each form, without its line ending; nullopt when the line is not an entry.
std::optional<ListingEntry> parse_mlsd_line(std::string_view line);
std::optional<ListingEntry> parse_list_line(std::string_view line, std::optional<std::int64_t> now = {});
std::optional<ListingEntry> parse_nlst_line(std::string_view line);

// The error texts, for callers and tests.
std::string listing_too_large_message(std::size_t max_bytes);
std::string listing_too_many_entries_message(std::size_t max_entries);

}  // namespace vantora::ftp
