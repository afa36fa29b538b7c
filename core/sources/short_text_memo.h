// Remembers the results of a pure function of short texts. Raw columns hold few distinct
// short values (dates, municipality codes) repeated over many rows: each distinct value
// is worked out once per column instead of once per row.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantora {

template <typename Value, std::size_t kSlots = 256>
class ShortTextMemo {
  static_assert((kSlots & (kSlots - 1)) == 0, "slot count is a power of two");

 public:
  static constexpr std::size_t kMaxBytes = 8;

  // compute(text) for `text`, remembered when the text has at most kMaxBytes bytes. A slot
  // holds the last text that hashed to it, so a collision only costs a recomputation.
  template <typename Compute>
  [[gnu::always_inline]] Value get(std::string_view text, Compute&& compute) {
    if (text.size() > kMaxBytes) return compute(text);
    const std::uint64_t bytes = packed(text);
    Slot& slot = slots_[((bytes ^ text.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (!slot.filled || slot.bytes != bytes || slot.size != text.size()) {
      slot.value = compute(text);
      slot.bytes = bytes;
      slot.size = static_cast<std::uint8_t>(text.size());
      slot.filled = true;
    }
    return slot.value;
  }

 private:
  // The bytes of a text of at most eight bytes, the first in the lowest byte. Two fixed
  // loads, overlapping for fewer than eight bytes, instead of a copy of variable length.
  static std::uint64_t packed(std::string_view text) noexcept {
    const std::size_t size = text.size();
    if (size >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, text.data(), 4);
      std::memcpy(&tail, text.data() + size - 4, 4);
      return head | (static_cast<std::uint64_t>(tail) << (8 * (size - 4)));
    }
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < size; ++i) bytes |= std::uint64_t{static_cast<std::uint8_t>(text[i])} << (8 * i);
    return bytes;
  }

  static constexpr int kSlotBits = std::countr_zero(kSlots);
  struct Slot {
    std::uint64_t bytes = 0;
    std::uint8_t size = 0;
    bool filled = false;
    Value value{};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace vantora
