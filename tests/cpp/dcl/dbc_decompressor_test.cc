/*
 * Checks the `.dbc` decompressor against an external PKWARE DCL implementation (the pklib peer),
 * on real files, on the peer's own compressed output and on hand-built streams. `StreamWriter`
 * produces those streams bit by bit from the format's Huffman tables, which `format_tables` builds
 * once and shares with the tests. `decompress_both` runs the table-driven and the bit-by-bit
 * decoding paths on the same input and flags any difference in bytes or in error. The other tests
 * pin exact error messages for damaged containers, damaged streams and malformed code-length
 * lists, and a randomized test hunts for disagreements between the two paths.
 */
#include "core/decoders/dcl/dbc_decompressor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/decoders/dcl/dbc_decompressor_internal.h"
#include "tests/cpp/dcl/dbc_containers.h"
#include "tests/cpp/dcl/pklib_peer.h"

namespace vantora {
namespace {

using dcl_internal::DecodePath;
using testing_dbc::Bytes;
using testing_dbc::container;
using testing_dbc::header_size_of;
using testing_dbc::read_file;
using testing_dbc::sealed;

// The expected image starts with the container's header bytes with the last one set to 0x0D, which
// is why a file storing 0x00 there still decodes to the reference image.
Bytes header_image(const Bytes& dbc) {
  Bytes image(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(header_size_of(dbc)));
  image.back() = 0x0D;
  return image;
}

const DclTables& format_tables() {
  // Built once on first use; the `*` on each result relies on the format's own lists always
  // building.
  static const DclTables tables = [] {
    DclCodeLists lists = dcl_code_lists();
    return DclTables{*build_huffman_table(lists.literal), *build_huffman_table(lists.length),
                     *build_huffman_table(lists.distance)};
  }();
  return tables;
}

// Writes DCL token streams bit by bit, least-significant bit of each byte first.
class StreamWriter {
 public:
  // The first two stream bytes are the literal mode (0 for plain 8-bit literals, 1 for coded ones,
  // as `literal` shows) and k, the number of low distance bits.
  StreamWriter(unsigned mode, unsigned k) : bytes_{static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(k)} {}

  StreamWriter& bit(unsigned b) {
    // A new byte is opened only when the previous one is full; `used_` counts the bits already
    // written into the last byte.
    if (used_ == 0) {
      bytes_.push_back(0);
    }
    bytes_.back() |= static_cast<std::uint8_t>((b & 1u) << used_);
    // Bits fill each byte from bit 0 upward: writing 1, 0, 1 into a fresh byte leaves 0x05.
    used_ = (used_ + 1) % 8;
    return *this;
  }
  // Writes the `n` low bits of `value`, least significant first, as the format stores its extra
  // bits.
  StreamWriter& plain(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      bit(value >> i);
    }
    return *this;
  }
  // The canonical code of `symbol`, inverted, most significant bit first.
  StreamWriter& code(const HuffmanTable& table, unsigned symbol) {
    // In a canonical code, the codes of one length are consecutive numbers starting at `first`,
    // and the next length starts at 2 * (first + count). With one code of length 1 and two of
    // length 2 that gives 0, then 2 and 3 (binary 10 and 11).
    unsigned first = 0;
    std::size_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      for (unsigned j = 0; j < table.count[length]; ++j) {
        if (table.symbols[index + j] == symbol) {
          for (int i = length - 1; i >= 0; --i) {
            // Each bit is flipped with 1 ^ because the format stores codes inverted, and bits are
            // emitted from the most significant down.
            bit(1u ^ ((first + j) >> i));
          }
          return *this;
        }
      }
      index += table.count[length];
      first = 2 * (first + table.count[length]);
    }
    // Records a test failure but returns normally, so the stream being built simply lacks this
    // code.
    ADD_FAILURE() << "symbol without a code: " << symbol;
    return *this;
  }
  StreamWriter& literal(std::uint8_t byte) {
    // A 0 flag bit introduces a literal; `match` writes a 1 flag instead.
    bit(0);
    return bytes_[0] == 1 ? code(format_tables().literal, byte) : plain(byte, 8);
  }
  // A match with the format's codes: length 2..518, distance 1..4096.
  StreamWriter& match(unsigned length, unsigned distance) {
    // Symbol s covers lengths kBase[s] to kBase[s] + 2^kExtra[s] - 1; symbol 0 stands for length 3
    // and symbol 1 for length 2. Length 10 is symbol 8 with one extra bit of 0; length 518 is
    // symbol 15 with extra bits 254, and 519 (extra 255) is the end code.
    static constexpr unsigned kBase[] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
    static constexpr unsigned kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    unsigned symbol = 0;
    for (unsigned s = 0; s < 16; ++s) {
      // The ranges do not overlap, so at most one symbol passes this test; a length outside 2..519
      // stays at symbol 0.
      if (kBase[s] <= length && length - kBase[s] < (1u << kExtra[s])) {
        symbol = s;
      }
    }
    bit(1).code(format_tables().length, symbol);
    if (symbol >= 8) {
      plain(length - kBase[symbol], kExtra[symbol]);
    }
    // Length 519 is the end marker and carries no distance.
    if (length == 519) {
      return *this;
    }
    // A length-2 match always takes 2 low distance bits, any other length takes k. With k = 6 and
    // distance 4096, the coded part is 4095 >> 6 = 63 and the low bits are 63.
    unsigned low_bits = length == 2 ? 2 : bytes_[1];
    code(format_tables().distance, (distance - 1) >> low_bits);
    return plain((distance - 1) & ((1u << low_bits) - 1), low_bits);
  }
  // The end of the stream is written as a match of length 519.
  StreamWriter& end() { return match(519, 0); }

  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  unsigned used_ = 0;
};

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both decoding paths must agree, bit for bit and error for error.
Result<Bytes> decompress_both(const Bytes& dbc, const DclTables& tables = format_tables()) {
  Result<Bytes> fast = dcl_internal::decompress_with(tables, dbc, DecodePath::kFast);
  Result<Bytes> careful = dcl_internal::decompress_with(tables, dbc, DecodePath::kBitByBit);
  EXPECT_EQ(fast.ok(), careful.ok());
  if (fast.ok() && careful.ok()) {
    EXPECT_TRUE(*fast == *careful) << "paths disagree on the decoded bytes";
  } else if (!fast.ok() && !careful.ok()) {
    EXPECT_EQ(fast.error(), careful.error());
  }
  return fast;
}

std::string error_of(const Result<Bytes>& result) {
  return result.ok() ? "(no error)" : result.error().display();
}

// --- real DATASUS files ---------------------------------------------------------------------

TEST(DbcDecompressorTest, RealFilesMatchStormLib) {
  const DbcDecompressor decompressor;
  std::vector<std::filesystem::path> files = testing_dbc::dbc_files_in(VANTORA_TEST_DATA_DIR);
  // The exact count makes a missing or extra data file fail here instead of silently shrinking
  // what is checked.
  ASSERT_EQ(files.size(), 22u);  // the .dbc files of tests/data, every layout and group
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    Bytes dbc = read_file(path);
    std::size_t h = header_size_of(dbc);
    Result<Bytes> image = decompressor.decompress(dbc);
    ASSERT_TRUE(image.ok()) << error_of(image);

    // The DCL stream starts after the header and the 4-byte checksum stored at offset h.
    std::optional<Bytes> peer = pklib::explode_bytes(std::span(dbc).subspan(h + 4));
    ASSERT_TRUE(peer.has_value());
    EXPECT_TRUE(*image == concat(header_image(dbc), *peer));

    // The image holds every record the header declares.
    std::uint32_t records = dbc[4] | dbc[5] << 8 | dbc[6] << 16 | std::uint32_t{dbc[7]} << 24;
    std::size_t record_length = dbc[10] | dbc[11] << 8;
    // At least, not equal: the image may hold bytes past the declared records.
    EXPECT_GE(image->size(), h + records * record_length);

    Result<Bytes> careful = dcl_internal::decompress_with(format_tables(), dbc, DecodePath::kBitByBit);
    ASSERT_TRUE(careful.ok()) << error_of(careful);
    EXPECT_TRUE(*careful == *image);
  }
}

TEST(DbcDecompressorTest, HeaderTerminatorAndTrailingBytes) {
  Bytes dbc = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / "STAP0510.dbc");
  std::size_t h = header_size_of(dbc);
  Result<Bytes> reference = DbcDecompressor().decompress(dbc);
  ASSERT_TRUE(reference.ok());

  // The checksum covers the header as stored, so a file holding 0x00 there carries its own.
  Bytes zero_terminator = dbc;
  // The terminator is replaced, then the checksum is recomputed over the changed header and the
  // reference body (the reference image minus its first h bytes), since the checksum covers the
  // header as stored.
  zero_terminator[h - 1] = 0x00;
  zero_terminator = sealed(zero_terminator, Bytes(reference->begin() + static_cast<std::ptrdiff_t>(h), reference->end()));
  // Bytes after the stream's end code must be ignored, leaving the image unchanged.
  Bytes trailing = concat(dbc, {0xFF, 0x00, 0x13, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  for (const Bytes& variant : {zero_terminator, trailing}) {
    Result<Bytes> image = decompress_both(variant);
    ASSERT_TRUE(image.ok()) << error_of(image);
    EXPECT_TRUE(*image == *reference);
  }
}

// Cutting a real stream anywhere is a clean error from both paths, never a
// partial image: a stream too short to ever hold the declared records is
// refused before decoding, a longer one runs out of bits.
TEST(DbcDecompressorTest, TruncatedRealStreamFails) {
  Bytes dbc = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / "storm.dbc");
  std::size_t h = header_size_of(dbc);
  const std::uint64_t records = 100 * 71;  // storm.dbc declares 100 records of 71 bytes
  // Cuts run from h + 6, just past the checksum and the 2-byte DCL header, to one byte short of
  // the whole file.
  for (std::size_t cut = h + 6; cut < dbc.size() - 1; ++cut) {
    Result<Bytes> image = decompress_both(Bytes(dbc.begin(), dbc.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_FALSE(image.ok()) << "cut at " << cut;
    // The stream length is what remains after the header and the 4-byte checksum.
    const std::size_t stream = cut - h - 4;
    // When the declared 7100 bytes exceed `kDclMaxExpansion` times the stream's payload (its
    // length less the 2-byte DCL header), the decompressor refuses before decoding; any longer cut
    // must fail by running out of bits.
    if (records > kDclMaxExpansion * (stream - 2)) {
      EXPECT_EQ(image.error().detail(), "Cabeçalho DBC declara 100 registros de 71 bytes (7100 bytes), mais do que "
                                        "um fluxo DCL de " + std::to_string(stream) + " bytes pode conter");
    } else {
      EXPECT_THAT(image.error().detail(), testing::StartsWith("Fim prematuro do fluxo binário"));
    }
  }
}

// --- round trip through StormLib's compressor -----------------------------------------------

TEST(DbcDecompressorTest, RoundTripThroughStormLibImplode) {
  // A fixed seed makes the random bodies the same on every run.
  std::mt19937 random(20240611);
  Bytes noise(150000);
  for (auto& byte : noise) {
    byte = static_cast<std::uint8_t>(random());
  }
  // Short alphabets and runs give long matches and every small distance.
  Bytes runs;
  while (runs.size() < 300000) {
    // Picks one of the 10 characters of the literal, never its closing NUL.
    std::uint8_t byte = "  0123AB\r\n"[random() % 10];
    // Runs are 1..6 bytes long, or 1..699 in about one case in eight.
    runs.insert(runs.end(), 1 + random() % (random() % 8 == 0 ? 700 : 6), byte);
    // Copies start only past 4100 bytes so that `runs.size() - back` stays inside the buffer;
    // since each copied byte is appended, a length above `back` repeats the same bytes again, as
    // an overlapping match does.
    if (random() % 5 == 0 && runs.size() > 4100) {
      std::size_t back = 1 + random() % 4096;
      std::size_t length = 2 + random() % 600;
      for (std::size_t i = 0; i < length; ++i) {
        runs.push_back(runs[runs.size() - back]);
      }
    }
  }
  std::vector<std::pair<std::string, Bytes>> bodies = {{"noise", noise}, {"runs", runs}, {"empty", {}}};
  for (const char* name : {"RDAC2203.dbc", "STAP0510.dbc", "DNAP2019.dbc"}) {
    Result<Bytes> image = DbcDecompressor().decompress(read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / name));
    ASSERT_TRUE(image.ok());
    bodies.emplace_back(name, *image);
  }

  const DbcDecompressor decompressor;
  for (const auto& [name, body] : bodies) {
    // Both literal modes with each of the three dictionary sizes.
    for (unsigned type : {pklib::kBinary, pklib::kAscii}) {
      for (unsigned dictionary : {1024u, 2048u, 4096u}) {
        SCOPED_TRACE(name + " type " + std::to_string(type) + " dictionary " + std::to_string(dictionary));
        Bytes stream = pklib::implode_bytes(body, type, dictionary);
        ASSERT_GE(stream.size(), 2u);
        // The peer's first stream byte is the literal mode, so it must equal the requested type.
        ASSERT_EQ(stream[0], type);
        // A 64-byte header rather than the helper's default 32, with the checksum sealed over the
        // body.
        Bytes dbc = container(stream, body, 64);
        Result<Bytes> image = decompressor.decompress(dbc);
        ASSERT_TRUE(image.ok()) << error_of(image);
        EXPECT_TRUE(*image == concat(header_image(dbc), body));
        // The second comparison is limited to bodies of at most 300000 bytes.
        if (body.size() <= 300000) {
          Result<Bytes> careful = dcl_internal::decompress_with(format_tables(), dbc, DecodePath::kBitByBit);
          ASSERT_TRUE(careful.ok()) << error_of(careful);
          EXPECT_TRUE(*careful == *image);
        }
      }
    }
  }
}

// --- crafted streams ------------------------------------------------------------------------

TEST(DbcDecompressorTest, CraftedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes decoded;
  };
  // 4096 bytes that vary from one position to the next: at i = 300 the byte is (2100 + 1) mod 256
  // = 53.
  Bytes ramp(4096);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  // Coded literals with k = 6, the only dictionary whose distances reach 4096; after all 4096 ramp
  // bytes a distance of 4096 points at ramp[0].
  StreamWriter after_history(1, 6);
  for (std::uint8_t byte : ramp) {
    after_history.literal(byte);
  }
  after_history.match(3, 4096).end();

  // Worked cases: 'x' then length 10 at distance 1 gives 11 x's; "ab" then length 518 at distance
  // 2 gives 520 bytes, 260 "ab" pairs; "abc" then length 2 at distance 3 appends "ab".
  const Case cases[] = {
      {"plain literals; bytes after the end code are ignored",
       concat(StreamWriter(0, 4).literal('S').literal(0).literal(0xFF).end().bytes(), {0x55, 0xAA, 0x01}),
       {'S', 0, 0xFF}},
      {"coded literals", StreamWriter(1, 5).literal('e').literal('\r').literal(0xE9).end().bytes(), {'e', '\r', 0xE9}},
      {"distance 1 after one literal repeats it", StreamWriter(0, 6).literal('x').match(10, 1).end().bytes(),
       Bytes(11, 'x')},
      {"length 2 takes 2 low distance bits with k 4",
       StreamWriter(0, 4).literal('a').literal('b').literal('c').match(2, 3).end().bytes(), {'a', 'b', 'c', 'a', 'b'}},
      {"length 2 takes 2 low distance bits with k 6",
       StreamWriter(0, 6).literal('a').literal('b').literal('c').literal('d').literal('e').match(2, 5).end().bytes(),
       {'a', 'b', 'c', 'd', 'e', 'a', 'b'}},
      {"longest match", StreamWriter(0, 6).literal('a').literal('b').match(518, 2).end().bytes(),
       [] {
         Bytes out;
         for (int i = 0; i < 260; ++i) out.insert(out.end(), {'a', 'b'});
         return out;
       }()},
      {"after 4096 bytes a distance of 4096 reads the oldest byte", after_history.bytes(),
       concat(ramp, {ramp[0], ramp[1], ramp[2]})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The container's checksum is sealed over the expected bytes, so decoding must also pass the
    // checksum check.
    Bytes dbc = container(c.stream, c.decoded);
    Result<Bytes> image = decompress_both(dbc);
    ASSERT_TRUE(image.ok()) << error_of(image);
    EXPECT_TRUE(*image == concat(header_image(dbc), c.decoded));
    // The peer decoding the same stream to the same bytes confirms that `StreamWriter` writes the
    // format correctly.
    std::optional<Bytes> peer = pklib::explode_bytes(c.stream);
    ASSERT_TRUE(peer.has_value());
    EXPECT_TRUE(*peer == c.decoded);
  }
}

TEST(DbcDecompressorTest, ContainerAndStreamErrors) {
  // A zero-filled container of `size` bytes whose header size at bytes 8..9 is `header`; nothing
  // else is valid.
  auto with_size = [](std::size_t size, std::size_t header) {
    Bytes dbc(size, 0);
    dbc[8] = static_cast<std::uint8_t>(header);
    dbc[9] = static_cast<std::uint8_t>(header >> 8);
    return dbc;
  };
  // Places the first stream bytes right after the header and its 4-byte checksum.
  auto sized = [&](std::size_t size, std::size_t header, Bytes stream_start) {
    Bytes dbc = with_size(size, header);
    std::copy(stream_start.begin(), stream_start.end(), dbc.begin() + static_cast<std::ptrdiff_t>(header + 4));
    return dbc;
  };
  struct Case {
    Bytes input;
    std::string message;
  };
  // Size checks come first: 14 bytes is the minimum, 35 bytes cannot hold a 32-byte header plus
  // the 4-byte checksum, and 36 or 37 bytes leave fewer than 2 stream bytes. Only then are the
  // mode and k bytes checked, and finally the bits that follow.
  const Case cases[] = {
      {Bytes(13, 0), "Arquivo .dbc inválido ou truncado: possui apenas 13 bytes (mínimo exigido: 14)"},
      {{}, "Arquivo .dbc inválido ou truncado: possui apenas 0 bytes (mínimo exigido: 14)"},
      {with_size(14, 31), "Tamanho do cabeçalho DBF inválido: 31 bytes (mínimo esperado: 32 bytes)"},
      {with_size(14, 0), "Tamanho do cabeçalho DBF inválido: 0 bytes (mínimo esperado: 32 bytes)"},
      {with_size(35, 32), "Inconsistência de cabeçalho DBC: header_size (32) + 4 excede o tamanho total (35)"},
      {with_size(100, 65535), "Inconsistência de cabeçalho DBC: header_size (65535) + 4 excede o tamanho total (100)"},
      {with_size(36, 32), "Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"},
      {sized(37, 32, {0}), "Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"},
      {sized(38, 32, {2, 9}), "Flag de literais inválida no cabeçalho DCL: 2 (esperado 0 ou 1)"},
      {sized(38, 32, {255, 6}), "Flag de literais inválida no cabeçalho DCL: 255 (esperado 0 ou 1)"},
      {sized(38, 32, {0, 3}), "Tamanho de dicionário inválido no cabeçalho DCL: 3 (esperado entre 4 e 6)"},
      {sized(38, 32, {1, 7}), "Tamanho de dicionário inválido no cabeçalho DCL: 7 (esperado entre 4 e 6)"},
      {sized(38, 32, {0, 6}), "Fim prematuro do fluxo binário"},
      // A literal flag, then 7 of the 8 bits of a plain literal.
      {container({0, 6, 0x00}), "Fim prematuro do fluxo binário: necessários 8 bits, disponíveis apenas 7"},
      // A literal flag, then the first 7 bits of a coded literal of more bits.
      {container({1, 6, 0x00}), "Fim prematuro do fluxo binário"},
      // The end code's 7-bit length symbol, cut inside its 8 extra bits.
      {container(Bytes(StreamWriter(0, 6).literal('a').bit(1).code(format_tables().length, 15).bytes())),
       "Fim prematuro do fluxo binário: necessários 8 bits, disponíveis apenas 7"},
      {container(StreamWriter(0, 6).match(2, 1).end().bytes()),
       "Distância de repetição (1) ultrapassa o início do histórico gravado (0)"},
      {container(StreamWriter(0, 4).literal('a').literal('b').match(5, 1000).end().bytes()),
       "Distância de repetição (1000) ultrapassa o início do histórico gravado (2)"},
  };
  // Every case must fail with the decompression kind, exactly this detail and the display prefix,
  // and both paths must fail as well.
  const DbcDecompressor decompressor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result<Bytes> fast = decompressor.decompress(c.input);
    ASSERT_FALSE(fast.ok());
    EXPECT_EQ(fast.error().kind(), ErrorKind::kDecompression);
    EXPECT_EQ(fast.error().detail(), c.message);
    EXPECT_EQ(fast.error().display(), "Erro de descompressão: " + c.message);
    Result<Bytes> both = decompress_both(c.input);
    EXPECT_FALSE(both.ok());
  }
}

// --- tables built from other lists ----------------------------------------------------------

TEST(DbcDecompressorTest, TableConstructionErrors) {
  struct Case {
    Bytes list;
    std::string message;
  };
  // Each list is tried in the literal, distance and length positions, so every table built from it
  // reports the same message.
  const Case cases[] = {
      {{0x0E}, "Comprimento de código Huffman inválido: 14 (máximo permitido: 13)"},
      {{0x01, 0xFF}, "Comprimento de código Huffman inválido: 15 (máximo permitido: 13)"},
      {{0x00, 0xF0}, "Árvore de Huffman inválida: nenhum código presente"},
      {{}, "Árvore de Huffman inválida: nenhum código presente"},
      {{0x21}, "Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)"},
      {{0x01, 0x12, 0x03}, "Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)"},
  };
  DclCodeLists format = dcl_code_lists();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (DclCodeLists lists : {DclCodeLists{c.list, format.length, format.distance},
                               DclCodeLists{format.literal, format.length, c.list},
                               DclCodeLists{format.literal, c.list, format.distance}}) {
      // The lists are checked when the decompressor is created, before any stream is decoded.
      Result<DbcDecompressor> built = DbcDecompressor::create(lists);
      ASSERT_FALSE(built.ok());
      EXPECT_EQ(built.error(), CoreError::decompression(c.message));
    }
  }
  // Incomplete codes are accepted, and the format's own codes are complete.
  EXPECT_TRUE(build_huffman_table(Bytes{0x02, 0x13}).ok());
  for (auto list : {format.literal, format.length, format.distance}) {
    Result<HuffmanTable> table = build_huffman_table(list);
    ASSERT_TRUE(table.ok());
    // Starting from one unit of code space, each length doubles what is left and subtracts its
    // codes: one code of length 1 and two of length 2 give 2 - 1 = 1, then 2 - 2 = 0. Zero at the
    // end means the code fills the space exactly.
    long left = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      left = 2 * left - table->count[length];
    }
    EXPECT_EQ(left, 0);
  }
}

TEST(DbcDecompressorTest, GuardsOfOtherTables) {
  DclCodeLists format = dcl_code_lists();
  // 32 length symbols of 5 bits: symbol 16 and above exist but have no length.
  const Bytes wide_lengths = {0xF5, 0xF5};
  // One distance code of 1 bit ("0" stored as 1): the stored 0 bit starts no code.
  const Bytes sparse_distances = {0x01};
  // Needed to write symbol 16, which the format's own length table does not have.
  const HuffmanTable wide = *build_huffman_table(wide_lengths);

  struct Case {
    DclCodeLists lists;
    Bytes stream;
    std::string message;
  };
  // Twenty zero padding bits make the out-of-range symbol, not running out of input, the first
  // error found. In the second case, thirty zero bits let the distance lookup exhaust every length
  // up to 13 without finding a code.
  const Case cases[] = {
      {{format.literal, wide_lengths, format.distance},
       StreamWriter(0, 6).literal('a').bit(1).code(wide, 16).plain(0, 20).bytes(),
       "Símbolo de comprimento fora do limite"},
      {{format.literal, format.length, sparse_distances},
       StreamWriter(0, 6).literal('a').bit(1).code(format_tables().length, 0).plain(0, 30).bytes(),
       "Código Huffman não encontrado dentro da profundidade máxima permitida"},
      // With fewer than 13 bits left the same code runs out of input first.
      {{format.literal, format.length, sparse_distances},
       StreamWriter(0, 6).literal('a').bit(1).code(format_tables().length, 0).bytes(), "Fim prematuro do fluxo binário"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result<DbcDecompressor> built = DbcDecompressor::create(c.lists);
    ASSERT_TRUE(built.ok());
    Result<Bytes> image = built->decompress(container(c.stream));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), CoreError::decompression(c.message));
    // Both paths get tables built from the same lists as the decompressor under test.
    DclTables tables{*build_huffman_table(c.lists.literal), *build_huffman_table(c.lists.length),
                     *build_huffman_table(c.lists.distance)};
    EXPECT_FALSE(decompress_both(container(c.stream), tables).ok());
  }
}

// Random and damaged streams: the table-driven path must agree with the
// bit-by-bit one on every outcome, including where the input ends.
TEST(DbcDecompressorTest, FastPathAgreesWithBitByBit) {
  // Fixed seed: a failing round can be rerun exactly.
  std::mt19937 random(7);
  Bytes real = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / "sids.dbc");
  for (int round = 0; round < 3000; ++round) {
    Bytes dbc;
    // Even rounds: random bodies behind a valid mode (0 or 1) and k (4..6). Odd rounds: the real
    // file with 1..4 bit flips past the checksum and the DCL header, then up to 63 bytes cut from
    // its end.
    if (round % 2 == 0) {
      Bytes stream(2 + random() % 64);
      for (auto& byte : stream) {
        byte = static_cast<std::uint8_t>(random());
      }
      stream[0] = random() % 2;
      stream[1] = 4 + random() % 3;
      dbc = container(stream);
    } else {
      dbc = real;
      for (int flips = 1 + random() % 4; flips > 0; --flips) {
        dbc[header_size_of(dbc) + 6 + random() % (dbc.size() - header_size_of(dbc) - 6)] ^= 1u << (random() % 8);
      }
      dbc.resize(dbc.size() - random() % 64);
    }
    SCOPED_TRACE(round);
    (void)decompress_both(dbc);
    // Stops at the first disagreement, so one fault does not repeat across thousands of rounds.
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace vantora
