// Building blocks of dataset locations: the publishers' hosts and the placeholders that
// file-name templates fill from a request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/sources/source.h"

namespace vantora {

// Hosts of the publishers' servers, scheme included.
namespace endpoint {
inline constexpr std::string_view kDatasusFtp = "ftp://ftp.datasus.gov.br";
inline constexpr std::string_view kDatasusFtpSecondary = "ftp://ftp2.datasus.gov.br";
inline constexpr std::string_view kDatasusPortal = "https://datasus.saude.gov.br";
inline constexpr std::string_view kIbgeDownloads = "https://ftp.ibge.gov.br";
inline constexpr std::string_view kOpenDataPortal = "https://dados.gov.br";
inline constexpr std::string_view kInmetPortal = "https://portal.inmet.gov.br";
inline constexpr std::string_view kInmetApi = "https://apitempo.inmet.gov.br";
inline constexpr std::string_view kIbgeServiceData = "https://servicodados.ibge.gov.br";
inline constexpr std::string_view kInpeQueimadas = "https://terrabrasilis.dpi.inpe.br";
inline constexpr std::string_view kInpeTerraBrasilis = "http://terrabrasilis.dpi.inpe.br";
inline constexpr std::string_view kWhoGho = "https://ghoapi.azureedge.net";
inline constexpr std::string_view kIhmeGhdx = "https://ghdx.healthdata.org";
inline constexpr std::string_view kCopernicusCds = "https://cds.climate.copernicus.eu";
inline constexpr std::string_view kWorldPop = "https://data.worldpop.org";
inline constexpr std::string_view kPahoOpenData = "https://opendata.paho.org";
inline constexpr std::string_view kOpenAq = "https://api.openaq.org";
}  // namespace endpoint

// {J}: the jurisdiction as the caller wrote it, or the source's default.
std::string jurisdiction_or(const FetchParams& params, std::string_view fallback);
// A filter value as given, or the default when the key is absent (the key is case-sensitive).
std::string filter_or(const FetchParams& params, std::string_view key, std::string_view fallback);
// {yyyy}: the year in decimal.
std::string year_text(const FetchParams& params);
// {yy}: the year modulo 100 in two digits.
std::string short_year(const FetchParams& params);
// {mm}: the month in at least two digits, 01 when absent; not range-checked.
std::string month_text(const FetchParams& params);
// {x↑} and {x↓}: Unicode case mapping. Lower-casing covers ASCII and the Latin-1 letters,
// which is every letter the codes of these locations use.
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
// A number in at least `width` digits, zero-padded.
std::string padded(std::uint32_t value, int width);

// A DATASUS file under `directory` (a path from the server root, slashes at both ends):
// on the main FTP server, and the same path on the download portal and the second FTP
// server, in that order.
std::string datasus_primary(std::string_view directory, std::string_view file);
std::vector<std::string> datasus_mirrors(std::string_view directory, std::string_view file);

// The name of the file at `location` without directory and extension: DORR2022 for
// ".../DORR2022.dbc".
std::string_view file_stem_of(std::string_view location);

// Concatenation of the parts of a location.
template <typename... Parts>
std::string join(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace vantora
