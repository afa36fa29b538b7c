/*
 * Exercises the in-memory byte cache and state store through their public calls: lookups of absent
 * keys, replacement on put, empty values, concurrent use, and behaviour once StorageTestAccess has
 * left the lock broken by a fault during a write. Each test builds its own store, so no state is
 * shared between tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/infrastructure/storage/memory_cache.h"
#include "core/infrastructure/storage/state_store.h"
#include "core/infrastructure/storage/storage_test_access_internal.h"

namespace vantora {
namespace {

using storage_internal::StorageTestAccess;

// Copies the characters of `text` into a byte vector, the value type the cache stores and returns.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MemoryCache, MissingKeyIsNotFoundWithTheKeyQuotedAsPassed) {
  MemoryCache cache;
  // The key mixes a quote, spaces and non-ASCII characters so the check shows the message embeds
  // the key exactly as passed, with no escaping.
  const std::string key = "RD'SP 2403 ção";
  EXPECT_FALSE(cache.contains(key));
  const auto got = cache.get(key);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().display(), "Recurso não encontrado: Chave 'RD'SP 2403 ção' não encontrada no cache");
}

TEST(MemoryCache, PutReplacesAndEmptyValueIsAHit) {
  MemoryCache cache;
  ASSERT_TRUE(cache.put("k", bytes("first")).ok());
  ASSERT_TRUE(cache.put("k", bytes("second")).ok());
  EXPECT_EQ(cache.get("k").value(), bytes("second"));

  // An empty value still counts as present: contains is true and get succeeds with zero bytes.
  ASSERT_TRUE(cache.put("empty", {}).ok());
  EXPECT_TRUE(cache.contains("empty"));
  const auto empty = cache.get("empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(MemoryCache, BrokenLockRefusesReadsAndWritesAndHidesEveryKey) {
  MemoryCache cache;
  ASSERT_TRUE(cache.put("k", bytes("v")).ok());
  // From here on the lock is treated as broken, and every later read and write in this test must
  // fail.
  StorageTestAccess::fault_while_writing(cache);

  // The key written before the fault is reported absent rather than readable.
  EXPECT_FALSE(cache.contains("k"));
  const auto got = cache.get("k");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().display(), "Erro no armazenamento de cache: Falha de concorrência ao ler MemoryCache");
  const Status put = cache.put("other", bytes("v"));
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().display(), "Erro no armazenamento de cache: Falha de concorrência ao escrever MemoryCache");
  // The refused put leaves nothing behind and the broken state persists, so the later get still
  // fails with the cache-storage kind.
  EXPECT_EQ(cache.get("other").error().kind(), ErrorKind::kCacheStorage);  // never clears
}

TEST(MemoryCache, ConcurrentWritersAndReadersLoseNothing) {
  MemoryCache cache;
  constexpr int kThreads = 4;
  constexpr int kKeys = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes keys prefixed with its own index, such as "2/17", so no two threads share
    // a key and each read must see that thread's own write.
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = std::to_string(t) + "/" + std::to_string(i);
        ASSERT_TRUE(cache.put(key, bytes(key)).ok());
        ASSERT_EQ(cache.get(key).value(), bytes(key));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // After every join, all 4 × 500 = 2000 keys must still be present.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) EXPECT_TRUE(cache.contains(std::to_string(t) + "/" + std::to_string(i)));
  }
}

TEST(StateStore, KeepsTheLastRecordAndAnswersItsStateOnly) {
  StateStore store;
  // An unknown dataset reads as nullopt; the second put overwrites the first, and only the state
  // string is returned, never the auxiliary value.
  EXPECT_EQ(store.get_state("datasus.sih"), std::nullopt);
  ASSERT_TRUE(store.put_state("datasus.sih", "old", "aux-1").ok());
  ASSERT_TRUE(store.put_state("datasus.sih", "new", "aux-2").ok());
  EXPECT_EQ(store.get_state("datasus.sih"), "new");
  ASSERT_TRUE(store.put_state("empty", "", "aux").ok());
  EXPECT_EQ(store.get_state("empty"), "");
}

TEST(StateStore, BrokenLockAnswersAbsentAndRefusesWrites) {
  StateStore store;
  ASSERT_TRUE(store.put_state("k", "state", "aux").ok());
  StorageTestAccess::fault_while_writing(store);

  // Under a broken lock get_state answers nullopt, the same answer as for a missing key, while
  // put_state reports the fault.
  EXPECT_EQ(store.get_state("k"), std::nullopt);
  const Status put = store.put_state("k", "state", "aux");
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().display(), "Erro no armazenamento de cache: Falha de concorrência ao gravar estado");
}

}  // namespace
}  // namespace vantora
