/*
 * Draws uniform whole numbers from a seeded 64-bit generator and turns percentages into parts of a
 * range. The constructor fills the state from the seed; between takes raw values from next, which
 * renews the whole state once its words are used up. Each draw moves the generator on, so the
 * order of calls decides who gets which value.
 */
#include "core/RandomDraw.h"

#include <random>
#include <stdexcept>

namespace ds {

double drawFraction(RandomDraw& random, std::int64_t lowPercent, std::int64_t highPercent,
                    std::int64_t range) {
    const auto k = random.between(lowPercent, highPercent);
    return (static_cast<double>(k) / 100.0) * static_cast<double>(range);
}

// MT19937-64 as published by Matsumoto and Nishimura; written out so the sequence does not
// depend on a library's distribution code.
namespace {
constexpr int kN = 312;
constexpr int kM = 156;
constexpr std::uint64_t kMatrixA = 0xB5026F5AA96619E9ULL;
constexpr std::uint64_t kUpper = 0xFFFFFFFF80000000ULL;
constexpr std::uint64_t kLower = 0x7FFFFFFFULL;
} // namespace

SeededRandomDraw::SeededRandomDraw(std::uint64_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kN; ++i)
        state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) +
                    static_cast<std::uint64_t>(i);
}

std::uint64_t SeededRandomDraw::unpredictableSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::uint64_t SeededRandomDraw::next() {
    if (index_ >= kN) {
        // Renewed in place: later words mix in words already renewed in this pass, so the loop
        // must run upwards.
        for (int i = 0; i < kN; ++i) {
            const std::uint64_t x = (state_[i] & kUpper) | (state_[(i + 1) % kN] & kLower);
            std::uint64_t xA = x >> 1;
            if (x & 1ULL)
                xA ^= kMatrixA;
            state_[i] = state_[(i + kM) % kN] ^ xA;
        }
        index_ = 0;
    }
    std::uint64_t x = state_[index_++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    x ^= x >> 43;
    return x;
}

std::int64_t SeededRandomDraw::between(std::int64_t low, std::int64_t high) {
    if (low > high)
        throw std::invalid_argument("empty draw range");
    // Unsigned subtraction gives the distance even where the signed one would overflow.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // Over the full range, span + 1 would wrap to 0 and the remainder below would divide by it.
    if (span == UINT64_MAX)
        return static_cast<std::int64_t>(next());
    const std::uint64_t count = span + 1;
    // Reject the top partial block so every value is equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % count + 1) % count;
    // For 1 to 10, count is 10 and 2^64 % 10 is 6, so the top six values are drawn again.
    std::uint64_t x = next();
    while (x > limit)
        x = next();
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + x % count);
}

} // namespace ds
