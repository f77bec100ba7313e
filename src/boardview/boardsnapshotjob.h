#pragma once

#include "boardsnapshot.h"
#include "cadproject.h"
#include "jobrunner.h"

#include <functional>
#include <memory>
#include <optional>

// The snapshot of the clean view is built on a worker thread from a copy of the project taken when it is asked
// for. One build runs at a time (two builds of a large board would need twice the memory): a newer request
// supersedes the running one (its result is dropped) and waits for it, and cancel drops both. GUI thread only; the
// result arrives through the finished callback.
namespace PcbBoardView {

struct BoardSnapshotResult {
    bool ok = false;
    BoardSnapshot snapshot;
    QString errorText;
};

using BoardSnapshotBuilder = std::function<BoardSnapshotResult(const CADProject &)>;

// buildBoardSnapshot as a result record; an exception becomes the error text.
BoardSnapshotResult buildBoardSnapshotResult(const CADProject &project);

class BoardSnapshotJob {
public:
    // Results arrive through the runner on the GUI thread; destroying the job drops them.
    BoardSnapshotJob();
    ~BoardSnapshotJob();

    // Replaces the build (tests give one that waits or throws); the default is buildBoardSnapshotResult.
    void setBuilder(BoardSnapshotBuilder builder);
    void setFinishedCallback(std::function<void(const BoardSnapshotResult &)> callback);

    // Takes a copy of the project now and builds from it as soon as no other build runs.
    void request(const CADProject &project);
    // Results of the builds asked for so far are dropped.
    void cancel();
    // A build runs or waits.
    bool isBuilding() const;

private:
    struct Build {
        BoardSnapshotBuilder builder;
        CADProject project;
    };

    BoardSnapshotBuilder m_builder;
    std::function<void(const BoardSnapshotResult &)> m_finished;
    JobRunner<Build, BoardSnapshotResult> m_runner;
};

} // namespace PcbBoardView
