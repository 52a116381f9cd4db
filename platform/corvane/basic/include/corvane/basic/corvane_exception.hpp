#pragma once

#include <array>
#include <stdexcept>
#include <string>

#include <corvane/basic/concatenate.hpp>

namespace quarn
{
    // The platform's error: a message, plus the call stack where it was raised
    // so that a failure deep in a computation can be traced from a log.
    class CorvaneException : public std::runtime_error
    {
    public:
        template < typename... Args >
        explicit CorvaneException( const Args&... message )
            : std::runtime_error { concatenate( message... ) }
        {
            capture_stack();
        }

        // Symbolised frames, one per line, innermost first.
        [[nodiscard]] std::string stack_trace() const;

    private:
        void capture_stack();

        static constexpr int MAX_FRAMES = 48;
        std::array< void*, MAX_FRAMES > frames_ {};
        int nb_frames_ { 0 };
    };
} // namespace quarn
