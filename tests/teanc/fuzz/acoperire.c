// Coverage for libFuzzer from gcc's -fsanitize-coverage=trace-pc: every
// instrumented block calls __sanitizer_cov_trace_pc, which we fold (with the
// previous block, AFL-style) into a table of 8-bit counters that libFuzzer
// watches as if clang had emitted inline counters.
#include <stddef.h>
#include <stdint.h>

void __sanitizer_cov_8bit_counters_init(uint8_t* inceput, uint8_t* sfarsit);
void __sanitizer_cov_pcs_init(const uintptr_t* inceput, const uintptr_t* sfarsit);

enum { kContoare = 1 << 16 };
static uint8_t contoare[kContoare];
static uintptr_t adrese[2 * kContoare];
static __thread uintptr_t anterior;

__attribute__((constructor)) static void inregistreaza(void) {
  for (size_t i = 0; i < kContoare; i++) {
    adrese[2 * i] = i + 1;
    adrese[2 * i + 1] = 0;
  }
  __sanitizer_cov_8bit_counters_init(contoare, contoare + kContoare);
  __sanitizer_cov_pcs_init(adrese, adrese + 2 * kContoare);
}

void __sanitizer_cov_trace_pc(void) {
  uintptr_t pc = (uintptr_t)__builtin_return_address(0);
  uintptr_t h = (pc ^ (pc >> 17)) * 0x9E3779B97F4A7C15ull;
  size_t i = ((h >> 40) ^ anterior) & (kContoare - 1);
  anterior = (h >> 41) & (kContoare - 1);
  contoare[i]++;
}

// gcc also traces floating-point comparisons, which libFuzzer does not take.
void __sanitizer_cov_trace_cmpf(float a, float b) {
  (void)a;
  (void)b;
}
void __sanitizer_cov_trace_cmpd(double a, double b) {
  (void)a;
  (void)b;
}
