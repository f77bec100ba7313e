/*
 * Reports how long named pieces of work took, to the Qt log, to a file or to both. Two environment
 * variables select the outputs and are read once, so later changes have no effect. The constructor
 * starts the timer only if an output is on and finish reads it, while report takes a time measured
 * by the caller.
 */
#include "perftrace.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace {

bool perfConsoleEnabled() {
    static const bool enabled = [] {
        bool ok = false;
        const int value = qEnvironmentVariable("VELMORA_PERF").toInt(&ok);
        // "1" turns the console on; "0", "yes" or an unset variable leave it off.
        return ok && value != 0;
    }();
    return enabled;
}

bool perfLogEnabled() {
    static const bool enabled = !qEnvironmentVariable("VELMORA_PERF_LOG").isEmpty();
    return enabled;
}

struct PerfLogState {
    QString path = qEnvironmentVariable("VELMORA_PERF_LOG");
    QMutex mutex;
    QFile file;
};

// Never destroyed, like the worker pools whose tasks write to it: a task may still end a scope while the static
// objects go away at exit.
PerfLogState &perfLogState() {
    static PerfLogState *const state = new PerfLogState;
    return *state;
}

} // namespace

PerfTrace::PerfTrace(const char *name, double thresholdMs)
    : m_name(name), m_thresholdMs(thresholdMs), m_console(perfConsoleEnabled()), m_log(perfLogEnabled()) {
    if (m_console || m_log)
        m_timer.start();
}

void PerfTrace::report(const char *name, double elapsedMs, double thresholdMs) {
    const bool console = perfConsoleEnabled();
    const bool log = perfLogEnabled();
    // A time equal to the threshold is still reported.
    if ((!console && !log) || thresholdMs > elapsedMs)
        return;
    try {
        if (console)
            qInfo().noquote().nospace() << "[CAD PERF] " << name << " " << elapsedMs << " ms";
        if (log)
            appendLog(name, elapsedMs);
    } catch (...) {
    }
}

void PerfTrace::finish() noexcept {
    // The timer was never started in this case, so it must not be read.
    if (!m_console && !m_log)
        return;
    try {
        const double elapsedMs = double(m_timer.nsecsElapsed()) / 1000000.0;
        if (m_thresholdMs > elapsedMs)
            return;
        if (m_console)
            qInfo().noquote().nospace() << "[CAD PERF] " << m_name << " " << elapsedMs << " ms";
        if (m_log)
            appendLog(m_name, elapsedMs);
    } catch (...) {
        // A trace must never take the program down.
    }
}

void PerfTrace::appendLog(const char *name, double elapsedMs) {
    PerfLogState &state = perfLogState();
    // Serialises threads, so lines do not mix and the file is opened once.
    QMutexLocker locker(&state.mutex);
    if (!state.file.isOpen()) {
        state.file.setFileName(state.path);
        // A failed open drops this line; the next call tries again.
        if (!state.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
    }
    // For example, a time of 2.5 ends the line as "2.500".
    const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(',') +
                         QString::fromUtf8(name) + QLatin1Char(',') + QString::number(elapsedMs, 'f', 3) +
                         QLatin1Char('\n');
    state.file.write(line.toUtf8());
    // Hands each line to the system at once, so a later crash does not lose it.
    state.file.flush();
}
