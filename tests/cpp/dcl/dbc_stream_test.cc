// The streaming explode against the whole one: the same image, piece by piece,
// for every real file and several piece sizes, and the same failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/decoders/dcl/dbc_stream.h"
#include "tests/cpp/dcl/dbc_containers.h"

namespace vantora {
namespace {

using testing_dbc::Bytes;

// Feeds `input` in pieces of `piece` bytes and joins what the sink receives.
Result<Bytes> explode_in_pieces(const Bytes& input, std::size_t piece) {
  Bytes image;
  DbcStream stream([&](std::span<const std::uint8_t> bytes) {
    image.insert(image.end(), bytes.begin(), bytes.end());
    return ok_status();
  });
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t n = std::min(piece, input.size() - at);
    VANTORA_RETURN_IF_ERROR(stream.feed(std::span(input).subspan(at, n)));
  }
  VANTORA_RETURN_IF_ERROR(stream.finish());
  return image;
}

std::string outcome(const Result<Bytes>& result) {
  return result.ok() ? "ok, " + std::to_string(result.value().size()) + " bytes" : result.error().display();
}

TEST(DbcStream, EveryRealFileExplodesAsWholeForEveryPieceSize) {
  const DbcDecompressor whole;
  const auto files = testing_dbc::dbc_files_in(VANTORA_TEST_DATA_DIR);
  ASSERT_GT(files.size(), 10u);
  for (const auto& path : files) {
    const Bytes input = testing_dbc::read_file(path);
    Result<Bytes> expected = whole.decompress(input);
    ASSERT_TRUE(expected.ok()) << path;
    // 1-byte pieces are slow on the large files; the small ones take them all.
    std::vector<std::size_t> pieces = {7, 4096, 65536, 1 << 20};
    if (input.size() < 400'000) pieces.push_back(1);
    for (std::size_t piece : pieces) {
      Result<Bytes> streamed = explode_in_pieces(input, piece);
      ASSERT_TRUE(streamed.ok()) << path << " piece " << piece << ": " << streamed.error().display();
      EXPECT_TRUE(streamed.value() == expected.value()) << path << " piece " << piece;
    }
  }
}

// Damaged inputs fail with the whole explode's message, for each piece size.
TEST(DbcStream, FailuresMatchTheWholeExplode) {
  const DbcDecompressor whole;
  const Bytes real = testing_dbc::read_file(std::string(VANTORA_TEST_DATA_DIR) + "/sids.dbc");
  const std::size_t h = testing_dbc::header_size_of(real);
  struct Case {
    const char* name;
    Bytes input;
  };
  std::vector<Case> cases;
  cases.push_back({"13 bytes", Bytes(real.begin(), real.begin() + 13)});
  Bytes small_header = real;
  small_header[8] = 31;
  small_header[9] = 0;
  cases.push_back({"header length 31", small_header});
  cases.push_back({"ends in the checksum", Bytes(real.begin(), real.begin() + static_cast<long>(h) + 2)});
  cases.push_back({"one stream byte", Bytes(real.begin(), real.begin() + static_cast<long>(h) + 5)});
  Bytes mode = real;
  mode[h + 4] = 2;
  cases.push_back({"literal mode 2", mode});
  Bytes dictionary = real;
  dictionary[h + 5] = 7;
  cases.push_back({"dictionary 7", dictionary});
  cases.push_back({"truncated stream", Bytes(real.begin(), real.end() - 40)});
  Bytes flipped = real;
  flipped[h] ^= 0x01;
  cases.push_back({"checksum flipped", flipped});
  Bytes more_records = real;
  testing_dbc::put_u32(more_records, 4, testing_dbc::u32_at(real, 4) + 5);
  cases.push_back({"more records declared", more_records});
  Bytes huge_records = real;
  testing_dbc::put_u32(huge_records, 4, 0xFFFFFFF0u);
  cases.push_back({"records beyond any stream", huge_records});

  for (const Case& c : cases) {
    const std::string expected = outcome(whole.decompress(c.input));
    ASSERT_NE(expected.rfind("ok", 0), 0u) << c.name << " is meant to fail";
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, c.input.size() + 1}) {
      EXPECT_EQ(outcome(explode_in_pieces(c.input, piece)), expected) << c.name << ", piece " << piece;
    }
  }
}

// A failing sink stops the stream with its own error, and later calls repeat it.
TEST(DbcStream, SinkFailureEndsTheStream) {
  const Bytes real = testing_dbc::read_file(std::string(VANTORA_TEST_DATA_DIR) + "/sids.dbc");
  DbcStream stream([](std::span<const std::uint8_t>) -> Status { return CoreError::validation("parou"); });
  Status fed = stream.feed(real);
  ASSERT_FALSE(fed.ok());
  EXPECT_EQ(fed.error().detail(), "parou");
  EXPECT_FALSE(stream.finish().ok());
}

}  // namespace
}  // namespace vantora
