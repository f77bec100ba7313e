/*
 * Counts failed checks in one counter per process and turns that count into an exit status. The
 * macros pass the expression's text and place on to fail(), which prints them to stderr and raises
 * the counter; checkEqual() also prints both values through describe(). finishTest() reads the
 * counter, so it belongs after the last check.
 */
#pragma once

// A tiny check helper for the checker's plain C++ tests (the checker links no test framework).
// CHECK and CHECK_EQ report a failure with its place and go on; finishTest() gives main's exit code.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace TestCheck {

// A static inside an inline function is one object for the whole program, so each source file that
// includes this header adds to the same count.
inline int &failureCount() {
    static int failures = 0;
    return failures;
}

inline std::string describe(std::string_view text) {
    std::string shown = "\"";
    for (const char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            char escaped[8];
            // The cast to unsigned char comes first because plain char may be signed: byte 0xe9
            // would otherwise widen to ffffffe9.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += escaped;
        } else
            shown += c;
    }
    return shown + "\"";
}
inline std::string describe(const std::string &text) {
    return describe(std::string_view(text));
}
// Without this overload a string literal would pick describe(bool), as pointer to bool is a
// standard conversion and beats the one to string_view, and would print as true.
inline std::string describe(const char *text) {
    return describe(std::string_view(text));
}
inline std::string describe(bool value) {
    return value ? "true" : "false";
}
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>> std::string describe(T value) {
    if constexpr (std::is_signed_v<T>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(static_cast<unsigned long long>(value));
}

inline void fail(const char *file, int line, const std::string &what) {
    ++failureCount();
    std::fprintf(stderr, "%s:%d: FAILED: %s\n", file, line, what.c_str());
}

template <typename A, typename B>
void checkEqual(const A &actual, const B &expected, const char *actualText, const char *expectedText, const char *file,
                int line) {
    if (actual == expected)
        return;
    fail(file, line,
         std::string(actualText) + " == " + expectedText + "\n  actual:   " + describe(actual) +
             "\n  expected: " + describe(expected));
}

inline int finishTest() {
    if (failureCount() == 0) {
        std::printf("all checks passed\n");
        return 0;
    }
    std::fprintf(stderr, "%d check(s) failed\n", failureCount());
    return 1;
}

} // namespace TestCheck

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            TestCheck::fail(__FILE__, __LINE__, #condition);                                                           \
    } while (false)

// A function call rather than an expanded comparison, so each argument is evaluated once even
// though its value may be printed as well.
#define CHECK_EQ(actual, expected) TestCheck::checkEqual((actual), (expected), #actual, #expected, __FILE__, __LINE__)
