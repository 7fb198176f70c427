#pragma once
// Box2D times every step of its solver with the system clock, for a profile nothing here reads.
// While a thread holds a QuietClock, that clock reads zero on it: the prover's trials then cost
// a sixth less, and their results are the same. Every other thread reads the real clock.

namespace sim {

class QuietClock {
public:
    QuietClock();
    ~QuietClock();
    QuietClock(const QuietClock&) = delete;
    QuietClock& operator=(const QuietClock&) = delete;

private:
    bool m_was;
};

}  // namespace sim
