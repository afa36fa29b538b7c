// `.dbc` containers for the decompressor tests: real files read from disk, and
// crafted ones around a given stream, sealed with the checksum of what they decode to.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/decoders/dcl/crc32.h"

namespace vantora::testing_dbc {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The `.dbc` files of a folder (either case of the extension), in name order.
inline std::vector<std::filesystem::path> dbc_files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".dbc") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::size_t header_size_of(const Bytes& dbc) { return dbc[8] | (std::size_t{dbc[9]} << 8); }

inline std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

inline void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Stores the checksum of the container's header followed by `decoded`.
inline Bytes sealed(Bytes dbc, const Bytes& decoded) {
  const std::size_t h = header_size_of(dbc);
  Crc32 crc;
  crc.update(std::span(dbc).first(h));
  crc.update(decoded);
  put_u32(dbc, h, crc.value());
  return dbc;
}

// A .dbc container: a DBF header of `header_size` bytes (the size at offset 8,
// no records declared, terminator at the end), the checksum of the header and
// `decoded`, then the stream.
inline Bytes container(const Bytes& stream, const Bytes& decoded = {}, std::size_t header_size = 32) {
  Bytes dbc(header_size, 0x20);
  dbc[0] = 0x03;
  put_u32(dbc, 4, 0);
  dbc[8] = static_cast<std::uint8_t>(header_size);
  dbc[9] = static_cast<std::uint8_t>(header_size >> 8);
  dbc[header_size - 1] = 0x0D;
  dbc.resize(header_size + 4);
  dbc.insert(dbc.end(), stream.begin(), stream.end());
  return sealed(std::move(dbc), decoded);
}

}  // namespace vantora::testing_dbc
