#include "manufacturingprogress.h"

#include "cadproject.h"
#include "phrasepairs.h"
#include "poolrelease.h"
#include "separatedpaths.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// A title bar without a close button.
constexpr Qt::WindowFlags kProgressWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The shortest time between two repaints of the busy bar.
constexpr qint64 kBusyBarStepMilliseconds = 50;

// The style asks the busy bar to repaint at every step of its animation, about 60 times a second, and the window's
// thread paints it at a higher priority than the work the dialog waits for. A step every 50 ms moves the bar as far
// and as fast; the steps between are taken (an animation update left unaccepted stops the animation) without a
// repaint.
class BusyBarThrottle : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::StyleAnimationUpdate)
            return QObject::eventFilter(watched, event);
        if (m_lastRepaint.isValid() && m_lastRepaint.elapsed() < kBusyBarStepMilliseconds) {
            event->accept();
            return true;
        }
        m_lastRepaint.start();
        return false;
    }

private:
    QElapsedTimer m_lastRepaint;
};

} // namespace

ManufacturingProgressDialog::ManufacturingProgressDialog(QWidget *parent, const QString &phase)
    : QDialog(parent, kProgressWindowFlags) {
    setObjectName(QStringLiteral("manufacturingProgress"));
    setWindowTitle(Localization::pick("Manufacturing package", "Производственный комплект"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_phase = new QLabel(phase, this);
    m_phase->setObjectName(QStringLiteral("manufacturingProgressPhase"));
    m_phase->setWordWrap(true);
    m_phase->setTextFormat(Qt::PlainText);
    layout->addWidget(m_phase);
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("manufacturingProgressBar"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->installEventFilter(new BusyBarThrottle(bar));
    layout->addWidget(bar);
    auto *note = new QLabel(Localization::pick("Please wait. The open project is not changed; the package is "
                                               "published only when it is complete.",
                                               "Дождитесь завершения. Открытый проект не изменяется; комплект "
                                               "публикуется только целиком."),
                            this);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    resize(480, 170);
}

void ManufacturingProgressDialog::closeEvent(QCloseEvent *event) {
    event->ignore();
}

namespace {

// The work with every exception caught: its text (or a fixed text), empty when the work ended normally.
QString guardedRun(const std::function<void()> &work) {
    return WorkerGuard::run(
        [&] {
            work();
            return QString();
        },
        QStringLiteral("Unexpected error while preparing the manufacturing package."),
        [](const QString &reason) { return reason; });
}

} // namespace

QFuture<QString> startManufacturingTask(std::function<void()> work) {
    return QtConcurrent::run(workerPool(), [work = std::move(work)] { return guardedRun(work); });
}

QString waitForManufacturingTask(QWidget *parent, const QString &phase, QFuture<QString> task) {
    if (parent) {
        ManufacturingProgressDialog dialog(parent, phase);
        QFutureWatcher<QString> watcher;
        QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &dialog, &QDialog::accept);
        watcher.setFuture(task);
        dialog.exec();
    }
    task.waitForFinished();
    return task.result();
}

void runManufacturingTask(QWidget *parent, const QString &phase, const std::function<void()> &work,
                          const std::function<void(const QString &reason)> &failed) {
    // The worker never lets an exception out: it becomes the reason the caller reports.
    const QString reason =
        parent ? waitForManufacturingTask(parent, phase, startManufacturingTask(work)) : guardedRun(work);
    if (!reason.isEmpty() && failed)
        failed(reason);
}

namespace {

// The work on a copy of the project of its own, as a task runs it: the copy's painter paths made its own, the work,
// then the copy freed on the pool.
std::function<void()> onCopy(const CADProject &project, std::function<void(const CADProject &copy)> work) {
    auto copy = std::make_shared<CADProject>(project);
    // A fill rule sits beside what a painted path caches: it is read here, on the thread that paints.
    auto rules = std::make_shared<const CopperAreaFillRules>(copperAreaFillRules(std::as_const(*copy).layers()));
    return [copy, rules, work = std::move(work)] {
        separateCopperAreaPaths(copy->layers(), *rules);
        work(std::as_const(*copy));
        // Its own copies of the copper-area paths take a while to free on a large board.
        Electrical::releaseOnPool(std::move(*copy));
    };
}

} // namespace

QFuture<QString> startManufacturingTaskOnCopy(const CADProject &project,
                                              std::function<void(const CADProject &copy)> work) {
    return startManufacturingTask(onCopy(project, std::move(work)));
}

void runManufacturingTaskOnCopy(QWidget *parent, const QString &phase, const CADProject &project,
                                const std::function<void(const CADProject &copy)> &work,
                                const std::function<void(const QString &reason)> &failed) {
    runManufacturingTask(parent, phase, onCopy(project, work), failed);
}
