// CSAP evaluation and enrichment over a ten-million-row admission batch.
//
// The rows come from a fixed pseudo-random generator, or, when VANTORA_CSAP_BENCH_INPUT
// names an Arrow IPC file, from that file: bench/csap_peer.py writes one and runs this
// program and the same operations in polars on it, side by side.
#include <arrow/api.h>
#include <arrow/io/file.h>
#include <arrow/ipc/reader.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/domain/analytics/csap.h"
#include "core/domain/analytics/csap_enrichment.h"
#include "core/domain/analytics/csap_evaluation.h"

namespace vantora {
namespace {

// Row count for the generated input only; with an input file, the row count comes from the file's
// diagnosis column instead.
constexpr std::int64_t kRows = 10'000'000;

// 64-bit linear congruential generator (Knuth's MMIX constants); the high bits are used.
struct Lcg {
  // Seeded by aggregate initialisation; the same seed always yields the same sequence, so
  // generated rows are identical from run to run.
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting right by 33 keeps the top 31 bits, so each value lies in [0, 2^31); the low bits of
    // a power-of-two-modulus generator have short periods.
    return static_cast<std::uint32_t>(state >> 33);
  }
};

// Hospital diagnoses cluster in a few chapters; half the rows are drawn from common
// admission codes (CSAP and not), half are random four-character codes.
constexpr const char* kCommon[] = {"J189", "I10",  "A09",  "N390", "E149", "I500", "J450", "O800", "O820",
                                   "K359", "S720", "I219", "C509", "Z380", "P073", "J159", "K922", "E86",
                                   "I64",  "L039", "N10",  "A46",  "O200", "R51",  "F209", "K409", "J440"};
// Twenty-seven entries, computed from the array so codes can be added or removed without touching
// it.
constexpr int kCommonCount = sizeof(kCommon) / sizeof(kCommon[0]);

std::string diagnosis(Lcg& rng) {
  const std::uint32_t pick = rng.next();
  // Even draws pick a common code from the remaining bits: pick = 10 gives (10 >> 1) % 27 = 5, so
  // "I500". Odd draws fall through and spend four more draws.
  if (pick % 2 == 0) return kCommon[(pick >> 1) % kCommonCount];
  // Random codes are always four characters, one capital letter then three digits; common ones
  // have three or four, which keeps every row within the four bytes per row reserved below.
  std::string code(4, ' ');
  code[0] = static_cast<char>('A' + rng.next() % 26);
  for (int i = 1; i < 4; ++i) code[i] = static_cast<char>('0' + rng.next() % 10);
  return code;
}

struct Admissions {
  std::int64_t rows = 0;
  std::shared_ptr<arrow::RecordBatch> canonical;  // SIH canonical columns
  std::shared_ptr<arrow::RecordBatch> raw;        // DBF-style text columns
};

void bench_check(const arrow::Status& status, const char* what) {
  if (!status.ok()) {
    std::fprintf(stderr, "setup failed: %s: %s\n", what, status.ToString().c_str());
    std::abort();
  }
}
template <typename T>
void bench_check(const arrow::Result<T>& result, const char* what) {
  bench_check(result.status(), what);
}
#define BENCH_CHECK(expr) bench_check((expr), #expr)

struct CanonicalColumns {
  std::shared_ptr<arrow::Array> diagnoses;
  std::shared_ptr<arrow::Array> costs;
  std::shared_ptr<arrow::Array> stays;
};

CanonicalColumns generated_columns() {
  Lcg rng{20080221};
  arrow::StringBuilder diagnoses;
  arrow::DoubleBuilder costs;
  arrow::UInt16Builder stays;
  // UnsafeAppend below skips capacity checks, so every builder must hold room for all kRows values
  // and, for diagnoses, all their bytes before the loop starts.
  BENCH_CHECK(diagnoses.Reserve(kRows));
  BENCH_CHECK(diagnoses.ReserveData(kRows * 4));
  BENCH_CHECK(costs.Reserve(kRows));
  BENCH_CHECK(stays.Reserve(kRows));
  // Each row draws its diagnosis, then its cost, then its stay from the one generator; reordering
  // these calls changes every later row.
  for (std::int64_t row = 0; row < kRows; ++row) {
    diagnoses.UnsafeAppend(diagnosis(rng));
    // Cost in hundredths: 0 to 499999 becomes 0.00 to 4999.99; stays run from 0 to 29.
    costs.UnsafeAppend(static_cast<double>(rng.next() % 500000) / 100.0);
    stays.UnsafeAppend(static_cast<std::uint16_t>(rng.next() % 30));
  }
  CanonicalColumns out;
  BENCH_CHECK(diagnoses.Finish(&out.diagnoses));
  BENCH_CHECK(costs.Finish(&out.costs));
  BENCH_CHECK(stays.Finish(&out.stays));
  return out;
}

// bench/csap_peer.py hands its own input over as an Arrow IPC file with the three
// canonical columns, so both sides read the same rows.
CanonicalColumns file_columns(const char* path) {
  // Each step aborts with the failing expression's text if it errs; the file's chunks are combined
  // into one batch so every column is a single contiguous array.
  auto file = arrow::io::ReadableFile::Open(path);
  BENCH_CHECK(file);
  auto reader = arrow::ipc::RecordBatchFileReader::Open(*file);
  BENCH_CHECK(reader);
  auto table = (*reader)->ToTable();
  BENCH_CHECK(table);
  auto combined = (*table)->CombineChunksToBatch();
  BENCH_CHECK(combined);
  const auto& batch = **combined;
  auto column = [&](const char* name, const std::shared_ptr<arrow::DataType>& type) {
    auto array = batch.GetColumnByName(name);
    // Checking the exact type here is what lets admissions() cast the cost and stay arrays to
    // DoubleArray and UInt16Array without further checks.
    if (!array || !array->type()->Equals(type)) {
      std::fprintf(stderr, "%s: column %s missing or not %s\n", path, name, type->ToString().c_str());
      std::abort();
    }
    return array;
  };
  return {column("main_diagnosis_icd10", arrow::utf8()), column("total_paid_amount", arrow::float64()),
          column("length_of_stay_days", arrow::uint16())};
}

const Admissions& admissions() {
  // Built once, on first call; the benchmarks call this before their timing loops, so the build
  // never lands in a measured iteration.
  static const Admissions built = [] {
    const char* path = std::getenv("VANTORA_CSAP_BENCH_INPUT");
    const CanonicalColumns columns = path ? file_columns(path) : generated_columns();
    const std::int64_t rows = columns.diagnoses->length();
    const auto& costs = static_cast<const arrow::DoubleArray&>(*columns.costs);
    const auto& stays = static_cast<const arrow::UInt16Array&>(*columns.stays);
    arrow::StringBuilder cost_texts;
    arrow::StringBuilder stay_texts;
    // Only the offsets are reserved, not the text bytes, so Append with its checks is used rather
    // than UnsafeAppend.
    BENCH_CHECK(cost_texts.Reserve(rows));
    BENCH_CHECK(stay_texts.Reserve(rows));
    char text[32];
    for (std::int64_t row = 0; row < rows; ++row) {
      // snprintf's return, the character count, is the length appended: a cost of 1234.5 prints as
      // "1234.50", seven bytes.
      BENCH_CHECK(cost_texts.Append(text, std::snprintf(text, sizeof text, "%.2f", costs.Value(row))));
      BENCH_CHECK(stay_texts.Append(text, std::snprintf(text, sizeof text, "%u", unsigned{stays.Value(row)})));
    }
    std::shared_ptr<arrow::Array> cost_text_array, stay_text_array;
    BENCH_CHECK(cost_texts.Finish(&cost_text_array));
    BENCH_CHECK(stay_texts.Finish(&stay_text_array));
    Admissions out;
    out.rows = rows;
    out.canonical = arrow::RecordBatch::Make(
        arrow::schema({arrow::field("main_diagnosis_icd10", arrow::utf8()),
                       arrow::field("total_paid_amount", arrow::float64()),
                       arrow::field("length_of_stay_days", arrow::uint16())}),
        rows, {columns.diagnoses, columns.costs, columns.stays});
    // The raw batch reuses the diagnosis array itself under a DBF-style name; only cost and stay
    // are re-encoded as text, so the text benchmark also parses those two.
    out.raw = arrow::RecordBatch::Make(arrow::schema({arrow::field("DIAG_PRINC", arrow::utf8()),
                                                      arrow::field("VAL_TOT", arrow::utf8()),
                                                      arrow::field("DIAS_PERM", arrow::utf8())}),
                                       rows, {columns.diagnoses, cost_text_array, stay_text_array});
    return out;
  }();
  return built;
}

void report(benchmark::State& state, std::uint64_t csap) {
  const std::int64_t rows = admissions().rows;
  // Items are rows times iterations, so throughput reads as rows per second; csap_share is the
  // CSAP count over all rows, e.g. 2,500,000 of 10,000,000 gives 0.25.
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["csap_rows"] = static_cast<double>(csap);
  state.counters["csap_share"] = static_cast<double>(csap) / static_cast<double>(rows);
}

void BM_EvaluateCsap(benchmark::State& state) {
  const auto& batch = *admissions().canonical;
  std::uint64_t csap = 0;
  for (auto _ : state) {
    auto result = evaluate_csap(batch, 20'000'000);
    if (!result.ok()) state.SkipWithError(result.error().display().c_str());
    // Only the last iteration's count is reported; every iteration evaluates the same batch.
    csap = result->csap_admissions;
    benchmark::DoNotOptimize(result);
  }
  report(state, csap);
}
BENCHMARK(BM_EvaluateCsap)->Unit(benchmark::kMillisecond);

// Raw DBF-style columns: cost and length of stay parsed from text on every row.
void BM_EvaluateCsapTextColumns(benchmark::State& state) {
  const auto& batch = *admissions().raw;
  std::uint64_t csap = 0;
  for (auto _ : state) {
    auto result = evaluate_csap(batch);
    if (!result.ok()) state.SkipWithError(result.error().display().c_str());
    csap = result->csap_admissions;
    benchmark::DoNotOptimize(result);
  }
  report(state, csap);
}
BENCHMARK(BM_EvaluateCsapTextColumns)->Unit(benchmark::kMillisecond);

void BM_EnrichCsap(benchmark::State& state) {
  const auto& batch = admissions().canonical;
  std::uint64_t csap = 0;
  for (auto _ : state) {
    auto result = enrich_csap(batch);
    if (!result.ok()) state.SkipWithError(result.error().display().c_str());
    // Rows counted as CSAP are those with a value in the fifth column of the enriched batch, that
    // is all rows less that column's nulls.
    csap = static_cast<std::uint64_t>(admissions().rows - (*result)->column(4)->null_count());
    benchmark::DoNotOptimize(result);
  }
  report(state, csap);
}
BENCHMARK(BM_EnrichCsap)->Unit(benchmark::kMillisecond);

void BM_ClassifyCid10(benchmark::State& state) {
  const char* codes[] = {"J18.9", "i10", "A19.2", "K92.2", "Z38.0", "O80", "N39.0", "XYZ"};
  std::size_t i = 0;
  for (auto _ : state) {
    // i++ & 7 cycles through the eight codes in turn, mixing dotted, lower-case, three-character
    // and malformed input.
    benchmark::DoNotOptimize(classify_cid10(codes[i++ & 7]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyCid10);

}  // namespace
}  // namespace vantora

BENCHMARK_MAIN();
