// StormLib's PKWARE DCL coder (Debian libstorm), the independent implementation
// the tests and benchmarks compare against. StormLib exports the classic
// callback interface of the DCL but ships no header for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

extern "C" {
unsigned int implode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf, void* param,
                     unsigned int* type, unsigned int* dsize);
unsigned int explode(unsigned int (*read_buf)(char* buf, unsigned int* size, void* param),
                     void (*write_buf)(char* buf, unsigned int* size, void* param), char* work_buf, void* param);
}

namespace vantora::pklib {

inline constexpr unsigned kBinary = 0;
inline constexpr unsigned kAscii = 1;

struct Pipe {
  std::span<const std::uint8_t> in;
  std::size_t read = 0;
  std::vector<std::uint8_t> out;
};

inline unsigned int pipe_read(char* buf, unsigned int* size, void* param) {
  auto* pipe = static_cast<Pipe*>(param);
  std::size_t n = std::min<std::size_t>(*size, pipe->in.size() - pipe->read);
  if (n != 0) {
    std::memcpy(buf, pipe->in.data() + pipe->read, n);
  }
  pipe->read += n;
  return static_cast<unsigned int>(n);
}

inline void pipe_write(char* buf, unsigned int* size, void* param) {
  auto* pipe = static_cast<Pipe*>(param);
  pipe->out.insert(pipe->out.end(), buf, buf + *size);
}

// Work areas larger than the library's state structures on any platform.
inline constexpr std::size_t kWorkSize = 1 << 16;

// Compresses `data`; `type` is kBinary or kAscii, `dictionary` 1024, 2048 or 4096.
inline std::vector<std::uint8_t> implode_bytes(std::span<const std::uint8_t> data, unsigned type,
                                               unsigned dictionary) {
  std::vector<char> work(kWorkSize);
  Pipe pipe{data};
  pipe.out.reserve(data.size() / 2 + 64);
  unsigned status = implode(pipe_read, pipe_write, work.data(), &pipe, &type, &dictionary);
  if (status != 0) {
    return {};
  }
  return std::move(pipe.out);
}

// Decompresses a DCL stream (its two header bytes included); nullopt on failure.
inline std::optional<std::vector<std::uint8_t>> explode_bytes(std::span<const std::uint8_t> stream,
                                                              std::size_t expected_size = 0) {
  std::vector<char> work(kWorkSize);
  Pipe pipe{stream};
  pipe.out.reserve(expected_size);
  if (explode(pipe_read, pipe_write, work.data(), &pipe) != 0) {
    return std::nullopt;
  }
  return std::move(pipe.out);
}

}  // namespace vantora::pklib
