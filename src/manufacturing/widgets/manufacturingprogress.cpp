#include "manufacturingprogress.h"

#include "cadproject.h"
#include "phrasepairs.h"
#include "poolrelease.h"
#include "separatedpaths.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A title bar without a close button.
constexpr Qt::WindowFlags kProgressWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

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
    bar->setRange(0, 0);
    bar->setTextVisible(false);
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

void runManufacturingTask(QWidget *parent, const QString &phase, const std::function<void()> &work,
                          const std::function<void(const QString &reason)> &failed) {
    // The worker never lets an exception out: it becomes the reason the caller reports.
    const auto guarded = [work]() -> QString {
        return WorkerGuard::run(
            [&] {
                work();
                return QString();
            },
            QStringLiteral("Unexpected error while preparing the manufacturing package."),
            [](const QString &reason) { return reason; });
    };
    QString reason;
    if (!parent) {
        reason = guarded();
    } else {
        ManufacturingProgressDialog dialog(parent, phase);
        QFutureWatcher<QString> watcher;
        QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &dialog, &QDialog::accept);
        watcher.setFuture(QtConcurrent::run(workerPool(), guarded));
        dialog.exec();
        watcher.waitForFinished();
        reason = watcher.result();
    }
    if (!reason.isEmpty() && failed)
        failed(reason);
}

void runManufacturingTaskOnCopy(QWidget *parent, const QString &phase, const CADProject &project,
                                const std::function<void(const CADProject &copy)> &work,
                                const std::function<void(const QString &reason)> &failed) {
    CADProject copy = project;
    // A fill rule sits beside what a painted path caches: it is read here, on the thread that paints.
    const CopperAreaFillRules rules = copperAreaFillRules(std::as_const(copy).layers());
    runManufacturingTask(
        parent, phase,
        [&] {
            separateCopperAreaPaths(copy.layers(), rules);
            work(std::as_const(copy));
        },
        failed);
    // Its own copies of the copper-area paths take a while to free on a large board.
    Electrical::releaseOnPool(std::move(copy));
}
