// Tiny DBF images built in memory, and the real DATASUS tables exploded for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/decoders/dcl/dbc_decompressor.h"

namespace vantora::testing {

struct FieldSpec {
  std::string name;  // raw name bytes, at most 11
  char type;
  std::uint8_t length;
  std::uint8_t decimals = 0;
};

struct DbfImage {
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;  // raw records, deletion flag included
  std::uint8_t language_driver = 0x00;
  std::optional<std::uint32_t> declared_records;  // defaults to records.size()
  std::optional<std::uint16_t> record_length;     // defaults to 1 + sum of field lengths

  std::vector<std::uint8_t> bytes() const {
    std::uint16_t width = 1;
    for (const auto& f : fields) width = static_cast<std::uint16_t>(width + f.length);
    if (record_length) width = *record_length;
    const std::uint16_t header_length = static_cast<std::uint16_t>(32 + 32 * fields.size() + 1);
    std::vector<std::uint8_t> out(header_length, 0);
    out[0] = 0x03;
    std::uint32_t count = declared_records.value_or(static_cast<std::uint32_t>(records.size()));
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    out[8] = static_cast<std::uint8_t>(header_length);
    out[9] = static_cast<std::uint8_t>(header_length >> 8);
    out[10] = static_cast<std::uint8_t>(width);
    out[11] = static_cast<std::uint8_t>(width >> 8);
    out[29] = language_driver;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::uint8_t* entry = out.data() + 32 + 32 * i;
      for (std::size_t c = 0; c < fields[i].name.size() && c < 11; ++c) entry[c] = static_cast<std::uint8_t>(fields[i].name[c]);
      entry[11] = static_cast<std::uint8_t>(fields[i].type);
      entry[16] = fields[i].length;
      entry[17] = fields[i].decimals;
    }
    out[header_length - 1] = 0x0D;
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    out.push_back(0x1A);
    return out;
  }
};

// A live record (flag ' ') from values, each right-padded with spaces to its field's length.
inline std::string record(const std::vector<FieldSpec>& fields, const std::vector<std::string>& values, char flag = ' ') {
  std::string out(1, flag);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : std::string();
    v.resize(fields[i].length, ' ');
    out += v;
  }
  return out;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The DBF image of a real .dbc file of tests/data; empty if it does not explode.
inline std::vector<std::uint8_t> exploded_real_file(const std::string& stem) {
  auto dbc = read_file(std::filesystem::path(VANTORA_TEST_DATA_DIR) / (stem + ".dbc"));
  auto dbf = DbcDecompressor().decompress(dbc);
  return dbf.ok() ? std::move(dbf).value() : std::vector<std::uint8_t>();
}

}  // namespace vantora::testing
