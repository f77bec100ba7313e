#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "cadcanvas.h"
#include "languagesettings.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidgetAction>
#include <QPointer>
#include <QtTest>

// Every menu, submenu, context menu, toolbar text and tool tip of the real main window follows the interface
// language: in English none holds a Cyrillic letter (the user's own names aside), and a switch back gives every
// text its Russian original again.
class TestAppLanguageRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void englishLeavesNoRussianAndBackRestoresIt();

private:
    // Where a text sits ("menu title", "action tool tip", ...) and the text, by object and field.
    struct Site {
        QString where;
        QString text;
        bool usersOwn = false;
        // A menu rebuilt in between (the recent projects) frees its actions, and a new object may take a freed
        // address: texts are compared only for objects that lived through both collections.
        QPointer<const QObject> object;
    };
    using Texts = QMap<QString, Site>;

    static void add(Texts &texts, const QObject *object, const char *field, const QString &text, bool usersOwn = false);
    static void collectAction(Texts &texts, const QAction *action, bool usersOwn = false);
    static void collectControls(Texts &texts, const QWidget *container);
    static void collectMenu(Texts &texts, const QMenu *menu, const QMenu *recentMenu);
    static Texts collectWindow(const MainWindowContext &context);
    static Texts collectContextMenus(MainWindowContext &context);
    static void touchEveryAction(const MainWindowContext &context);
    static QStringList russianTexts(const Texts &texts);
};

void TestAppLanguageRoundTrip::add(Texts &texts, const QObject *object, const char *field, const QString &text,
                                   bool usersOwn) {
    const QString key = QString::number(quintptr(object), 16) + QLatin1Char('/') + QLatin1String(field);
    texts.insert(key, Site{QLatin1String(field), text, usersOwn, QPointer<const QObject>(object)});
}

void TestAppLanguageRoundTrip::collectAction(Texts &texts, const QAction *action, bool usersOwn) {
    if (!action || action->isSeparator()) {
        return;
    }
    add(texts, action, "action text", action->text(), usersOwn);
    add(texts, action, "action tool tip", action->toolTip(), usersOwn);
    add(texts, action, "action icon text", action->iconText(), usersOwn);
}

// Labels, combo boxes, tool buttons and tool tips inside a toolbar or a menu's widget action.
void TestAppLanguageRoundTrip::collectControls(Texts &texts, const QWidget *container) {
    for (const QWidget *widget : container->findChildren<QWidget *>()) {
        if (qobject_cast<const QMenu *>(widget)) {
            continue;
        }
        add(texts, widget, "control tool tip", widget->toolTip());
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            add(texts, label, "label text", label->text());
        } else if (auto *button = qobject_cast<const QToolButton *>(widget)) {
            add(texts, button, "tool button text", button->text());
        } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) {
                items.append(combo->itemText(i));
            }
            add(texts, combo, "combo items", items.join(QLatin1Char('|')));
        }
    }
}

void TestAppLanguageRoundTrip::collectMenu(Texts &texts, const QMenu *menu, const QMenu *recentMenu) {
    add(texts, menu, "menu title", menu->title());
    add(texts, menu, "menu tool tip", menu->toolTip());
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        const QAction *action = actions[i];
        // The numbered entries of Open Recent name the user's projects; the last one clears the list.
        const bool recentProject = menu == recentMenu && i + 1 < actions.size() && !action->isSeparator();
        collectAction(texts, action, recentProject);
        if (action->menu()) {
            collectMenu(texts, action->menu(), recentMenu);
        }
        if (auto *widgetAction = qobject_cast<const QWidgetAction *>(action)) {
            if (const QWidget *widget = widgetAction->defaultWidget()) {
                collectControls(texts, widget);
            }
        }
    }
}

TestAppLanguageRoundTrip::Texts TestAppLanguageRoundTrip::collectWindow(const MainWindowContext &context) {
    Texts texts;
    const QMenu *recent = context.actions.openRecent;
    for (const QAction *action : context.window->menuBar()->actions()) {
        collectAction(texts, action);
        if (action->menu()) {
            collectMenu(texts, action->menu(), recent);
        }
    }
    // Menus of tool buttons and every other menu the window owns.
    for (const QMenu *menu : context.window->findChildren<QMenu *>()) {
        collectMenu(texts, menu, recent);
    }
    for (const QToolBar *toolbar : context.window->findChildren<QToolBar *>()) {
        add(texts, toolbar, "toolbar title", toolbar->windowTitle());
        collectAction(texts, toolbar->toggleViewAction());
        for (const QAction *action : toolbar->actions()) {
            collectAction(texts, action);
        }
        collectControls(texts, toolbar);
    }
    for (const QToolButton *button : context.window->findChildren<QToolButton *>()) {
        add(texts, button, "tool button text", button->text());
        add(texts, button, "tool button tool tip", button->toolTip());
    }
    return texts;
}

// The context menus of the project tree items and of the canvas, as far as they open: each is read while it is
// shown and closed again.
TestAppLanguageRoundTrip::Texts TestAppLanguageRoundTrip::collectContextMenus(MainWindowContext &context) {
    Texts texts;
    // Each popup's texts under its own number: a menu built later may reuse a closed one's addresses.
    int popups = 0;
    auto readPopup = [&texts, &context, &popups] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            Texts one;
            collectMenu(one, menu, context.actions.openRecent);
            for (auto it = one.cbegin(); it != one.cend(); ++it) {
                texts.insert(QString::number(popups) + QLatin1Char('#') + it.key(), it.value());
            }
            ++popups;
            menu->close();
        }
    };
    auto request = [&readPopup](const std::function<void()> &open) {
        QTimer::singleShot(0, readPopup);
        open();
        readPopup();
        QCoreApplication::processEvents();
    };
    QTreeWidget *tree = context.projectTree;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QPoint at = tree->visualItemRect(*it).center();
        request([tree, at] { emit tree->customContextMenuRequested(at); });
    }
    if (context.canvas) {
        CADCanvas *canvas = context.canvas;
        request([canvas] {
            const QPoint at = canvas->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
            QCoreApplication::sendEvent(canvas, &event);
        });
    }
    return texts;
}

// Enabling changes make tool buttons copy their action's texts again.
void TestAppLanguageRoundTrip::touchEveryAction(const MainWindowContext &context) {
    for (QAction *action : context.window->findChildren<QAction *>()) {
        const bool enabled = action->isEnabled();
        action->setEnabled(!enabled);
        action->setEnabled(enabled);
    }
}

QStringList TestAppLanguageRoundTrip::russianTexts(const Texts &texts) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList found;
    for (const Site &site : texts) {
        if (!site.usersOwn && site.text.contains(cyrillic)) {
            found.append(site.where + QStringLiteral(": ") + site.text);
        }
    }
    found.removeDuplicates();
    return found;
}

void TestAppLanguageRoundTrip::englishLeavesNoRussianAndBackRestoresIt() {
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), QStringLiteral("ru"));
    MainWindowContext &context = fixture.build();
    showMainWindow(context);

    // A project whose file and name the user wrote in Russian.
    const QString path = fixture.dir.filePath(QStringLiteral("платы/альфа.vlm"));
    QVERIFY(ProjectFileFixtures::write(path, ProjectFileFixtures::board(QStringLiteral("Плата Альфа"))));
    fixture.prompts.addAnswer(path);
    context.actions.openProject->trigger();
    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());

    const Texts russian = collectWindow(context);
    const Texts russianContext = collectContextMenus(context);

    context.languageButton->click();
    QCOMPARE(context.language->language(), 0);
    touchEveryAction(context);
    const Texts english = collectWindow(context);
    QStringList left = russianTexts(english) + russianTexts(collectContextMenus(context));
    left.removeDuplicates();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    // The user's own names stay as they were written.
    QVERIFY(context.window->windowTitle().endsWith(QStringLiteral("Плата Альфа")));

    context.languageButton->click();
    QCOMPARE(context.language->language(), 1);
    touchEveryAction(context);
    const Texts back = collectWindow(context);
    QStringList changed;
    for (auto it = russian.cbegin(); it != russian.cend(); ++it) {
        const auto again = back.constFind(it.key());
        if (again != back.cend() && it->object && again->object == it->object && again->text != it->text) {
            changed.append(it->where + QStringLiteral(": ") + it->text + QStringLiteral(" -> ") + again->text);
        }
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    // Context menus are built anew each time: the same texts come back.
    auto sortedTexts = [](const Texts &texts) {
        QStringList all;
        for (const Site &site : texts) {
            all.append(site.where + QLatin1Char(':') + site.text);
        }
        all.sort();
        return all;
    };
    QCOMPARE(sortedTexts(collectContextMenus(context)), sortedTexts(russianContext));
    context.window->close();
}

QTEST_MAIN(TestAppLanguageRoundTrip)
#include "test_app_languageroundtrip.moc"
