/*
 * Fills the placeholders of location templates from a FetchParams request, and builds DATASUS file
 * locations together with their mirrors. It also supplies case mapping, zero padding and the stem
 * of a downloaded file's name.
 */
#include "core/sources/location.h"

#include <charconv>

#include "core/domain/case_mapping.h"

namespace vantora {

std::string jurisdiction_or(const FetchParams& params, std::string_view fallback) {
  return params.jurisdiction ? *params.jurisdiction : std::string(fallback);
}

std::string filter_or(const FetchParams& params, std::string_view key, std::string_view fallback) {
  auto found = params.extra_filters.find(key);
  return found != params.extra_filters.end() ? found->second : std::string(fallback);
}

std::string upper_case(std::string_view text) { return to_upper_unicode(text); }

// Latin-1 capitals U+00C0..U+00DE (C3 80..9E in UTF-8, except the sign U+00D7) are 0x20
// below their small letters.
std::string lower_case(std::string_view text) {
  // É (C3 89) becomes é (C3 A9) and the sign at C3 97 is kept. After a C3 lead byte, the next byte
  // is skipped, and every other non-ASCII byte is left unchanged.
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 0x20);
    } else if (b == 0xC3 && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  return out;
}

std::string padded(std::uint32_t value, int width) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  std::string out(digits, end);
  // Never truncates: padded(7, 2) is 07 and padded(123, 2) stays 123.
  if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
  return out;
}

std::string year_text(const FetchParams& params) { return padded(params.year, 1); }

// Year 2007 gives 07.
std::string short_year(const FetchParams& params) { return padded(params.year % 100, 2); }

std::string month_text(const FetchParams& params) { return padded(params.month.value_or(1), 2); }

std::string datasus_primary(std::string_view directory, std::string_view file) {
  return join(endpoint::kDatasusFtp, directory, file);
}

std::vector<std::string> datasus_mirrors(std::string_view directory, std::string_view file) {
  return {join(endpoint::kDatasusPortal, "/transferencia-download-de-arquivos", directory, file),
          join(endpoint::kDatasusFtpSecondary, directory, file)};
}

std::string_view file_stem_of(std::string_view location) {
  // With no slash, npos + 1 wraps to 0 and the whole text is the name. The stem ends at the first
  // dot, so A.B.dbc gives A, and the result is a view into the argument.
  std::string_view name = location.substr(location.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace vantora
