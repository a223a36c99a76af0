// Appending to the common string and byte array against the standard containers: both must
// stay linear in the bytes appended.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/text/byte_array.h"
#include "common/text/wide_string.h"

namespace {

void WideStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    CWideString text;
    for (int64_t i = 0; i < state.range(0); ++i) text += u"abcdefgh";
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdU16StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string text;
    for (int64_t i = 0; i < state.range(0); ++i) text += u"abcdefgh";
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ByteArrayInsertAtEnd(benchmark::State& state) {
  const uint8_t bytes[16] = {};
  for (auto _ : state) {
    CByteArray array;
    for (int64_t i = 0; i < state.range(0); ++i) array.Insert(array.GetSize(), bytes, 16);
    benchmark::DoNotOptimize(array.GetData());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdVectorInsertAtEnd(benchmark::State& state) {
  const uint8_t bytes[16] = {};
  for (auto _ : state) {
    std::vector<uint8_t> array;
    for (int64_t i = 0; i < state.range(0); ++i) array.insert(array.end(), bytes, bytes + 16);
    benchmark::DoNotOptimize(array.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(WideStringAppend)->Range(1 << 10, 1 << 16);
BENCHMARK(StdU16StringAppend)->Range(1 << 10, 1 << 16);
BENCHMARK(ByteArrayInsertAtEnd)->Range(1 << 10, 1 << 16);
BENCHMARK(StdVectorInsertAtEnd)->Range(1 << 10, 1 << 16);

}  // namespace

BENCHMARK_MAIN();
