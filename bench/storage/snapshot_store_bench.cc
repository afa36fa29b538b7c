// Writing and reading back a one-million-row snapshot with the hospital admission
// (SIH) columns. bench/parquet_peers.py runs this beside pyarrow's own Parquet write
// and read of the same table.
//
// Extra flag: --snapshot_dir=DIR keeps the snapshots under DIR (default: a temporary
// directory removed at exit) so the peer script can load the very same table.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>

#include <arrow/api.h>

#include "core/infrastructure/storage/hive_parquet_store.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Every benchmark writes and reads this many rows; the read benchmark rejects any read-back with a
// different count.
constexpr int64_t kRows = 1'000'000;
// Root of all snapshots; main sets it before any benchmark runs, either from --snapshot_dir or to
// a temporary directory.
fs::path g_root;

template <typename T>
T unwrap(arrow::Result<T> result) {
  // Setup failures abort with Arrow's status text rather than skipping, as no benchmark can run
  // without the batch.
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.status().ToString().c_str());
    std::abort();
  }
  return std::move(result).ValueOrDie();
}

void check(const arrow::Status& status) {
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.ToString().c_str());
    std::abort();
  }
}

std::string digits(std::mt19937_64& random, int count) {
  std::string text(static_cast<std::size_t>(count), '0');
  // Each character is drawn independently, so codes may repeat and may start with zero.
  for (char& c : text) c = static_cast<char>('0' + random() % 10);
  return text;
}

// The thirteen canonical SIH columns with values shaped like a real month of
// admissions: unique ids, a few thousand municipalities, hundreds of diagnoses.
std::shared_ptr<arrow::RecordBatch> sih_batch() {
  // Fixed seed: the same batch on every run, so files kept with --snapshot_dir match from run to
  // run.
  std::mt19937_64 random(20240301);
  std::vector<std::string> municipalities, diagnoses, procedures;
  for (int i = 0; i < 5570; ++i) municipalities.push_back(digits(random, 7));
  for (int i = 0; i < 800; ++i) {
    // Diagnoses are one capital letter and two or three digits.
    diagnoses.push_back(std::string(1, static_cast<char>('A' + random() % 26)) + digits(random, 2 + random() % 2));
  }
  for (int i = 0; i < 3000; ++i) procedures.push_back(digits(random, 10));

  arrow::StringBuilder record_id, residence, hospital, main_diagnosis, secondary_diagnosis, procedure;
  arrow::Date32Builder admission, discharge;
  arrow::UInt16Builder stay, icu;
  arrow::DoubleBuilder paid;
  arrow::BooleanBuilder death, csap;
  // Only the fixed-width string columns get their byte space reserved: twelve bytes per record id
  // ("35" and ten digits), seven per municipality, ten per procedure.
  check(record_id.ReserveData(12 * kRows));
  check(residence.ReserveData(7 * kRows));
  check(hospital.ReserveData(7 * kRows));
  check(procedure.ReserveData(10 * kRows));
  for (int64_t i = 0; i < kRows; ++i) {
    // Admission is a date32 day count from 18000 to 19999; discharge adds the stay, so the two
    // dates always differ by length_of_stay_days.
    const int32_t admitted = 18'000 + static_cast<int32_t>(random() % 2'000);
    const uint16_t days = static_cast<uint16_t>(random() % 30);
    check(record_id.Append("35" + digits(random, 10)));
    check(residence.Append(municipalities[random() % municipalities.size()]));
    // Hospitals come from the first 600 municipality codes only, so they are fewer than
    // residences.
    check(hospital.Append(municipalities[random() % 600]));
    check(admission.Append(admitted));
    check(discharge.Append(admitted + days));
    check(stay.Append(days));
    check(main_diagnosis.Append(diagnoses[random() % diagnoses.size()]));
    // About one row in four has a secondary diagnosis; the rest are null, matching the one
    // nullable field of the schema.
    check(random() % 4 == 0 ? secondary_diagnosis.Append(diagnoses[random() % diagnoses.size()])
                            : secondary_diagnosis.AppendNull());
    check(procedure.Append(procedures[random() % procedures.size()]));
    check(paid.Append(static_cast<double>(random() % 5'000'000) / 100.0));
    // About one row in eight has 0 to 9 ICU days, every other row 0; deaths come out near one row
    // in 25, and is_csap is false throughout.
    check(icu.Append(static_cast<uint16_t>(random() % 8 == 0 ? random() % 10 : 0)));
    check(death.Append(random() % 25 == 0));
    check(csap.Append(false));
  }
  auto schema = arrow::schema({
      arrow::field("record_id", arrow::utf8(), false),
      arrow::field("municipality_residence", arrow::utf8(), false),
      arrow::field("municipality_hospital", arrow::utf8(), false),
      arrow::field("admission_date", arrow::date32(), false),
      arrow::field("discharge_date", arrow::date32(), false),
      arrow::field("length_of_stay_days", arrow::uint16(), false),
      arrow::field("main_diagnosis_icd10", arrow::utf8(), false),
      arrow::field("secondary_diagnosis_icd10", arrow::utf8(), true),
      arrow::field("procedure_sigtap", arrow::utf8(), false),
      arrow::field("total_paid_amount", arrow::float64(), false),
      arrow::field("icu_days", arrow::uint16(), false),
      arrow::field("death_outcome", arrow::boolean(), false),
      arrow::field("is_csap", arrow::boolean(), false),
  });
  std::vector<std::shared_ptr<arrow::Array>> columns;
  // The builders are finished in this order; it must match the schema's field order, or columns
  // land under the wrong names and types.
  for (arrow::ArrayBuilder* builder : std::initializer_list<arrow::ArrayBuilder*>{
           &record_id, &residence, &hospital, &admission, &discharge, &stay, &main_diagnosis, &secondary_diagnosis,
           &procedure, &paid, &icu, &death, &csap}) {
    columns.push_back(unwrap(builder->Finish()));
  }
  return arrow::RecordBatch::Make(schema, kRows, columns);
}

const std::shared_ptr<arrow::RecordBatch>& shared_batch() {
  // Built once on first use, before the timing loop of whichever benchmark calls first.
  static const auto batch = sih_batch();
  return batch;
}

void BM_WriteSnapshot(benchmark::State& state) {
  const auto& batch = shared_batch();
  HiveParquetStore store(g_root / "write");
  std::uintmax_t file_bytes = 0;
  for (auto _ : state) {
    auto record = store.write_snapshot("datasus.sih", "SP", 2024, *batch);
    if (!record.ok()) {
      state.SkipWithError(record.error().display().c_str());
      return;
    }
    // The size check and removal of the written file's directory stay out of the timing, and the
    // removal makes each iteration write into an empty partition.
    state.PauseTiming();
    const fs::path file = store.root() / record->file_path;
    file_bytes = fs::file_size(file);
    fs::remove_all(file.parent_path());
    state.ResumeTiming();
  }
  // Bytes are the last file's size times iterations, so the rate is Parquet bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
}

void BM_ReadLatestSnapshot(benchmark::State& state) {
  const auto& batch = shared_batch();
  HiveParquetStore store(g_root / "read");
  // Written once outside the loop into its own subtree, so the write benchmark's removals never
  // touch it.
  const auto record = store.write_snapshot("datasus.sih", "SP", 2024, *batch);
  if (!record.ok()) {
    state.SkipWithError(record.error().display().c_str());
    return;
  }
  const auto file_bytes = fs::file_size(store.root() / record->file_path);
  // Taken after the write, so the snapshot just written lies before the instant asked for.
  const UtcTime as_of = utc_now();
  for (auto _ : state) {
    auto read = store.read_latest_snapshot("datasus.sih", "SP", 2024, as_of);
    // A failed read, an empty optional, or a wrong row count all skip the benchmark.
    if (!read.ok() || !read->has_value() || (**read)->num_rows() != kRows) {
      state.SkipWithError("snapshot not read back whole");
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
}

// Real time rather than CPU time because the work is file I/O; at least three seconds each.
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ReadLatestSnapshot)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace vantora

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  constexpr std::string_view kFlag = "--snapshot_dir=";
  bool keep = false;
  int kept_args = 0;
  // Every --snapshot_dir= argument is removed from argv before benchmark::Initialize sees it, or
  // ReportUnrecognizedArguments would reject it; argv[0] is kept, and if the flag repeats the last
  // one wins.
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kFlag)) {
      vantora::g_root = fs::path(arg.substr(kFlag.size()));
      keep = true;
    } else {
      argv[kept_args++] = argv[i];
    }
  }
  argc = kept_args;
  if (!keep) vantora::g_root = fs::temp_directory_path() / "vantora-snapshot-bench";

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only the temporary root is removed; a directory given by flag is left for the peer script to
  // read.
  if (!keep) fs::remove_all(vantora::g_root);
  return 0;
}
