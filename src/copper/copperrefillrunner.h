#pragma once

#include "cadproject.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The copper fill inputs of a project as one digest: equal digests mean that a refill of one project's copy
// is a valid refill of the other.
QByteArray copperFillInputsDigest(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                  const QList<ComponentLibrary::ComponentInstance> *componentInstances);

// Copies the fill results (never the stored fields) of every copper area of `filled` into the area with the
// same layer and id in `layers`.
void applyCopperFillResults(QList<ProjectImage> &layers, const QList<ProjectImage> &filled);

// Refills the copper of the open project in the background. A request takes a copy of the project's layers,
// VIA links and placed components on the GUI thread and refills the copy on the global thread pool; a newer
// request supersedes an older one (its result is dropped); an exception becomes an error; the fill results
// are written into the project only while its copper inputs still equal the copy's, otherwise the refill runs
// again on the new state. Owned and used on the GUI thread.
class CopperRefillRunner {
public:
    struct Snapshot {
        QList<ProjectImage> layers;
        QList<ViaLinking::Link> viaLinks;
        std::optional<QList<ComponentLibrary::ComponentInstance>> componentInstances;
        bool force = false;
        bool collectVoidErrors = false;
    };
    struct Result {
        bool ok = false;
        QString error;    // why the refill did not finish (an exception)
        QString problems; // refillCopperAreas' problem list
        QHash<QString, QString> voidErrors;
        QList<ProjectImage> layers; // the refilled copy
    };
    struct Outcome {
        bool ok = false;
        QString error;
        QString problems;
        QHash<QString, QString> voidErrors;
        QList<ProjectImage> layers; // the refilled copy, whose areas may differ from the project's (islands)
    };
    using Worker = std::function<Result(const Snapshot &)>;

    CopperRefillRunner();
    ~CopperRefillRunner();
    CopperRefillRunner(const CopperRefillRunner &) = delete;
    CopperRefillRunner &operator=(const CopperRefillRunner &) = delete;

    // The project whose copper is kept current; asked at every request and again before publishing.
    void setProjectProvider(std::function<CADProject *()> provider);
    // Called on the GUI thread after a result was written into the project, or when a refill failed.
    void setFinished(std::function<void(const Outcome &)> finished);
    // Replaces the refill that runs on the worker (tests); the default runs refillCopperAreas.
    void setWorker(Worker worker);

    // Queues a refill of the project's present state; `force` and `collectVoidErrors` stay requested until
    // a refill with them has been published.
    void request(bool force = false, bool collectVoidErrors = false);
    bool isBusy() const;

    static Result runRefill(const Snapshot &snapshot);

private:
    struct State;
    void start();
    void onFinished();

    std::shared_ptr<State> m_state;
};
