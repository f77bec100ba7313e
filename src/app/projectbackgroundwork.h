#pragma once

#include "jobrunner.h"
#include "projectsaveload.h"
#include "unsavedchanges.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CADProject;
class QWidget;

// Runs the work on its input behind the modal dialog: the dialog's loop keeps the window painting while the work
// runs on the worker pool, and the dialog is accepted when the result arrives. The work gets the input to use up
// (`Output work(Input &)`, or one that returns a JobResult<Output> when it can fail on its own); an exception or a
// failed allocation in it is the result's failure, which the caller turns into its own failure, never into its
// result type's default.
template <typename Output, typename Input, typename Work>
JobResult<Output> runBehindDialog(QDialog &dialog, Input input, Work work) {
    // Held once: the work uses the input up, and nothing else keeps a copy of it meanwhile.
    using Held = std::shared_ptr<Input>;
    std::optional<JobResult<Output>> finished;
    JobRunner<Held, Output> runner(
        [work = std::move(work)](const Held &held, const JobStopToken &) { return work(*held); },
        [&finished, &dialog](JobResult<Output> result) {
            finished = std::move(result);
            dialog.accept();
        });
    runner.start(std::make_shared<Input>(std::move(input)));
    dialog.exec();
    // The dialog was closed some other way: the result is still to come.
    while (!finished) {
        runner.waitForFinished();
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }
    return std::move(*finished);
}

// Saving and opening as the program runs them: the work on the global thread pool, a modal progress dialog
// that the user cannot close on the GUI thread. Each call blocks its caller until the task is done and shows
// no error itself. The Russian flag picks the dialog texts.

namespace ProjectSave {
// Saves a copy of the project: edits made later to the open project do not reach the file. With
// `connectionsCurrent` the project's connection list is the one its rebuild gives (connectionsStillCurrent), and the
// copy is written without rebuilding it again.
Result runWithProgress(QWidget *parent, const QString &path, const CADProject &project, bool russian,
                       bool connectionsCurrent = false);
} // namespace ProjectSave

namespace ProjectLoad {
// `afterRebuild`, when given, runs on the worker right after the connectivity rebuild of the read project.
Result runWithAnimation(QWidget *parent, const QString &path, bool russian,
                        const std::function<void(const CADProject &)> &afterRebuild = {});
// The program's steps after reading a file: image sizes from the image bytes, stale unfinished flags cleared
// on every CAD layer but the Board Outline, technological layers put into their copper layers' groups with
// every group's calibration made consistent, and the connectivity rebuild.
Steps programSteps();
} // namespace ProjectLoad

// What a project is compared with to tell that its connection list is still the one its rebuild gives: taken from a
// project right after its connections were made so (opened, saved, or a rebuild published into it), it shares the
// project's lists and holds neither its photos nor any image bytes.
std::shared_ptr<const CADProject> connectivityReference(const CADProject &project);
// The project has the electrical inputs and the connections of the reference (Electrical::sameElectricalInputs):
// a rebuild would give its connections again. Cheap while the project still shares the reference's lists.
bool connectionsStillCurrent(const CADProject &project, const std::shared_ptr<const CADProject> &reference);

// The connectivity rebuild of a whole project, as saving, opening and the recovery snapshot run it. Returns why
// nothing was rebuilt (copper too crowded, naming the object), or an empty text.
QString rebuildProjectConnectivity(CADProject &project);

// Tests look at the copy of the project that a background task of the window works on: with a probe set, the
// save, the comparison with the saved file, the recovery snapshot and the silkscreen's mask openings call it on
// their own thread with their copy before they start.
void setWorkerCopyProbe(std::function<void(const CADProject &)> probe);
void probeWorkerCopy(const CADProject &copy);

// Gives the memory that large work freed back to the system. The C library keeps the freed blocks of its worker
// threads' arenas otherwise: after a large board is opened that is well over 100 MB the program no longer uses.
void releaseFreedMemory();

// Writes a copy of the project the way a save would and compares it with the file at path, behind a progress
// dialog like the save's.
UnsavedChanges::Comparison compareWithSavedFileWithProgress(QWidget *parent, const QString &path,
                                                            const CADProject &project, bool russian);
