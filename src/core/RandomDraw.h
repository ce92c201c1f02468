// Every random value of a run comes from one generator: uniform whole numbers with both bounds
// included. Injectable so that tests and the headless scan can make a run reproducible.
#pragma once

#include <cstdint>
#include <optional>

namespace ds {

class RandomDraw {
public:
    virtual ~RandomDraw() = default;
    // A uniform whole number in [low, high], both bounds included; low <= high.
    virtual std::int64_t between(std::int64_t low, std::int64_t high) = 0;
};

// A fraction of a range: k drawn from [lowPercent, highPercent], then (k / 100) * range, the
// division first, in double precision.
double drawFraction(RandomDraw& random, std::int64_t lowPercent, std::int64_t highPercent,
                    std::int64_t range);

// 64-bit Mersenne Twister with an unbiased reduction of our own, so that one seed gives the
// same draws with every standard library.
class SeededRandomDraw final : public RandomDraw {
public:
    explicit SeededRandomDraw(std::uint64_t seed);
    // Seeded from std::random_device.
    static std::uint64_t unpredictableSeed();
    std::int64_t between(std::int64_t low, std::int64_t high) override;

private:
    std::uint64_t next();
    std::uint64_t state_[312];
    int index_ = 312;
};

} // namespace ds
