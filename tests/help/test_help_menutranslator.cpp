/*
 * Checks the text lookup behind the interface translation and the passes that apply it to widgets.
 * Single texts go through translateText first, then whole phrase tables are sent to Russian and
 * back to find entries that block one another. The remaining tests build small menus, windows and
 * dialogs, switch the language and read the texts back. Those passes differ in reach: the
 * application pass leaves labels and push buttons alone, while the widget tree pass translates
 * them. Language 1 is Russian and 0 is English.
 */
#include "applicationmenutranslator.h"
#include "phrasepairs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>

class TestHelpMenuTranslator : public QObject {
    Q_OBJECT

private slots:
    void translateText_data();
    void translateText();
    void ownTableGoesBothWays();
    void subsystemTablesGoBothWays();
    void shownMenuTranslatesSubmenusAndToolTip();
    void shownMenuTranslatesWidgetActionControls();
    void actionWithoutOwnToolTipKeepsFollowingText();
    void applicationPassTouchesMenusToolbarsAndToolButtonsOnly();
    void widgetTreeTranslatesTitlesTabsGroupsAndItems();
    void shownDialogFollowsLanguage();
    void toolTipSetAtRunTimeIsShownInLanguage();
};

// The rows fall into three groups: plain lookups and placeholders, the order in which tables are
// searched, and rules for texts with a variable part. Where no rule fits, the expected text equals
// the input.
void TestHelpMenuTranslator::translateText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << 1 << QString();
    QTest::newRow("case matters") << QStringLiteral("file") << 1 << QStringLiteral("file");
    QTest::newRow("already russian") << QStringLiteral("Файл") << 1 << QStringLiteral("Файл");
    // Only 1 selects Russian. Code 2 is not rejected but handled as English, so "Файл" becomes
    // "File".
    QTest::newRow("any other code is english") << QStringLiteral("Файл") << 2 << QStringLiteral("File");
    QTest::newRow("russian back to english") << QStringLiteral("Отмена") << 0 << QStringLiteral("Cancel");
    // The lookup does not trim, so one leading space makes " File" an unknown text.
    QTest::newRow("no surrounding space tolerated") << QStringLiteral(" File") << 1 << QStringLiteral(" File");
    QTest::newRow("subsystem table") << QStringLiteral("Close the current project?") << 1
                                     << QStringLiteral("Закрыть текущий проект?");
    // The path itself contains "%1". It has to arrive untouched, so the carried text must not be
    // treated as a pattern again.
    QTest::newRow("placeholder carries a path over") << QStringLiteral("Project saved:\nC:/boards/ecu %1.vlm") << 1
                                                     << QStringLiteral("Проект сохранён:\nC:/boards/ecu %1.vlm");
    // The variable part may span several lines; both lines after the blank one are carried over.
    QTest::newRow("placeholder across lines, back to english")
        << QStringLiteral("Не удалось открыть проект.\n\nline one\nline two") << 0
        << QStringLiteral("Failed to open project.\n\nline one\nline two");
    // The carried text is looked up in turn, so "Cancel" inside the message becomes "Отмена".
    QTest::newRow("a known text in a placeholder follows") << QStringLiteral("Failed to save project.\n\nCancel") << 1
                                                           << QStringLiteral("Не удалось сохранить проект.\n\nОтмена");
    // An empty variable part is no match, and the whole message stays as it was.
    QTest::newRow("placeholder needs its text")
        << QStringLiteral("Project saved:\n") << 1 << QStringLiteral("Project saved:\n");

    // The translator's own table, after the catalogue.
    QTest::newRow("catalogue before own table")
        << QStringLiteral("Edit Copper Area corners") << 1 << QStringLiteral("Править углы области меди");
    // Two Russian texts lead to this English one. The row above shows that the way to Russian
    // gives "Править…", yet "Изменить…" must still be understood on the way back.
    QTest::newRow("own table russian member")
        << QStringLiteral("Изменить углы области меди") << 0 << QStringLiteral("Edit Copper Area corners");
    // Here two English texts share one Russian text. Going back gives the catalogue's "Align…", so
    // "Synchronize…" in the next row does not survive a round trip.
    QTest::newRow("catalogue wins for a shared russian text")
        << QStringLiteral("Совмещение чертежей по VIA...") << 0 << QStringLiteral("Align drawings by VIA...");
    QTest::newRow("own table to russian")
        << QStringLiteral("Synchronize CAD drawings by VIA...") << 1 << QStringLiteral("Совмещение чертежей по VIA...");
    QTest::newRow("tree group") << QStringLiteral("(no crop layers)") << 1 << QStringLiteral("(нет слоёв Crop)");
    QTest::newRow("menu entry") << QStringLiteral("Rebuild Board Outline from photo...") << 1
                                << QStringLiteral("Board Outline — пересоздать по фото…");
    QTest::newRow("menu entry back") << QStringLiteral("Сохранение и восстановление проекта...") << 0
                                     << QStringLiteral("Project recovery...");
    QTest::newRow("object kind") << QStringLiteral("Pad") << 1 << QStringLiteral("Площадка");
    QTest::newRow("layer name back") << QStringLiteral("Верхняя шелкография") << 0 << QStringLiteral("Top Silkscreen");
    // The line break is part of the key, so the text matches only as a whole with the break in the
    // same place.
    QTest::newRow("line break inside")
        << QStringLiteral("Resize along image axes around the selected anchor. By default the bottom and left stay "
                          "fixed: height grows upward, width rightward.\nRadii stay unchanged. Cutouts, photos and CAD "
                          "are not scaled.")
        << 1
        << QStringLiteral("По осям изображения, по опорным точкам. По умолчанию низ и левая сторона неподвижны: высота "
                          "растёт вверх, ширина вправо.\nРадиусы сохраняются. Вырезы, фото и CAD не масштабируются.");

    // Texts composed at run time.
    QTest::newRow("vertex count") << QStringLiteral("Vertex 3 of 12") << 1 << QStringLiteral("Вершина 3 из 12");
    QTest::newRow("vertex count back") << QStringLiteral("Вершина 3 из 12") << 0 << QStringLiteral("Vertex 3 of 12");
    QTest::newRow("vertex alone") << QStringLiteral("Vertex 3") << 1 << QStringLiteral("Вершина 3");
    // The front is already English and only the unit is wrong: "мм" is replaced by "mm".
    QTest::newRow("actual size unit replaced")
        << QStringLiteral("Actual size: 12.5 × 8 мм") << 0 << QStringLiteral("Actual size: 12.5 × 8 mm");
    // The input has no unit at all, and the Russian form gains "мм".
    QTest::newRow("actual size unit added")
        << QStringLiteral("Actual size: 12.5 × 8") << 1 << QStringLiteral("Фактический габарит: 12.5 × 8 мм");
    QTest::newRow("inner copper") << QStringLiteral("Inner Copper 2") << 1 << QStringLiteral("Внутренняя медь 2");
    // A prefix rule needs something after the prefix; with nothing there the text stays English.
    QTest::newRow("prefix alone stays") << QStringLiteral("Inner Copper ") << 1 << QStringLiteral("Inner Copper ");
    QTest::newRow("corner number back") << QStringLiteral("Точка / угол № 4") << 0
                                        << QStringLiteral("Point / corner # 4");
    // If the prefix rule ran first, "not set" would be kept like the name of a rule set, as "JLC
    // 2L" is in the next row.
    QTest::newRow("exact pair before the prefix rule")
        << QStringLiteral("Manufacturer rules: not set") << 1 << QStringLiteral("Правила изготовителя: не заданы");
    QTest::newRow("rule set name kept") << QStringLiteral("Manufacturer rules: JLC 2L") << 1
                                        << QStringLiteral("Правила изготовителя: JLC 2L");
    QTest::newRow("dimension") << QStringLiteral("Dimension 4.20 mm") << 1 << QStringLiteral("Размер 4.20 мм");
    QTest::newRow("dimension back") << QStringLiteral("Размер 4.20 мм") << 0 << QStringLiteral("Dimension 4.20 mm");
    // This rule checks both ends of the text. Without the closing "mm" nothing is translated, not
    // even the first word.
    QTest::newRow("dimension needs its unit")
        << QStringLiteral("Dimension 4.20") << 1 << QStringLiteral("Dimension 4.20");
    QTest::newRow("selection count") << QStringLiteral("Selected objects: 3") << 1
                                     << QStringLiteral("Выбрано объектов: 3");
    QTest::newRow("placement title") << QStringLiteral("R12 — component placement") << 1
                                     << QStringLiteral("R12 — размещение компонента");
    QTest::newRow("placement title back")
        << QStringLiteral("C5 — размещение посадочного места") << 0 << QStringLiteral("C5 — footprint placement");
    // The word order changes, and the front is translated by itself: "Trace" becomes "Дорожка" and
    // moves before the dash.
    QTest::newRow("properties title front translated")
        << QStringLiteral("Trace properties on right") << 1 << QStringLiteral("Дорожка — свойства справа");
    QTest::newRow("verb with a known object")
        << QStringLiteral("Move component") << 1 << QStringLiteral("Переместить компонент");
    // The object is looked up in its dictionary form, "Площадка", so the Russian phrase is matched
    // without case endings.
    QTest::newRow("verb back") << QStringLiteral("Удалить Площадка") << 0 << QStringLiteral("Delete Pad");
    QTest::newRow("verb alone stays") << QStringLiteral("Move ") << 1 << QStringLiteral("Move ");
}

void TestHelpMenuTranslator::translateText() {
    QFETCH(QString, text);
    QFETCH(int, language);
    QFETCH(QString, expected);
    QCOMPARE(Localization::translateText(text, language), expected);
}

// A pair of a subsystem's table that an earlier table shadows (one of its texts belongs to another pair) would
// show one text in one language and another after two switches. Letter case aside, every pair is reached both ways.
void TestHelpMenuTranslator::subsystemTablesGoBothWays() {
    // Matches the markers %1 to %9.
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    QStringList shadowed;
    for (const auto table : Localization::subsystemPhraseTables()) {
        for (const Localization::PhrasePair &pair : table()) {
            // Placeholders stand for a text no table holds.
            const QString english = QString::fromUtf8(pair.english).replace(placeholder, QStringLiteral("7/x.vlm"));
            const QString russian = QString::fromUtf8(pair.russian).replace(placeholder, QStringLiteral("7/x.vlm"));
            // Both directions are tested because a pair can be blocked in just one of them. An
            // earlier table may already claim the English text, the Russian text, or both.
            if (Localization::translateText(english, 1).compare(russian, Qt::CaseInsensitive) != 0 ||
                Localization::translateText(russian, 0).compare(english, Qt::CaseInsensitive) != 0) {
                shadowed.append(english + QStringLiteral(" | ") + russian);
            }
        }
    }
    // The pairs are collected first so that one failing run lists all the blocked ones, one per
    // line.
    QVERIFY2(shadowed.isEmpty(), qPrintable(shadowed.join(QLatin1Char('\n'))));
}

void TestHelpMenuTranslator::ownTableGoesBothWays() {
    // Every English text of the table comes back from Russian as itself: a Russian member that an earlier text
    // already claims would turn the entry into another text after two switches. The two exceptions share their
    // fixed Russian text with a catalogue entry, which comes first.
    const QStringList sharedWithCatalogue = {QStringLiteral("Synchronize CAD drawings by VIA..."),
                                             QStringLiteral("Apply")};
    const auto pairs = Localization::phrasePairs();
    // The exact size is fixed here, so adding or removing an entry means changing this number too.
    QCOMPARE(pairs.size(), std::size_t(241));
    for (const Localization::PhrasePair &pair : pairs) {
        const QString english = QString::fromUtf8(pair.english);
        const QString russian = Localization::translateText(english, 1);
        // An unchanged text normally means the entry was not found. It is accepted only when the
        // entry's Russian text equals its English one.
        QVERIFY2(russian != english || english == QString::fromUtf8(pair.russian), pair.english);
        // For the shared texts only the way back is skipped; their way to Russian has been checked
        // above.
        if (!sharedWithCatalogue.contains(english)) {
            QCOMPARE(Localization::translateText(russian, 0), english);
        }
    }
}

// Only the outer menu is shown. Its submenus stay closed, so their Russian texts must come from
// the same pass going down two levels.
void TestHelpMenuTranslator::shownMenuTranslatesSubmenusAndToolTip() {
    Localization::ApplicationMenuTranslator translator(qApp);
    QMenu menu(QStringLiteral("File"));
    menu.setToolTip(QStringLiteral("Exit"));
    QMenu *recent = menu.addMenu(QStringLiteral("Open Recent"));
    QMenu *nested = recent->addMenu(QStringLiteral("Draw Tools"));
    QAction *deep = nested->addAction(QStringLiteral("Undo CAD edit"));
    QAction *clear = recent->addAction(QStringLiteral("Clear Recent Projects"));

    // The entries were added in English; the switch happens before the menu is shown.
    translator.setLanguage(1);
    // Showing the menu is the step that translates the entries that were there before the switch.
    menu.popup(QPoint(0, 0));
    QCOMPARE(menu.title(), QStringLiteral("Файл"));
    QCOMPARE(menu.toolTip(), QStringLiteral("Выход"));
    QCOMPARE(recent->title(), QStringLiteral("Недавние проекты"));
    QCOMPARE(clear->text(), QStringLiteral("Очистить список"));
    QCOMPARE(nested->title(), QStringLiteral("Рисование"));
    QCOMPARE(deep->text(), QStringLiteral("Отменить изменение CAD"));
    menu.hide();
}

// Controls placed inside a menu through a QWidgetAction are not menu entries themselves, so the
// pass has to go into the panel to reach them.
void TestHelpMenuTranslator::shownMenuTranslatesWidgetActionControls() {
    Localization::ApplicationMenuTranslator translator(qApp);
    QMenu menu;
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    auto *label = new QLabel(QStringLiteral("Mirror"));
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Image Only"), QStringLiteral("CAD Only")});
    combo->setToolTip(QStringLiteral("Select"));
    auto *spin = new QDoubleSpinBox;
    spin->setToolTip(QStringLiteral("Measure"));
    auto *button = new QToolButton;
    QAction undo(QStringLiteral("Undo CAD edit"));
    // A button with a default action takes its text and tool tip from that action, so the test
    // looks at the action's text afterwards.
    button->setDefaultAction(&undo);
    // This button has no action behind it, so its own tool tip must be translated.
    auto *plainButton = new QToolButton;
    plainButton->setToolTip(QStringLiteral("Redo CAD edit"));
    // The casts give the braced list one element type; without them the loop does not compile.
    for (QWidget *control : {static_cast<QWidget *>(label), static_cast<QWidget *>(combo), static_cast<QWidget *>(spin),
                             static_cast<QWidget *>(button), static_cast<QWidget *>(plainButton)}) {
        layout->addWidget(control);
    }
    auto *widgetAction = new QWidgetAction(&menu);
    // The action takes ownership of the panel, and the menu owns the action, so the controls go
    // away with the menu.
    widgetAction->setDefaultWidget(panel);
    menu.addAction(widgetAction);

    translator.setLanguage(1);
    menu.popup(QPoint(0, 0));
    QCOMPARE(label->text(), QStringLiteral("Зеркало"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Только изображение"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Только CAD"));
    QCOMPARE(combo->toolTip(), QStringLiteral("Выбор"));
    QCOMPARE(spin->toolTip(), QStringLiteral("Измерить"));
    QCOMPARE(undo.text(), QStringLiteral("Отменить изменение CAD"));
    QCOMPARE(plainButton->toolTip(), QStringLiteral("Повторить изменение CAD"));
    menu.hide();
}

void TestHelpMenuTranslator::actionWithoutOwnToolTipKeepsFollowingText() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(1);
    QMenu menu;
    QAction *action = menu.addAction(QStringLiteral("Undo CAD edit"));
    QCOMPARE(action->text(), QStringLiteral("Отменить изменение CAD"));
    // QAction::toolTip() falls back to the text when no tool tip was set. A pass that read this
    // value and wrote it back would fix it, and the tool tip would then stay at the old text.
    Localization::translateMenu(&translator, &menu);
    // The tool tip was never set, so it still reports whatever the text becomes.
    action->setText(QStringLiteral("Something else"));
    QCOMPARE(action->toolTip(), QStringLiteral("Something else"));
}

void TestHelpMenuTranslator::applicationPassTouchesMenusToolbarsAndToolButtonsOnly() {
    Localization::ApplicationMenuTranslator translator(qApp);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *toolbar = new QToolBar(QStringLiteral("Canvas Tools"));
    auto *toolButton = new QToolButton;
    toolButton->setText(QStringLiteral("Measure"));
    toolButton->setToolTip(QStringLiteral("Select"));
    // Labels and push buttons often show names from the project; their owners translate them.
    auto *label = new QLabel(QStringLiteral("Images"));
    auto *pushButton = new QPushButton(QStringLiteral("Accept"));
    layout->addWidget(toolbar);
    layout->addWidget(toolButton);
    layout->addWidget(label);
    layout->addWidget(pushButton);
    // Neither the menu nor the window is ever shown, so the pass must find widgets that are hidden
    // as well.
    auto *menu = new QMenu(QStringLiteral("View"), &window);
    QAction *entry = menu->addAction(QStringLiteral("Dimension"));

    // This form takes the translator and also changes its language, as the next check shows.
    Localization::translateApplication(&translator, 1);
    QCOMPARE(translator.language(), 1);
    QCOMPARE(menu->title(), QStringLiteral("Вид"));
    QCOMPARE(entry->text(), QStringLiteral("Размер"));
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Инструменты канвы"));
    // Qt keeps this action's text equal to the toolbar's window title, so translating the title
    // covers the entry in a toolbar list too.
    QCOMPARE(toolbar->toggleViewAction()->text(), QStringLiteral("Инструменты канвы"));
    QCOMPARE(toolButton->text(), QStringLiteral("Измерить"));
    QCOMPARE(toolButton->toolTip(), QStringLiteral("Выбор"));
    // "Images" and "Accept" must stay English although the pass has just run over the window that
    // holds them.
    QCOMPARE(label->text(), QStringLiteral("Images"));
    QCOMPARE(pushButton->text(), QStringLiteral("Accept"));

    // The one-argument form works through the installed translator.
    QCOMPARE(Localization::installedTranslator(), &translator);
    Localization::translateApplication(0);
    QCOMPARE(translator.language(), 0);
    QCOMPARE(menu->title(), QStringLiteral("View"));
}

// No translator object is created here. The language is an argument, so the function works on a
// dialog by itself.
void TestHelpMenuTranslator::widgetTreeTranslatesTitlesTabsGroupsAndItems() {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Details"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QStringLiteral("Images"));
    auto *tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("Components"));
    tabs->addTab(new QWidget, QStringLiteral("Footprints"));
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Mixed"), QStringLiteral("All categories")});
    combo->setToolTip(QStringLiteral("Select"));
    auto *label = new QLabel(QStringLiteral("Version"));
    // Setting any text on a QLabel removes its pixmap. This label checks that the pass leaves a
    // picture label alone.
    auto *picture = new QLabel;
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    picture->setPixmap(pixmap);
    auto *button = new QPushButton(QStringLiteral("Cancel"));
    for (QWidget *widget :
         {static_cast<QWidget *>(group), static_cast<QWidget *>(tabs), static_cast<QWidget *>(combo),
          static_cast<QWidget *>(label), static_cast<QWidget *>(picture), static_cast<QWidget *>(button)}) {
        layout->addWidget(widget);
    }

    Localization::translateWidgetTree(&dialog, 1);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры"));
    QCOMPARE(group->title(), QStringLiteral("Изображения"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Компоненты"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Посадочные места"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Смешанный"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Все категории"));
    QCOMPARE(combo->toolTip(), QStringLiteral("Выбор"));
    QCOMPARE(label->text(), QStringLiteral("Версия"));
    QCOMPARE(button->text(), QStringLiteral("Отмена"));
    QVERIFY(!picture->pixmap().isNull());

    // The second pass starts from the Russian texts now in the widgets, so this checks the way
    // back and not a stored original.
    Localization::translateWidgetTree(&dialog, 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Details"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Footprints"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Mixed"));

    // A null root is accepted and does nothing.
    Localization::translateWidgetTree(nullptr, 1);
}

// The language is set before the dialog exists and no pass is called by hand, so the Russian texts
// must come from showing the dialog.
void TestHelpMenuTranslator::shownDialogFollowsLanguage() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(1);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Details"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *button = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(button);
    // A list of names the user gave keeps them, even when one equals a known text.
    auto *names = new QComboBox;
    names->addItems({QStringLiteral("Images"), QStringLiteral("Top Copper")});
    // The mark has to be set before show(), since showing the dialog is what translates its
    // contents. Without it "Images" would become "Изображения".
    Localization::keepUserTexts(names);
    layout->addWidget(names);
    dialog.show();
    QCOMPARE(names->itemText(0), QStringLiteral("Images"));
    QCOMPARE(names->itemText(1), QStringLiteral("Top Copper"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры"));
    QCOMPARE(button->text(), QStringLiteral("Отмена"));
    QCOMPARE(Localization::currentLanguage(), 1);
    // pick() takes both texts from the caller and chooses by the current language, so no table
    // entry is needed.
    QCOMPARE(Localization::pick("Yes", "Да"), QStringLiteral("Да"));
}

void TestHelpMenuTranslator::toolTipSetAtRunTimeIsShownInLanguage() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(0);
    QToolButton button;
    // Set after the last language pass, in the other language.
    button.setToolTip(QStringLiteral("Выбор"));
    // The event is sent directly because nothing hovers over the button in a test. sendEvent()
    // returns after delivery, so the translated tool tip can be read at once.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&button, &event);
    QCOMPARE(button.toolTip(), QStringLiteral("Select"));
}

// Widgets need a full QApplication, which this macro creates; it is also the qApp passed to the
// translators above.
QTEST_MAIN(TestHelpMenuTranslator)
#include "test_help_menutranslator.moc"
