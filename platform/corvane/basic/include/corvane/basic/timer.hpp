#pragma once

#include <chrono>
#include <string>

namespace quarn
{
    // Measures the time since it was built (or last reset), for progress logs.
    class Timer
    {
    public:
        Timer();

        void reset();
        [[nodiscard]] std::chrono::nanoseconds elapsed() const;
        [[nodiscard]] double seconds() const;
        // Human text such as "850 us", "12.4 ms", "3.21 s", "2 m 05 s", "1 h 02
        // m 03 s".
        [[nodiscard]] std::string duration() const;

        [[nodiscard]] static std::string duration_text(
            std::chrono::nanoseconds elapsed );

    private:
        std::chrono::steady_clock::time_point start_;
    };
} // namespace quarn
