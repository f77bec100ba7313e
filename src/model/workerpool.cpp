#include "workerpool.h"

#include <QThread>
#include <QThreadPool>

QThreadPool *workerPool() {
    static QThreadPool *const pool = [] {
        // Never destroyed: tasks may still be queued while static objects go away at exit.
        auto *created = new QThreadPool;
        created->setMaxThreadCount(QThread::idealThreadCount());
        created->setObjectName(QStringLiteral("velmoraWorkers"));
        return created;
    }();
    return pool;
}
