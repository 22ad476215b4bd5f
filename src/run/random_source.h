#pragma once

#include <memory>

namespace halvaro::run {

// The process's one pseudo-random generator: it throttles the display of the
// search and of the copy loop. Behind a seam so tests can fix the draws.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A whole number drawn uniformly from lowest..highest, both included.
    virtual int uniform(int lowest, int highest) = 0;

    // Seeds the generator anew from the clock.
    virtual void reseed() = 0;
};

// A generator seeded from the clock at creation.
std::unique_ptr<RandomSource> makeSystemRandomSource();

}  // namespace halvaro::run
