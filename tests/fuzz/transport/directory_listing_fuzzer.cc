// Feeds arbitrary server bytes to the directory-listing parser in its three forms. Besides
// crashes, it checks the promises callers rely on: the bounds hold, every entry's name is
// safe to send back to the server, and a listing line parsed alone gives the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/infrastructure/transport/directory_listing.h"

namespace {

using namespace vantora::ftp;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_name(std::string_view name) {
  require(!name.empty() && name != "." && name != "..");
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    require(c != '/' && byte >= 0x20 && byte != 0x7F);
  }
}

void check(std::string_view input, ListingFormat format, const ListingOptions& options) {
  vantora::Result<DirectoryListing> listing = parse_listing(input, format, options);
  if (!listing.ok()) {
    require(listing.error().kind() == vantora::ErrorKind::kTransportClient);
    return;
  }
  require(input.size() <= options.limits.max_bytes);
  require(listing->entries.size() <= options.limits.max_entries);
  for (const ListingEntry& entry : listing->entries) {
    check_name(entry.name);
    if (format == ListingFormat::kNlst) require(!entry.is_directory && !entry.size && !entry.modified);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ListingOptions tight;
  tight.limits = {.max_bytes = 4096, .max_entries = 16};
  tight.now = 1'796'257'540;  // 2026-12-13
  for (ListingFormat format : {ListingFormat::kMlsd, ListingFormat::kList, ListingFormat::kNlst}) {
    check(input, format, tight);
    check(input, format, ListingOptions{});
  }

  // The input as one line: parsed alone and inside a listing, it gives the same entry.
  if (input.find('\n') == std::string_view::npos && input.find('\r') == std::string_view::npos) {
    vantora::Result<DirectoryListing> listing = parse_listing(input, ListingFormat::kList, tight);
    if (listing.ok() && !listing->entries.empty()) {
      require(parse_list_line(input, tight.now) == listing->entries.front());
    }
  }
  return 0;
}
