/*
 * Checks that the Help menu and the About action open their dialogs and that open dialogs change
 * language in place. The first test builds the window itself, so that it can hand in an opener
 * that records what the dialog sends to the desktop. The second uses the fixture's ready-made
 * window, opens all three dialogs in English, and then clicks the language button once.
 */
#include "mainwindowfixture.h"

#include "aboutdialog.h"
#include "desktopopener.h"
#include "fullguidedialog.h"
#include "helpcenter.h"
#include "languagesettings.h"

#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QImage>
#include <QtTest>

namespace {

// Stands in for the desktop: calls are stored in order for later comparison, and no browser, mail
// program or real clipboard is touched. Returning true from openUrl tells the caller that the
// opening succeeded.
class RecordingOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl &url) override {
        urls.append(url);
        return true;
    }
    void setClipboardText(const QString &text) override { clipboard.append(text); }
    void setClipboardImage(const QImage &) override {}

    QList<QUrl> urls;
    QStringList clipboard;
};

} // namespace

// The main window's Help menu and About action open the help dialogs, in the interface language.
class TestAppHelpMenu : public QObject {
    Q_OBJECT

private slots:
    void aboutOpensTheDialogWithTheWindowsOpener();
    void openDialogsFollowTheLanguageSwitch();
};

void TestAppHelpMenu::aboutOpensTheDialogWithTheWindowsOpener() {
    MainWindowFixture fixture;
    // Declared before the context because the options carry its address; locals are destroyed in
    // reverse order, so the window goes first.
    RecordingOpener opener;
    MainWindowOptions options;
    options.settingsPath = fixture.settingsPath();
    options.prompts = &fixture.prompts;
    options.opener = &opener;
    options.recoverySettingsPath = fixture.recoverySettingsPath();
    options.recoveryFolder = fixture.recoveryFolder();
    std::unique_ptr<MainWindowContext> context = buildMainWindow(*qApp, options);
    // These three values come back below: one per line after the program name in the copied text,
    // and the address again behind "mailto:".
    context->helpCenter->setMakerContact(
        Help::MakerContact{QStringLiteral("Maker"), QStringLiteral("maker@example.org"), QStringLiteral("123")});

    context->actions.about->trigger();
    Help::AboutDialog *about = context->helpCenter->aboutDialog();
    QVERIFY(about);
    QCOMPARE(about->parentWidget(), context->window.get());
    QCOMPARE(about->windowTitle(), QStringLiteral("About — Velmora CAD IDE"));
    QVERIFY(fixture.prompts.prompts().isEmpty());

    about->findChild<QPushButton *>(QStringLiteral("aboutCopyContacts"))->click();
    QCOMPARE(opener.clipboard, QStringList({"Velmora CAD IDE\nMaker\nmaker@example.org\n123"}));
    about->findChild<QPushButton *>(QStringLiteral("aboutWriteEmail"))->click();
    QCOMPARE(opener.urls, QList<QUrl>({QUrl(QStringLiteral("mailto:maker@example.org"))}));
    about->close();
}

void TestAppHelpMenu::openDialogsFollowTheLanguageSwitch() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QMenu *help = context.menus.help;
    help->actions()[0]->trigger();
    // Entries are picked by position, here the seventh of the fourth entry's submenu, so
    // reordering the Help menu changes what this test opens.
    help->actions()[3]->menu()->actions()[6]->trigger();
    context.actions.about->trigger();
    Help::FullGuideDialog *guide = context.helpCenter->guideDialog();
    QDialog *topics = context.helpCenter->helpDialog();
    QVERIFY(guide && topics && context.helpCenter->aboutDialog());
    QCOMPARE(guide->windowTitle(), QStringLiteral("Velmora CAD — Full user guide"));

    context.languageButton->click();
    QCOMPARE(context.language->language(), 1);
    QCOMPARE(guide->windowTitle(), QStringLiteral("Velmora CAD — Полное руководство"));
    // The page and the topic are compared by id, which stays the same in both languages, unlike
    // the titles.
    QCOMPARE(guide->currentId(), QStringLiteral("route"));
    QCOMPARE(topics->windowTitle(), QStringLiteral("Velmora CAD — Справка"));
    auto *tree = topics->findChild<QTreeWidget *>(QStringLiteral("helpTopicsTree"));
    QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("sync-via"));
    QCOMPARE(context.helpCenter->aboutDialog()->windowTitle(), QStringLiteral("О программе — Velmora CAD IDE"));
    QCOMPARE(help->title(), QStringLiteral("Справка"));
    QCOMPARE(context.actions.about->text(), QStringLiteral("О программе"));
}

QTEST_MAIN(TestAppHelpMenu)
#include "test_app_helpmenu.moc"
