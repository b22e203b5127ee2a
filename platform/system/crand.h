// The process-wide pseudo-random sequence with the classic C run-time rule:
//   state = state * 214013 + 2531011 (mod 2^32), result = (state >> 16) & 0x7FFF.
// The state is 1 when the process starts and the program never seeds it; every draw in the engine comes from
// here, in the order the code runs. (The C library's own rand() is never used.)
#pragma once

#include <cstdint>

namespace plat {

inline constexpr int kCRandMax = 0x7FFF;

// One generator with the rule above (for code that wants its own copy, e.g. to predict a sequence).
class CRandGenerator {
  public:
    explicit constexpr CRandGenerator(uint32_t state = 1) : state_(state) {}
    constexpr int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    constexpr uint32_t State() const { return state_; }

  private:
    uint32_t state_;
};

// Draws the next number (0..0x7FFF) from the process-wide generator. Safe to call from any thread.
int CRand();

// The process-wide state. Only tests set it (to stand for a fresh start-up: SetCRandState(1)).
uint32_t CRandState();
void SetCRandState(uint32_t state);

} // namespace plat
