/*
 * Advances a raw CRC-32 register over long input with carry-less multiplication on x86. Crc32Fold
 * carries four 16-byte lanes through the data, merges them into one, folds in the remaining
 * 16-byte blocks and then reduces 128 bits to the 32-bit register. Callers ask Crc32FoldAvailable
 * first, because the instructions fault on a processor without them. On other compilers or
 * architectures the stubs report the fold as unavailable.
 */
#include "foundation/crc32_fold.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LAUNCHER_CRC_FOLD 1
#include <immintrin.h>
#endif

#ifdef LAUNCHER_CRC_FOLD

namespace {

// Folding constants for the reflected polynomial 0xEDB88320 (x^n mod P, bit-reflected).
alignas(16) const uint64_t kK1K2[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) const uint64_t kK3K4[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) const uint64_t kK5K0[2] = {0x0163cd6124ull, 0x0000000000ull};
alignas(16) const uint64_t kPoly[2] = {0x01db710641ull, 0x01f7011641ull};

// Moves x forward over the data: each 64-bit half is multiplied by its own constant and the
// products are XORed into the block at the new position, which keeps the remainder unchanged.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

} // namespace

bool Crc32FoldAvailable()
{
    // The static is initialised once, even with several threads calling, so the processor is
    // queried a single time.
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Fold(const unsigned char* buf, size_t len,
                                                            uint32_t reg)
{
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
    // XORing the register into the first four bytes has the same effect as starting the CRC from
    // that value.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK1K2));
    buf += 64;
    // len is unsigned, so the 64-byte minimum must hold here or the subtraction wraps.
    len -= 64;

    while (len >= 64) {
        x1 = Fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00)));
        x2 = Fold(x2, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10)));
        x3 = Fold(x3, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20)));
        x4 = Fold(x4, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30)));
        buf += 64;
        len -= 64;
    }

    // Four lanes into one.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK3K4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);

    // A length of 96 skips the 64-byte loop and arrives with 32 left, which makes two passes here.
    while (len >= 16) {
        x1 = Fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf)));
        buf += 16;
        len -= 16;
    }

    // 128 bits to 64.
    __m128i x2r = _mm_clmulepi64_si128(x1, k, 0x10);
    __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2r);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kK5K0));
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(x1, x2r);

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kPoly));
    x2r = _mm_and_si128(x1, mask);
    x2r = _mm_clmulepi64_si128(x2r, k, 0x10);
    x2r = _mm_and_si128(x2r, mask);
    x2r = _mm_clmulepi64_si128(x2r, k, 0x00);
    x1 = _mm_xor_si128(x1, x2r);
    // The reduced register ends up in the second 32-bit element.
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#else

bool Crc32FoldAvailable()
{
    return false;
}

uint32_t Crc32Fold(const unsigned char*, size_t, uint32_t reg)
{
    return reg;
}

#endif
