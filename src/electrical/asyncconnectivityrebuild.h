#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CADProject;

// Keeps the connectivity of the open project current in the background after edits. This build holds the
// owner's callbacks and the queue state only; it does not run the rebuild yet, so a queued commit stays
// outstanding until it is cancelled.
class AsyncConnectivityRebuild : public QObject {
    Q_OBJECT

public:
    using Worker = std::function<void(CADProject &)>;

    AsyncConnectivityRebuild(QObject *parent, Worker worker);
    ~AsyncConnectivityRebuild() override;

    AsyncConnectivityRebuild(const AsyncConnectivityRebuild &) = delete;
    AsyncConnectivityRebuild &operator=(const AsyncConnectivityRebuild &) = delete;

    void setProjectProvider(std::function<CADProject *()> provider) { m_projectProvider = std::move(provider); }
    void setApplyPermission(std::function<bool()> permission) { m_applyPermission = std::move(permission); }
    void setCompletion(std::function<void(bool)> completion) { m_completion = std::move(completion); }

    const std::function<CADProject *()> &projectProvider() const { return m_projectProvider; }
    const std::function<bool()> &applyPermission() const { return m_applyPermission; }

    // Queues a rebuild of the project's current state.
    void enqueueCommit(const CADProject &project);
    // Forgets all queued and finished work.
    void cancel();

    bool commitOutstanding() const { return m_commitOutstanding; }
    QString lastError() const { return m_lastError; }
    qint64 generation() const { return m_generation; }

private:
    Worker m_worker;
    std::function<CADProject *()> m_projectProvider;
    std::function<bool()> m_applyPermission;
    std::function<void(bool)> m_completion;
    qint64 m_generation = 0;
    bool m_commitOutstanding = false;
    QString m_lastError;
};
