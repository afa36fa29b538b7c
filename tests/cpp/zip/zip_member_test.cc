// Members out of ZIP archives built here byte by byte (stored and deflated), and the
// refusal of every malformed archive with a decompression error.
#include <gtest/gtest.h>

#include <arrow/util/compression.h>

#include <optional>
#include <string>
#include <vector>

#include "core/decoders/dcl/crc32.h"
#include "core/decoders/zip/zip_member.h"

namespace vantora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits little-endian, the byte order of every ZIP field.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Raw deflate without a gzip or zlib wrapper, the form ZIP method 8 stores; the buffer is sized to
// the codec's worst case, then cut to what was written.
Bytes deflated(const Bytes& content) {
  arrow::util::GZipCodecOptions options;
  options.gzip_format = arrow::util::GZipFormat::DEFLATE;
  auto codec = arrow::util::Codec::Create(arrow::Compression::GZIP, options).ValueOrDie();
  Bytes out(static_cast<std::size_t>(codec->MaxCompressedLen(static_cast<std::int64_t>(content.size()),
                                                             content.data())));
  const auto written = codec->Compress(static_cast<std::int64_t>(content.size()), content.data(),
                                       static_cast<std::int64_t>(out.size()), out.data())
                           .ValueOrDie();
  out.resize(static_cast<std::size_t>(written));
  return out;
}

struct Entry {
  std::string name;
  Bytes content;
  // zip_of deflates the content only for method 8; any other method stores it as is, so 12 yields
  // plain data labelled with an unsupported method.
  std::uint16_t method = 8;
  // Bit 0 marks the member as encrypted in the ZIP format, though the data here stays plain.
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;  // the content's own when unset
};

// An archive of `entries` as PKWARE's format lays it out, with `comment` after the end record.
Bytes zip_of(const std::vector<Entry>& entries, const std::string& comment = "") {
  // Local headers and data go into `out` while the matching central entries build up in
  // `directory`. The directory is appended after all members, then the 22-byte end record points
  // back to it.
  Bytes out;
  Bytes directory;
  for (const Entry& entry : entries) {
    const Bytes data = entry.method == 8 ? deflated(entry.content) : entry.content;
    // The CRC is of the uncompressed content; setting `crc` plants a wrong one.
    const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.content));
    // Each central entry stores the offset of its local header so a reader can locate the member's
    // data.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    // Version 20, the flags, the method, then a time and date of zero.
    put16(out, 20), put16(out, entry.flags), put16(out, entry.method), put32(out, 0);
    // The compressed size is of `data` and the uncompressed size of `content`; with method 0 the
    // two are equal.
    put32(out, crc), put32(out, data.size()), put32(out, entry.content.size());
    put16(out, entry.name.size()), put16(out, 0);
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(directory, 0x02014b50);
    put16(directory, 20), put16(directory, 20), put16(directory, entry.flags), put16(directory, entry.method);
    put32(directory, 0), put32(directory, crc), put32(directory, data.size()), put32(directory, entry.content.size());
    put16(directory, entry.name.size()), put16(directory, 0), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put32(directory, 0), put32(directory, offset);
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054b50);
  // Disk numbers of 0, then the entry count on this disk and in total.
  put16(out, 0), put16(out, 0), put16(out, entries.size()), put16(out, entries.size());
  // The directory's size and offset let a reader jump from the end record to the central entries;
  // the comment length covers the trailing text.
  put32(out, directory.size()), put32(out, directory_offset), put16(out, comment.size());
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

// 3009 bytes, 3000 'x' and the nine of "the table", the size the limit case's message names.
const Bytes kDbf = text(std::string(3000, 'x') + "the table");

// Between the two cases the DBF member is second or first and its extension upper or lower case,
// so the match must ignore case and skip other members. The trailing comment means the end record
// does not sit in the archive's last 22 bytes.
TEST(ZipMember, TheFirstMemberOfTheExtensionComesOutWhole) {
  const struct {
    std::string label;
    Bytes archive;
  } cases[] = {
      {"deflated", zip_of({{"POPTBR01.csv", text("a;b")}, {"POPTBR01.DBF", kDbf}})},
      {"stored, lower-case name, a comment after the end",
       zip_of({{"poptbr01.dbf", kDbf, 0}, {"POPTBR01.xml", text("<a/>")}}, "comentário")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(looks_like_zip(c.archive));
    auto member = extract_zip_member(c.archive, ".dbf");
    ASSERT_TRUE(member.ok()) << member.error().display();
    EXPECT_EQ(*member, kDbf);
  }
}

TEST(ZipMember, MalformedArchivesAreRefused) {
  const Bytes good = zip_of({{"POPTBR01.DBF", kDbf}});
  Bytes cut_directory = good;
  // The last 8 bytes before the 22-byte end record are the tail of the central entry's name;
  // removing them leaves the record's directory size and offset pointing past the end of the
  // directory.
  cut_directory.erase(cut_directory.end() - 30, cut_directory.end() - 22);
  // The uncompressed size of the central entry (offset 24 of the entry) made 3 GB.
  Bytes inflated_claim = good;
  // The single central entry is 46 fixed bytes plus the 12-byte name, just before the end record,
  // so `central` is where it starts.
  const std::size_t central = good.size() - 22 - 46 - 12;
  // Little-endian 00 5E D0 B2 is 0xB2D05E00, that is 3000000000. This case's limit of 2^32 stays
  // above it, so only the check against what deflate can expand to refuses it.
  inflated_claim[central + 24] = 0x00, inflated_claim[central + 25] = 0x5E;
  inflated_claim[central + 26] = 0xD0, inflated_claim[central + 27] = 0xB2;
  Bytes bad_deflate = good;
  // The first byte of the data (30 header bytes, then the 12 of the name): a final block
  // of the reserved type 3.
  bad_deflate[42] = 0xFF;
  const struct {
    std::string label;
    Bytes archive;
    std::uint64_t max_bytes;
    std::string why;
  } cases[] = {
      {"not a zip", text("DBF? no"), 1000000, "registro final do diretório central ausente"},
      {"cut before its end record", Bytes(good.begin(), good.end() - 10), 1000000,
       "registro final do diretório central ausente"},
      {"a directory that no longer fits", cut_directory, 1000000, "diretório central fora do arquivo"},
      {"no member of the extension", zip_of({{"POPTBR01.csv", text("a")}}), 1000000,
       "nenhum membro com extensão '.dbf'"},
      {"encrypted", zip_of({{"POPTBR01.DBF", kDbf, 8, 1}}), 1000000, "membro criptografado"},
      {"another method", zip_of({{"POPTBR01.DBF", kDbf, 12}}), 1000000, "método de compressão 12 não suportado"},
      {"larger than the limit", good, 100, "membro de 3009 bytes excede o limite de 100"},
      {"larger than deflate can expand to", inflated_claim, std::uint64_t{1} << 32, "impossível para"},
      {"checksum", zip_of({{"POPTBR01.DBF", kDbf, 8, 0, 1234}}), 1000000, "CRC-32 do membro não confere"},
      {"deflate stream damaged", bad_deflate, 1000000, "dados deflate corrompidos"},
  };
  // Every refusal must be a decompression error whose detail contains the case's phrase. The limit
  // of 1000000 admits the 3009-byte member in every case but the limit case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto member = extract_zip_member(c.archive, ".dbf", c.max_bytes);
    ASSERT_FALSE(member.ok());
    EXPECT_EQ(member.error().kind(), ErrorKind::kDecompression);
    EXPECT_NE(member.error().detail().find(c.why), std::string::npos) << member.error().detail();
  }
}

}  // namespace
}  // namespace vantora
