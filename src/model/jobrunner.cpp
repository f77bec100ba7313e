/*
 * Keeps one process-wide count of the tasks of every runner, so that the end of the program can
 * wait for it to reach zero; each jobBegan needs exactly one jobEnded.
 */
#include "jobrunner.h"

namespace {

struct AllJobs {
    QMutex mutex;
    QWaitCondition none;
    int running = 0;
};

// Never destroyed: a job may end while the static objects go away at exit.
AllJobs &allJobs() {
    static AllJobs *const jobs = new AllJobs;
    return *jobs;
}

} // namespace

void JobRunnerDetail::jobBegan() {
    AllJobs &jobs = allJobs();
    const QMutexLocker locker(&jobs.mutex);
    ++jobs.running;
}

void JobRunnerDetail::jobEnded() {
    AllJobs &jobs = allJobs();
    const QMutexLocker locker(&jobs.mutex);
    if (--jobs.running == 0)
        jobs.none.wakeAll();
}

bool waitForAllJobs(int msecs) {
    AllJobs &jobs = allJobs();
    QMutexLocker locker(&jobs.mutex);
    const QDeadlineTimer deadline = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(msecs));
    while (jobs.running > 0) {
        // A wait that runs out still returns with the mutex held, so the count is read again.
        if (!jobs.none.wait(&jobs.mutex, deadline))
            return jobs.running == 0;
    }
    return true;
}
