#pragma once

// Saves a member and sets it for a scope, putting its value back at the end: the canvas's notification context
// holds only while its notifications run.
template <typename T> class ScopedValue {
public:
    ScopedValue(T &target, T value) : m_target(target), m_saved(target) { m_target = value; }
    ~ScopedValue() { m_target = m_saved; }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_target;
    T m_saved;
};
