// What the web sources make of downloaded bytes that hold no rows to map: the
// table-normalising sources read anything but a DBF table with rows as one batch without
// rows, the download-only sources whatever the bytes; the sources of services answering
// JSON or CSV refuse a payload that is not their format.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "tests/cpp/sources/web_tables.h"

namespace vantora {
namespace {

using testing::DbfField;
using testing::dbf_bytes;
using testing::mapped;

void expect_one_empty_batch(const SourcePtr& source, const std::vector<std::uint8_t>& bytes) {
  auto batches = mapped(source)->normalise_download(bytes, EnginePorts{});
  ASSERT_TRUE(batches.ok()) << batches.error().display();
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ(batches->front()->num_rows(), 0);
  EXPECT_TRUE(batches->front()->schema()->Equals(*source->schema()));
}

TEST(WebSourceDownloads, BytesWithoutRowsGiveOneEmptyBatchOfTheSchema) {
  const std::string html = "<!DOCTYPE html><html><body>Servi\xC3\xA7o indispon\xC3\xADvel</body></html>";
  const std::vector<std::vector<std::uint8_t>> no_rows = {
      {},
      std::vector<std::uint8_t>(html.begin(), html.end()),
      {'P', 'A', 'R', '1', 0, 0, 0, 0, 'P', 'A', 'R', '1'},
      dbf_bytes({{"ANO", 'N', {}}}, false),
  };
  const SourcePtr table_sources[] = {
      make_pnad_source(),     make_cadunico_source(), make_sisagua_source(),
      make_ihme_gbd_source(), make_worldpop_source(), make_paho_plisa_source(),
  };
  for (const auto& source : table_sources) {
    SCOPED_TRACE(source->metadata().id);
    for (const auto& bytes : no_rows) expect_one_empty_batch(source, bytes);
  }
  // Download-only sources discard even a table with rows.
  const auto with_rows = dbf_bytes({{"ANO", 'N', {"2019", "2020"}}}, false);
  for (const auto& source : {make_pof_source(), make_pense_source(), make_munic_source(), make_prodes_source()}) {
    SCOPED_TRACE(source->metadata().id);
    for (const auto& bytes : no_rows) expect_one_empty_batch(source, bytes);
    expect_one_empty_batch(source, with_rows);
  }
}

}  // namespace
}  // namespace vantora
