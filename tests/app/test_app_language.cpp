/*
 * Compares a broad sample of the main window's texts with fixed English and Russian lists, reached
 * in two ways: by starting in a stored language and by clicking the language button. The two
 * verify helpers check the same places in the same order, so a text added to one needs its
 * counterpart in the other. The tests also follow the language into the settings file, the status
 * bar, the help center and the startup overlay. Each test builds its own fixture, and a stored
 * language is set before the window is built.
 */
#include "mainwindowfixture.h"

#include "helpcenter.h"
#include "languagesettings.h"
#include "startupoverlay.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// The window's texts in English and Russian, and the switch between them.
class TestAppLanguage : public QObject {
    Q_OBJECT

private slots:
    void startsInStoredLanguage();
    void switchAndBack();
    void startupOverlayFollowsLanguage();

private:
    static QStringList menuBarTitles(const MainWindowContext &context);
    static void verifyEnglish(const MainWindowContext &context);
    static void verifyRussian(const MainWindowContext &context);
};

// Titles are read in bar order, so comparing the list catches a missing, extra or moved menu as
// well as a wrong translation.
QStringList TestAppLanguage::menuBarTitles(const MainWindowContext &context) {
    QStringList titles;
    for (const QAction *action : context.window->menuBar()->actions()) {
        titles.append(action->text());
    }
    return titles;
}

// Expects a window with no project open and no recent projects. By default a failed QCOMPARE
// returns from this helper only: the test is marked as failed, but its caller goes on with the
// next step.
void TestAppLanguage::verifyEnglish(const MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    QCOMPARE(menuBarTitles(context),
             QStringList({"File", "View", "Settings", "Image Processing", "Synchronization", "CAD Tools", "Libraries",
                          "Draw Tools", "AI", "Electrical circuits", "Help", "About", "Velmora-Prog"}));
    QCOMPARE(a.openLibrary->text(), QStringLiteral("Open Component Library"));
    QCOMPARE(a.recoverySettings->text(), QStringLiteral("Project recovery..."));
    QCOMPARE(a.dimension->toolTip(), QStringLiteral("Positive point-to-point dimension in any direction"));
    QCOMPARE(a.openRecent->title(), QStringLiteral("Open Recent"));
    // With an empty history the first entry is the placeholder; after a project had been opened,
    // this position could hold something else.
    QCOMPARE(a.openRecent->actions().first()->text(), QStringLiteral("(No recent projects)"));
    QCOMPARE(a.removeGlare->text(), QStringLiteral("Remove glare"));
    QCOMPARE(a.alignDrawingsByVia->text(), QStringLiteral("Align drawings by VIA..."));
    QCOMPARE(a.cancelObject->text(), QStringLiteral("Cancel current object"));
    QCOMPARE(a.resistorFootprints->title(), QStringLiteral("Resistor footprints"));
    QCOMPARE(context.toolbars.canvasTools->windowTitle(), QStringLiteral("Canvas Tools"));
    QCOMPARE(context.toolbars.pcbDrawing->windowTitle(), QStringLiteral("PCB Drawing"));
    QCOMPARE(context.componentLibraryDock->windowTitle(), QStringLiteral("Components and Footprints"));
    // The caption names both languages and is the same in either one, so only the tool tip tells
    // which is active.
    QCOMPARE(context.languageButton->text(), QStringLiteral("ENG/RU"));
    QCOMPARE(context.languageButton->toolTip(), QStringLiteral("Language: English. Click to switch to Russian."));
    // The help center reports a language number of its own, 0 for English and 1 for Russian, so
    // this shows that the choice reached it too.
    QCOMPARE(context.helpCenter->language(), 0);
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane"));
}

void TestAppLanguage::verifyRussian(const MainWindowContext &context) {
    const MainWindowActions &a = context.actions;
    QCOMPARE(menuBarTitles(context), QStringList({"Файл", "Вид", "Настройки", "Обработка изображения", "Синхронизация",
                                                  "Инструменты CAD", "Библиотеки", "Рисование", "ИИ",
                                                  "Электрические цепи", "Справка", "О программе", "Velmora-Prog"}));
    QCOMPARE(a.openLibrary->text(), QStringLiteral("Открыть библиотеку компонентов"));
    QCOMPARE(a.recoverySettings->text(), QStringLiteral("Сохранение и восстановление проекта..."));
    QCOMPARE(a.dimension->toolTip(), QStringLiteral("Положительный размер между двумя точками в любом направлении"));
    QCOMPARE(a.openRecent->title(), QStringLiteral("Недавние проекты"));
    QCOMPARE(a.openRecent->actions().first()->text(), QStringLiteral("(Нет недавних проектов)"));
    QCOMPARE(a.removeGlare->text(), QStringLiteral("Убрать блики"));
    QCOMPARE(a.alignDrawingsByVia->text(), QStringLiteral("Совмещение чертежей по VIA..."));
    QCOMPARE(a.cancelObject->text(), QStringLiteral("Отменить текущий объект"));
    QCOMPARE(a.resistorFootprints->title(), QStringLiteral("Посадочные места резисторов"));
    QCOMPARE(context.toolbars.canvasTools->windowTitle(), QStringLiteral("Инструменты канвы"));
    QCOMPARE(context.toolbars.pcbDrawing->windowTitle(), QStringLiteral("Рисование PCB"));
    QCOMPARE(context.componentLibraryDock->windowTitle(), QStringLiteral("Компоненты и посадочные места"));
    QCOMPARE(context.languageButton->text(), QStringLiteral("ENG/RU"));
    QCOMPARE(context.languageButton->toolTip(),
             QStringLiteral("Язык: русский. Нажмите для переключения на английский."));
    QCOMPARE(context.helpCenter->language(), 1);
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane"));
}

void TestAppLanguage::startsInStoredLanguage() {
    MainWindowFixture fixture;
    // Has to come before build(), since the test is about the language the window starts in,
    // without any click.
    fixture.setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    MainWindowContext &context = fixture.build();
    QCOMPARE(context.language->language(), 1);
    verifyRussian(context);
}

void TestAppLanguage::switchAndBack() {
    MainWindowFixture fixture;
    // No language is stored here, so the first check also pins English as the default.
    MainWindowContext &context = fixture.build();
    verifyEnglish(context);

    context.languageButton->click();
    verifyRussian(context);
    QCOMPARE(context.window->statusBar()->currentMessage(), QStringLiteral("Язык интерфейса: русский"));
    // A separate QSettings object reads the value by path, which shows that the click stored the
    // choice and did not just change the texts. The code is the same "ru" that the other tests
    // store to start in Russian.
    QCOMPARE(QSettings(fixture.settingsPath(), QSettings::IniFormat).value(QStringLiteral("ui/language")).toString(),
             QStringLiteral("ru"));
    // The layer rules ran again: nothing became enabled without a project.
    QVERIFY(!context.actions.drawTrace->isEnabled());
    QVERIFY(!context.actions.cancelObject->isEnabled());

    // The button toggles between two states, so the second click leads from Russian back to
    // English. Repeating the full English check shows that no text keeps its Russian form after a
    // round trip.
    context.languageButton->click();
    verifyEnglish(context);
    QCOMPARE(context.window->statusBar()->currentMessage(), QStringLiteral("Interface language: English"));
    QCOMPARE(QSettings(fixture.settingsPath(), QSettings::IniFormat).value(QStringLiteral("ui/language")).toString(),
             QStringLiteral("en"));
}

void TestAppLanguage::startupOverlayFollowsLanguage() {
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QCOMPARE(context.window->size(), QSize(1500, 900));
    // findChild needs both the type and the object name to match and gives null otherwise, hence
    // the check before the overlay is used.
    auto *overlay = context.window->findChild<StartupOverlay *>(QStringLiteral("startupLoadingAnimation"));
    QVERIFY(overlay);
    QVERIFY(overlay->isRussian());
    QCOMPARE(overlay->durationMs(), 4000);
    // The window's rect starts at 0,0 and has the size checked above, 1500 by 900, so the overlay
    // has to cover the whole window, menu bar and status bar included, not just the central area.
    QCOMPARE(overlay->geometry(), context.window->rect());
    context.window->close();
}

QTEST_MAIN(TestAppLanguage)
#include "test_app_language.moc"
