// The software extended precision (the page's long double arithmetic)
// against the x87's own in the same run, where long double is that format:
// a chain of products, of sums, the object math's dot products of small
// integers, and sin and cos.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "pc/soft_extended.h"

namespace {

using pc::SoftExtended;

// Each step depends on the one before, so that the figure is the latency
// of one operation, as in the scenes' chains of products and sums.
template <typename T>
void multiply_chain(benchmark::State& state) {
  const T factor = T(1.0000001);
  T product = T(0.3);
  for (auto _ : state) {
    product = product * factor;
    benchmark::DoNotOptimize(product);
  }
}

template <typename T>
void add_chain(benchmark::State& state) {
  const T step = T(0.3);
  T sum = T(1.5);
  for (auto _ : state) {
    sum = sum + step;
    benchmark::DoNotOptimize(sum);
  }
}

// Three coefficients times three coordinates, as a rotated vertex.
template <typename T>
void dot_products(benchmark::State& state) {
  const T xx = T(0.62), xy = T(-0.31), xz = T(0.72);
  int16_t x = -200;
  for (auto _ : state) {
    const int16_t y = int16_t(x * 3 % 97), z = int16_t(x % 50);
    benchmark::DoNotOptimize(int64_t(xx * T(x) + xy * T(y) + xz * T(z)));
    x = int16_t(x == 200 ? -200 : x + 1);
  }
}

#if LDBL_MANT_DIG == 64
void BM_Baseline_HardwareMultiply(benchmark::State& state) { multiply_chain<long double>(state); }
BENCHMARK(BM_Baseline_HardwareMultiply);
void BM_Baseline_HardwareAdd(benchmark::State& state) { add_chain<long double>(state); }
BENCHMARK(BM_Baseline_HardwareAdd);
void BM_Baseline_HardwareDotProducts(benchmark::State& state) { dot_products<long double>(state); }
BENCHMARK(BM_Baseline_HardwareDotProducts);
#endif

void BM_SoftExtendedMultiply(benchmark::State& state) { multiply_chain<SoftExtended>(state); }
BENCHMARK(BM_SoftExtendedMultiply);
void BM_SoftExtendedAdd(benchmark::State& state) { add_chain<SoftExtended>(state); }
BENCHMARK(BM_SoftExtendedAdd);
void BM_SoftExtendedDotProducts(benchmark::State& state) { dot_products<SoftExtended>(state); }
BENCHMARK(BM_SoftExtendedDotProducts);

// The degrees the scenes turn through, in radians.
void BM_SoftExtendedSinCos(benchmark::State& state) {
  const SoftExtended to_radians = SoftExtended(3.14159265) / 180;
  int16_t degrees = -720;
  for (auto _ : state) {
    const SoftExtended x = SoftExtended(degrees) * to_radians;
    benchmark::DoNotOptimize(sin(x));
    benchmark::DoNotOptimize(cos(x));
    degrees = int16_t(degrees == 720 ? -720 : degrees + 1);
  }
}
BENCHMARK(BM_SoftExtendedSinCos);

#if LDBL_MANT_DIG == 64
// The C library's long double sin and cos on the same arguments.
void BM_Baseline_LibrarySinCos(benchmark::State& state) {
  const long double to_radians = 3.14159265L / 180;
  int16_t degrees = -720;
  for (auto _ : state) {
    const long double x = static_cast<long double>(degrees) * to_radians;
    benchmark::DoNotOptimize(std::sin(x));
    benchmark::DoNotOptimize(std::cos(x));
    degrees = int16_t(degrees == 720 ? -720 : degrees + 1);
  }
}
BENCHMARK(BM_Baseline_LibrarySinCos);
#endif

}  // namespace

BENCHMARK_MAIN();
