#pragma once

#include <algorithm>
#include <cmath>

// Two measurements that agree within a millionth of the larger one, or within 1e-6 when both are small.
inline bool nearlyEqual(double a, double b) {
    return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
}
