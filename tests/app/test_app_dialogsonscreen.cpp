#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "mainwindowcontext.h"
#include "newprojectdialog.h"
#include "projectcommands.h"
#include "qtuserprompts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

using namespace ProjectFileFixtures;

// Every dialog the main window opens, on a screen of 1280 x 720: the dialog lies inside the available area and so
// do its buttons (a button inside content that scrolls only needs its scroll area on the screen).
class TestAppDialogsOnScreen : public QObject {
    Q_OBJECT

private slots:
    void everyDialogOfTheMenusFits();
    void newProjectDialogWithPhotosFits();
    void longMessageFits();

private:
    // Looks at every dialog shown now that was not looked at before; closes the ones it may close.
    void inspectShownDialogs();
    static QStringList placementFaults(QDialog *dialog);

    QList<QPointer<QDialog>> m_seen;
    QStringList m_seenNames;
    QStringList m_faults;
};

QStringList TestAppDialogsOnScreen::placementFaults(QDialog *dialog) {
    QStringList faults;
    const QRect available = dialog->screen()->availableGeometry();
    const QString name = dialog->objectName() + QLatin1Char(' ') + dialog->windowTitle();
    if (!available.contains(dialog->frameGeometry()))
        faults.append(QStringLiteral("%1: %2 x %3 at (%4, %5)")
                          .arg(name)
                          .arg(dialog->frameGeometry().width())
                          .arg(dialog->frameGeometry().height())
                          .arg(dialog->frameGeometry().x())
                          .arg(dialog->frameGeometry().y()));
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(dialog))
            continue;
        // A button inside content that scrolls is reached by scrolling: its scroll area must be on the screen.
        QWidget *shown = button;
        for (QWidget *parent = button->parentWidget(); parent && parent != dialog; parent = parent->parentWidget()) {
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(parent); scroll && scroll->viewport())
                shown = scroll;
        }
        const QRect onScreen(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        if (!available.contains(onScreen))
            faults.append(QStringLiteral("%1: button '%2' at (%3, %4) %5 x %6")
                              .arg(name, button->text())
                              .arg(onScreen.x())
                              .arg(onScreen.y())
                              .arg(onScreen.width())
                              .arg(onScreen.height()));
    }
    return faults;
}

void TestAppDialogsOnScreen::inspectShownDialogs() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (!dialog || !dialog->isVisible() || m_seen.contains(dialog))
            continue;
        m_seen.append(dialog);
        m_seenNames.append(dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                          : dialog->objectName());
        m_faults += placementFaults(dialog);
        // A progress dialog ends with its work.
        if (qobject_cast<QProgressDialog *>(dialog) || dialog->objectName().contains(QLatin1String("Progress")))
            continue;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    }
}

void TestAppDialogsOnScreen::everyDialogOfTheMenusFits() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QVERIFY(QTest::qWaitForWindowExposed(context.window.get()));
    QCOMPARE(context.window->screen()->availableGeometry().size(), QSize(1280, 720));
    CADProject board = ProjectFileFixtures::board(QStringLiteral("Dialogs"));
    board.layers()[0].setCalibrationStart(QPoint(0, 0));
    board.layers()[0].setCalibrationEnd(QPoint(100, 0));
    board.layers()[0].setCalibrationPixels(100.0);
    board.layers()[0].setCalibrationMillimeters(10.0);
    // Drawn over a Crop, so that the CAD layer commands open their dialog for it.
    ProjectImage crop = board.images().at(1);
    crop.setId(QStringLiteral("layer_1"));
    crop.setName(QStringLiteral("Crop"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(board.images().at(1).id());
    board.layers()[0].setProcessingSourceLayerId(crop.id());
    board.layers().prepend(crop);
    // A Board Outline over the same Crop, so that the outline and silkscreen editors open.
    ProjectImage outline = board.layers().at(1);
    outline.setId(QStringLiteral("cad_outline"));
    outline.setName(QStringLiteral("Outline"));
    outline.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    outline.setGerberLayerSide(QStringLiteral("BOARD"));
    outline.setVias({});
    CADTrace edge;
    edge.id = QStringLiteral("edge");
    edge.points = {QPoint(2, 2), QPoint(14, 2), QPoint(14, 10), QPoint(2, 10), QPoint(2, 2)};
    edge.width_mm = 0.1;
    outline.setTraces({edge});
    board.layers().append(outline);
    const QString path = fixture.dir.filePath(QStringLiteral("projects/dialogs.vlm"));
    QVERIFY(write(path, board));
    QVERIFY(openProjectFromPath(context, path));

    // The program's own dialogs that go through the prompts are shown as they would be, looked at and refused.
    fixture.prompts.setDialogHandler([this](QDialog &dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        inspectShownDialogs();
        dialog.hide();
        return int(QDialog::Rejected);
    });
    QTimer watcher;
    watcher.setInterval(20);
    connect(&watcher, &QTimer::timeout, this, [this] { inspectShownDialogs(); });
    watcher.start();

    QList<QAction *> actions;
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (!action->isSeparator())
                actions.append(action);
        }
    };
    for (QAction *action : context.window->menuBar()->actions()) {
        if (action->menu())
            collect(action->menu());
        else
            actions.append(action);
    }
    // The menus of the tool buttons (the outline button above the canvas among them) and the toolbars' own actions.
    for (QToolButton *button : context.window->findChildren<QToolButton *>()) {
        if (button->menu())
            collect(button->menu());
    }
    for (QToolBar *toolbar : context.window->findChildren<QToolBar *>()) {
        for (QAction *action : toolbar->actions()) {
            if (!action->isSeparator() && !action->menu() && !qobject_cast<QWidgetAction *>(action))
                actions.append(action);
        }
    }
    actions.removeIf([seen = QSet<QAction *>()](QAction *action) mutable {
        const bool again = seen.contains(action);
        seen.insert(action);
        return again;
    });
    for (const QPointer<QAction> &action : QList<QPointer<QAction>>(actions.cbegin(), actions.cend())) {
        if (!action || action == context.actions.exit || action == context.actions.closeProject)
            continue;
        // Each command runs on the open copper layer, as a user would run it, or else on the outline layer.
        if (context.activeImageId() != QLatin1String("cad_top"))
            switchActiveLayerById(context, QStringLiteral("cad_top"), true);
        if (!action->isEnabled())
            switchActiveLayerById(context, QStringLiteral("cad_outline"), true);
        if (!action->isEnabled())
            continue;
        fixture.prompts.clearPrompts();
        action->trigger();
        QTest::qWait(40);
        inspectShownDialogs();
        if (context.projectPath().isEmpty())
            QVERIFY(openProjectFromPath(context, path));
    }
    watcher.stop();
    qInfo().noquote() << "Dialogs looked at:" << m_seenNames.join(QStringLiteral(", "));
    for (const char *expected : {"createProjectDialog", "cadLayerDialog", "aboutProgramDialog", "helpCenterDialog"}) {
        QVERIFY2(m_seenNames.contains(QString::fromLatin1(expected)), expected);
    }
    if (!m_faults.isEmpty())
        qWarning().noquote() << m_faults.join(QLatin1Char('\n'));
    QCOMPARE(m_faults.size(), 0);
    context.window->close();
}

// The photos' preview makes the dialog taller once a photo is chosen; it still fits, buttons included.
void TestAppDialogsOnScreen::newProjectDialogWithPhotosFits() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    NewProjectDialog dialog(context, context.window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(placementFaults(&dialog), QStringList());
    const QString path = fixture.dir.filePath(QStringLiteral("wide.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::blue, QSize(3200, 1300)));
    file.close();
    fixture.prompts.addAnswer(path);
    fixture.prompts.addAnswer(QStringLiteral("TOP WITH COMPONENTS"));
    dialog.choosePhotoForSlot();
    QCOMPARE(dialog.photos().size(), 1);
    QTest::qWait(50);
    QCOMPARE(placementFaults(&dialog), QStringList());
    auto *create = dialog.findChild<QAbstractButton *>(QStringLiteral("createProjectButton"));
    QVERIFY(create && create->isVisible());
}

// A message longer than the screen (a package check with many warnings): its text scrolls above its button.
void TestAppDialogsOnScreen::longMessageFits() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines.append(QStringLiteral("Bottom_Silkscreen.gbr: warning %1 of a long manufacturing check.").arg(i));
    QStringList faults;
    bool scrolls = false;
    QTimer::singleShot(100, context.window.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        faults = placementFaults(box);
        scrolls = box->findChild<QScrollArea *>() != nullptr;
        box->accept();
    });
    QtUserPrompts prompts;
    prompts.information(context.window.get(), QStringLiteral("Gerber check"), lines.join(QLatin1Char('\n')));
    QCOMPARE(faults, QStringList());
    QVERIFY(scrolls);
}

VELMORA_TEST_MAIN_ON_SCREEN(TestAppDialogsOnScreen, 1280, 720)
#include "test_app_dialogsonscreen.moc"
