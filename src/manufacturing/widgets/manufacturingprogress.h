#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <functional>

class CADProject;
class QLabel;

// The modal dialog that keeps the window painting while manufacturing data is mapped, packed or written in the
// background. The user cannot close it: Escape and the window frame do nothing; it closes when the work is done.
class ManufacturingProgressDialog : public QDialog {
public:
    // The phase line is shown as written (the caller gives it in the interface language).
    ManufacturingProgressDialog(QWidget *parent, const QString &phase);

    QLabel *phaseLabel() const { return m_phase; }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_phase = nullptr;
};

// Runs `work` on the global thread pool behind the dialog and returns when it is done. An exception thrown by the work
// is caught and its text (or a fixed text) handed to `failed`. Without a parent window the work runs at once on this
// thread, caught the same way.
void runManufacturingTask(QWidget *parent, const QString &phase, const std::function<void()> &work,
                          const std::function<void(const QString &reason)> &failed);

// Starts `work` on the global thread pool at once, an exception caught as runManufacturingTask catches it: the
// task's result is the exception's text, empty when the work ended normally.
QFuture<QString> startManufacturingTask(std::function<void()> work);

// Returns the result of a started task once it is done, behind the dialog while it runs (without a parent window,
// simply waiting).
QString waitForManufacturingTask(QWidget *parent, const QString &phase, QFuture<QString> task);

// Starts `work` at once on a copy of the project of its own, taken and separated as runManufacturingTaskOnCopy does
// (the copy is freed on the pool at the end of the task).
QFuture<QString> startManufacturingTaskOnCopy(const CADProject &project,
                                              std::function<void(const CADProject &copy)> work);

// Runs `work` behind the dialog, as runManufacturingTask does, on a copy of the project of its own. The copy is taken
// here with every list still shared with the open project, so the window waits for no copying before the dialog
// shows; the task first gives the copy's copper areas painter paths of their own (the window may paint the open
// project's meanwhile, and a painted path writes its cached bounds into the data its copies share), then runs `work`.
// A later change of the open project detaches its own lists and leaves the copy as it was. The copy is freed on the
// pool afterwards.
void runManufacturingTaskOnCopy(QWidget *parent, const QString &phase, const CADProject &project,
                                const std::function<void(const CADProject &copy)> &work,
                                const std::function<void(const QString &reason)> &failed);
