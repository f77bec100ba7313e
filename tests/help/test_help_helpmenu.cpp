/*
 * Drives the help controller through the menu it fills: a test gives a window's Help menu to
 * Help::Center, triggers entries by index and looks at the dialogs the controller reports.
 * Languages travel as plain integers, 0 for English and 1 for Russian. The dialog test depends on
 * its order, because later steps work on dialogs that earlier ones opened or closed. The last two
 * tests leave the controller aside and check the text lookup and the menu translator directly.
 */
#include "aboutdialog.h"
#include "applicationmenutranslator.h"
#include "fullguidedialog.h"
#include "helpcenter.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

class TestHelpHelpMenu : public QObject {
    Q_OBJECT

private slots:
    void menuEntries();
    void languageSwitch();
    void entriesOpenTheirDialogsOnce();
    void nothingOpensWithoutTheWindow();
    void translatorKnowsCatalogueBothWays();
    void translatorTranslatesMenusWhenShown();
};

void TestHelpHelpMenu::menuEntries() {
    QMainWindow window;
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    Help::Center center(help, &window);
    // The controller starts in Russian, so the English texts compared below need this call first.
    center.setLanguage(0);

    const QList<QAction *> entries = help->actions();
    // The separator counts as an action too, which puts the two submenus at indexes 1 and 3.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0]->text(), QStringLiteral("Full user guide…"));
    QVERIFY(entries[1]->menu());
    QCOMPARE(entries[1]->text(), QStringLiteral("Guide stages"));
    QVERIFY(entries[2]->isSeparator());
    QVERIFY(entries[3]->menu());
    QCOMPARE(entries[3]->text(), QStringLiteral("Quick help (English)"));

    const QList<QAction *> stages = entries[1]->menu()->actions();
    QCOMPARE(stages.size(), 9);
    QCOMPARE(stages.first()->text(), QStringLiteral("1. Getting started"));
    QCOMPARE(stages.last()->text(), QStringLiteral("9. Practice and reference"));

    const QList<QAction *> topics = entries[3]->menu()->actions();
    QCOMPARE(topics.size(), 11);
    QCOMPARE(topics.first()->text(), QStringLiteral("Create and save a project"));
    // Besides its title the entry carries a topic key. The help dialog holds such keys under
    // Qt::UserRole, where entriesOpenTheirDialogsOnce reads "crop".
    QCOMPARE(topics.first()->data().toString(), QStringLiteral("project"));
    QCOMPARE(topics.last()->text(), QStringLiteral("Validate and export Gerber"));
}

void TestHelpHelpMenu::languageSwitch() {
    QMainWindow window;
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    Help::Center center(help, &window);
    // Until a language is applied the controller speaks Russian.
    QCOMPARE(center.language(), 1);
    QCOMPARE(help->title(), QStringLiteral("Справка"));
    QCOMPARE(help->actions()[3]->text(), QStringLiteral("Краткая справка"));
    QCOMPARE(help->actions()[1]->menu()->actions()[2]->text(), QStringLiteral("3. Калибровка и совмещение"));

    // The switch relabels the existing menu, and the index path to the third stage still leads to
    // the same entry.
    center.setLanguage(0);
    QCOMPARE(help->title(), QStringLiteral("Help"));
    QCOMPARE(help->actions()[1]->menu()->actions()[2]->text(), QStringLiteral("3. Calibration and alignment"));
}

void TestHelpHelpMenu::entriesOpenTheirDialogsOnce() {
    QMainWindow window;
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    Help::Center center(help, &window);
    center.setLanguage(0);

    help->actions()[0]->trigger();
    // A QPointer becomes null when its dialog is destroyed, so the later checks can tell a dialog
    // that is merely closed from one that is deleted.
    QPointer<Help::FullGuideDialog> guide = center.guideDialog();
    QVERIFY(guide);
    QCOMPARE(guide->parentWidget(), &window);
    QCOMPARE(guide->currentId(), QStringLiteral("route"));
    // A stage entry moves the open guide there instead of opening a second one.
    help->actions()[1]->menu()->actions()[4]->trigger();
    // Index 4 is the fifth stage, and the id counts from one with two digits, hence "stage:05".
    QCOMPARE(center.guideDialog(), guide.data());
    QCOMPARE(guide->currentId(), QStringLiteral("stage:05"));

    help->actions()[3]->menu()->actions()[3]->trigger();
    QPointer<QDialog> topics = center.helpDialog();
    QVERIFY(topics);
    QCOMPARE(topics->objectName(), QStringLiteral("helpCenterDialog"));
    auto *tree = topics->findChild<QTreeWidget *>(QStringLiteral("helpTopicsTree"));
    QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("crop"));

    center.showAbout();
    QPointer<Help::AboutDialog> about = center.aboutDialog();
    QVERIFY(about);
    QCOMPARE(about->language(), 0);
    center.showAbout();
    QCOMPARE(center.aboutDialog(), about.data());

    // A request right after closing, before the closed dialog is deleted, builds a new one.
    about->close();
    center.showAbout();
    QPointer<Help::AboutDialog> again = center.aboutDialog();
    QVERIFY(again && again != about);
    // Deferred deletes wait for an event loop and none runs inside this method, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The late deletion of the first dialog must leave the second one alone.
    QVERIFY(again && !about);
    QVERIFY(again->isVisible());
    // The old pointer is null by now; it is aimed at the live dialog so that the next round
    // watches that one.
    about = again;

    // Closed dialogs are deleted, and the next request builds a new one.
    about->close();
    guide->close();
    topics->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!about && !guide && !topics);
    // The controller must report null as well, not a pointer to a deleted dialog.
    QVERIFY(!center.aboutDialog() && !center.guideDialog() && !center.helpDialog());
    center.showAbout();
    QVERIFY(center.aboutDialog());
    center.aboutDialog()->close();
}

void TestHelpHelpMenu::nothingOpensWithoutTheWindow() {
    // The window is on the heap so that it can be destroyed while the controller still lives.
    auto *window = new QMainWindow;
    QMenu *help = window->menuBar()->addMenu(QStringLiteral("Help"));
    Help::Center center(help, nullptr);
    // Deleting the window also deletes its menu bar and the Help menu, so every call below reaches
    // a controller whose menu is gone.
    delete window;
    center.setLanguage(0);
    center.open(QStringLiteral("crop"));
    center.openGuide(QString());
    center.showAbout();
    QVERIFY(!center.helpDialog() && !center.guideDialog() && !center.aboutDialog());
}

void TestHelpHelpMenu::translatorKnowsCatalogueBothWays() {
    QCOMPARE(Localization::translateText(QStringLiteral("Exit"), 1), QStringLiteral("Выход"));
    QCOMPARE(Localization::translateText(QStringLiteral("Выход"), 0), QStringLiteral("Exit"));
    QCOMPARE(Localization::translateText(QStringLiteral("Exit"), 0), QStringLiteral("Exit"));
    // A text the tables do not hold comes back unchanged, not empty.
    QCOMPARE(Localization::translateText(QStringLiteral("Something else"), 1), QStringLiteral("Something else"));
    QCOMPARE(Localization::translateText(QString(), 1), QString());
}

void TestHelpHelpMenu::translatorTranslatesMenusWhenShown() {
    Localization::ApplicationMenuTranslator translator(qApp);
    // Constructing the translator is enough to make it the installed one.
    QCOMPARE(Localization::installedTranslator(), &translator);
    translator.setLanguage(1);
    QMenu menu;
    QAction *undo = menu.addAction(QStringLiteral("Undo CAD edit"));
    // Translated as it is added to the menu.
    QCOMPARE(undo->text(), QStringLiteral("Отменить изменение CAD"));
    translator.setLanguage(0);
    // Unlike exec(), popup() returns at once, so the text can be checked while the menu is open.
    menu.popup(QPoint(0, 0));
    QCOMPARE(undo->text(), QStringLiteral("Undo CAD edit"));
    menu.hide();
}

QTEST_MAIN(TestHelpHelpMenu)
#include "test_help_helpmenu.moc"
