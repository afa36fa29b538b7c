// Hostile and damaged `.dbc` content is refused instead of decoding into other
// data: the stored checksum, the records the header declares, and the DBF
// reader's record layout checks, on real files and on crafted bombs.
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/crc32.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "tests/cpp/dcl/dbc_containers.h"
#include "tests/cpp/dcl/pklib_peer.h"

namespace vantora {
namespace {

using testing_dbc::Bytes;
using testing_dbc::header_size_of;
using testing_dbc::put_u32;
using testing_dbc::read_file;
using testing_dbc::sealed;
using testing_dbc::u32_at;

std::string hex8(std::uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
  return out.str();
}

std::string error_of(const Result<Bytes>& result) { return result.ok() ? "(no error)" : result.error().display(); }

Bytes implode(const Bytes& body) { return pklib::implode_bytes(body, pklib::kBinary, 4096); }

// A container around `header` (its H bytes, record count and length as given) whose
// stream StormLib compresses from `body`, sealed with the checksum of both.
Bytes dbc_of(Bytes header, std::uint32_t records, std::uint16_t record_length, const Bytes& body) {
  put_u32(header, 4, records);
  header[10] = static_cast<std::uint8_t>(record_length);
  header[11] = static_cast<std::uint8_t>(record_length >> 8);
  const std::size_t h = header.size();
  header.resize(h + 4);
  Bytes stream = implode(body);
  header.insert(header.end(), stream.begin(), stream.end());
  return sealed(std::move(header), body);
}

// Every real file's checksum field is the CRC-32 of its stored header and of what
// StormLib explodes its stream to, and that stream holds exactly the declared
// records, with or without the end-of-file byte 0x1A.
void expect_real_files_check_in(const std::filesystem::path& folder) {
  const DbcDecompressor decompressor;
  const std::vector<std::filesystem::path> files = testing_dbc::dbc_files_in(folder);
  ASSERT_FALSE(files.empty()) << folder;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    Bytes dbc = read_file(path);
    const std::size_t h = header_size_of(dbc);
    std::optional<Bytes> body = pklib::explode_bytes(std::span(dbc).subspan(h + 4));
    ASSERT_TRUE(body.has_value());
    Crc32 crc;
    crc.update(std::span(dbc).first(h));
    crc.update(*body);
    EXPECT_EQ(hex8(u32_at(dbc, h)), hex8(crc.value()));
    const std::uint64_t records = std::uint64_t{u32_at(dbc, 4)} * (dbc[10] | (dbc[11] << 8));
    EXPECT_TRUE(body->size() == records || (body->size() == records + 1 && body->back() == 0x1A));

    Result<Bytes> image = decompressor.decompress(dbc);
    ASSERT_TRUE(image.ok()) << error_of(image);
    EXPECT_EQ(image->size(), h + body->size());
  }
}

TEST(DbcIntegrityTest, ProjectFilesCarryTheirChecksum) { expect_real_files_check_in(VANTORA_TEST_DATA_DIR); }

// The wider collection of real DATASUS files, where this machine has it.
TEST(DbcIntegrityTest, DatasusCollectionCarriesItsChecksum) {
  const char* configured = std::getenv("VANTORA_DATASUS_DBC_DIR");
  const std::filesystem::path folder = configured != nullptr ? configured : "/work/shared/data/dbc";
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "no DATASUS collection at " << folder << " (set VANTORA_DATASUS_DBC_DIR)";
  }
  expect_real_files_check_in(folder);
}

// A single flipped bit anywhere in a real file, header, checksum field or
// stream, never decodes into other data: it is refused, or it is another
// encoding of the same bytes (a match into a run of equal bytes from another
// distance, a padding bit after the end code) and the image is the original.
TEST(DbcIntegrityTest, SingleBitFlipsAreRefused) {
  const DbcDecompressor decompressor;
  std::mt19937 random(2024);
  for (const char* name : {"storm.dbc", "STAP0510.dbc", "RDRR9504.dbc"}) {
    SCOPED_TRACE(name);
    const Bytes dbc = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / name);
    const std::size_t h = header_size_of(dbc);
    const Result<Bytes> original = decompressor.decompress(dbc);
    ASSERT_TRUE(original.ok()) << error_of(original);

    // storm.dbc bit by bit; the DATASUS files at the header's fixed fields, the
    // checksum field, and random bits of the descriptors and the stream.
    std::vector<std::size_t> bits;
    if (dbc.size() < 2000) {
      for (std::size_t bit = 0; bit < 8 * dbc.size(); ++bit) bits.push_back(bit);
    } else {
      for (std::size_t bit = 0; bit < 8 * 32; ++bit) bits.push_back(bit);
      for (std::size_t bit = 8 * h; bit < 8 * (h + 4); ++bit) bits.push_back(bit);
      for (int i = 0; i < 150; ++i) bits.push_back(8 * 32 + random() % (8 * (h - 32)));
      for (int i = 0; i < 300; ++i) bits.push_back(8 * (h + 4) + random() % (8 * (dbc.size() - h - 4)));
    }
    for (std::size_t bit : bits) {
      Bytes flipped = dbc;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      Result<Bytes> image = decompressor.decompress(flipped);
      if (image.ok()) {
        EXPECT_TRUE(*image == *original) << "bit " << bit << " decoded into other data";
      } else {
        EXPECT_EQ(image.error().kind(), ErrorKind::kDecompression) << image.error().display();
      }
    }
  }
}

TEST(DbcIntegrityTest, ChecksumAndDeclaredRecords) {
  const Bytes header = [] {
    Bytes bytes(64, 0x20);
    bytes[0] = 0x03;
    bytes[8] = 64;
    bytes[9] = 0;
    bytes[63] = 0x0D;
    return bytes;
  }();
  auto body_of = [](std::size_t size) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>('0' + i % 10);
    return body;
  };
  auto with_checksum = [](Bytes dbc, std::uint32_t crc) {
    put_u32(dbc, header_size_of(dbc), crc);
    return dbc;
  };
  const Bytes records = body_of(120);
  const Bytes with_eof = [&] {
    Bytes body = records;
    body.push_back(0x1A);
    return body;
  }();
  const Bytes sound = dbc_of(header, 10, 12, with_eof);
  const std::uint32_t sound_crc = u32_at(sound, 64);
  const Bytes short_body = dbc_of(header, 10, 12, body_of(119));

  struct Case {
    const char* what;
    Bytes dbc;
    std::string message;  // empty: decodes
  } cases[] = {
      {"records and the end-of-file byte", sound, ""},
      {"records without the end-of-file byte", dbc_of(header, 10, 12, records), ""},
      {"bytes beyond the records", dbc_of(header, 10, 12, body_of(500)), ""},
      {"no records declared", dbc_of(header, 0, 12, with_eof), ""},
      {"one byte short of the records", short_body,
       "Cabeçalho DBC declara 10 registros de 12 bytes (120 bytes), mas o fluxo DCL contém apenas 119 bytes"},
      {"checksum off by one bit", with_checksum(sound, sound_crc ^ 1u),
       "Conteúdo DBC corrompido: CRC-32 armazenado " + hex8(sound_crc ^ 1u) + " difere do calculado " +
           hex8(sound_crc)},
      {"a zero checksum field is no exemption", with_checksum(sound, 0),
       "Conteúdo DBC corrompido: CRC-32 armazenado 0x00000000 difere do calculado " + hex8(sound_crc)},
      {"the checksum is checked before the records",
       with_checksum(short_body, ~u32_at(short_body, 64)),
       "Conteúdo DBC corrompido: CRC-32 armazenado " + hex8(~u32_at(short_body, 64)) + " difere do calculado " +
           hex8(u32_at(short_body, 64))},
      {"more records than any stream of its size holds", dbc_of(header, 4'000'000'000u, 702, with_eof),
       "Cabeçalho DBC declara 4000000000 registros de 702 bytes (2808000000000 bytes), mais do que um fluxo DCL de " +
           std::to_string(sound.size() - 68) + " bytes pode conter"},
  };
  const DbcDecompressor decompressor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<Bytes> image = decompressor.decompress(c.dbc);
    if (c.message.empty()) {
      EXPECT_TRUE(image.ok()) << error_of(image);
    } else {
      ASSERT_FALSE(image.ok());
      EXPECT_EQ(image.error(), CoreError::decompression(c.message));
    }
  }
}

// A real table's header claiming one-byte records: its stream of ten million
// spaces compresses to a few tens of kilobytes and explodes soundly (ten
// megabytes, checksum and record count in order), but the reader refuses the
// layout before sizing any column, instead of making ten million rows of nulls.
TEST(DbcIntegrityTest, OneByteRecordsUnderARealFieldListAreRefused) {
  const Bytes real = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / "RDAC2203.dbc");
  const Bytes header(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(header_size_of(real)));
  constexpr std::uint32_t kRecords = 10'000'000;
  Bytes body(kRecords, ' ');
  body.push_back(0x1A);
  const Bytes bomb = dbc_of(header, kRecords, 1, body);
  EXPECT_LT(bomb.size(), 100'000u);

  Result<Bytes> image = DbcDecompressor().decompress(bomb);
  ASSERT_TRUE(image.ok()) << error_of(image);
  arrow::ProxyMemoryPool pool(arrow::default_memory_pool());
  auto batch = read_dbf(*image, &pool);
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(batch.error(), CoreError::tabular_decoding("Tamanho do registro DBF (1 bytes) menor que o marcador de "
                                                       "exclusão mais os campos (702 bytes)"));
  EXPECT_EQ(pool.max_memory(), 0);
}

}  // namespace
}  // namespace vantora
