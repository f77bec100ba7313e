#pragma once

#include <QElapsedTimer>

// Scope timer for finding slow operations in the field. When the scope took at least the threshold, one line
// goes to the message log ("VELMORA_PERF" non-zero) and/or to the log file named by "VELMORA_PERF_LOG".
// Both switches are read once per process; with both off a trace costs two flag reads.
class PerfTrace {
public:
    // name must have static lifetime: it is not copied.
    PerfTrace(const char *name, double thresholdMs);
    ~PerfTrace() { finish(); }

    PerfTrace(const PerfTrace &) = delete;
    PerfTrace &operator=(const PerfTrace &) = delete;

    static void appendLog(const char *name, double elapsedMs);
    // A duration measured elsewhere (work spread over several threads, added up), reported as a scope would be.
    static void report(const char *name, double elapsedMs, double thresholdMs);

private:
    void finish() noexcept;

    const char *m_name;
    double m_thresholdMs;
    bool m_console;
    bool m_log;
    QElapsedTimer m_timer;
};
