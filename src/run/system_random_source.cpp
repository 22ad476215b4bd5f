/*
 * Random source backed by a Mersenne Twister that is seeded from the steady clock, and handed out
 * through its interface.
 */
#include <chrono>
#include <random>

#include "run/random_source.h"

namespace halvaro::run {
namespace {

class SystemRandomSource final : public RandomSource {
public:
    SystemRandomSource() { reseed(); }

    int uniform(int lowest, int highest) override {
        return std::uniform_int_distribution<int>(lowest, highest)(m_engine);
    }

    // Just the low 32 bits of the tick count reach the engine's state.
    void reseed() override {
        m_engine.seed(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    }

private:
    std::mt19937 m_engine;
};

}  // namespace

std::unique_ptr<RandomSource> makeSystemRandomSource() {
    return std::make_unique<SystemRandomSource>();
}

}  // namespace halvaro::run
