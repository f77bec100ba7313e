/*
 * Collects the strings that widgets display into a flat list of ShownText records and reports the
 * ones holding text of the wrong interface language. Both collect and collectApplication pass
 * widgets to addWidgetTexts, which hands each string to addText, where blank strings are dropped
 * and rich text is flattened. foreignTexts then judges that list for one language. The list is a
 * snapshot: after a language switch the texts must be collected again before they are checked.
 */
#pragma once

#include "phrasepairs.h"
#include "uitextcatalog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>

// Walks every text a user can see in a widget tree (titles, tool tips, labels, buttons, items, headers,
// placeholders, menus and their actions) and finds those written in the other interface language.
namespace InterfaceTextWalk {

// One string and its place, the owner and the kind of text joined by a dot, such as "QLabel
// drawingToolStatus.text".
struct ShownText {
    QString where;
    QString text;
};

// An unnamed object borrows the name of its nearest named ancestor with a slash after it, so a
// nameless label in "panel" reads "QLabel panel/". With no named ancestor only the class name and
// a space remain.
inline QString describe(const QObject *object) {
    QString name = object->objectName();
    const QObject *parent = object->parent();
    while (name.isEmpty() && parent) {
        if (!parent->objectName().isEmpty())
            name = parent->objectName() + QStringLiteral("/");
        parent = parent->parent();
    }
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') + name;
}

// Markup has to go before the language check, or tag names such as "br" would count as Latin
// words.
inline QString plainText(const QString &text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

inline void addText(QList<ShownText> *texts, const QObject *object, const QString &what, const QString &text) {
    if (!text.trimmed().isEmpty())
        texts->append({describe(object) + QLatin1Char('.') + what, plainText(text)});
}

// QAction::toolTip falls back to the action's text when no tool tip is set, so one string can be
// listed under both places.
inline void addActionTexts(QList<ShownText> *texts, const QAction *action) {
    if (action->isSeparator())
        return;
    addText(texts, action, QStringLiteral("text"), action->text());
    addText(texts, action, QStringLiteral("toolTip"), action->toolTip());
    addText(texts, action, QStringLiteral("statusTip"), action->statusTip());
}

// Reads the horizontal headers once at the root, then each item depth first. Vertical headers are
// not read.
inline void addModelTexts(QList<ShownText> *texts, const QAbstractItemView *view) {
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column)
        addText(texts, view, QStringLiteral("header"), model->headerData(column, Qt::Horizontal).toString());
    // A named std::function, because a lambda held in auto cannot call itself.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                addText(texts, view, QStringLiteral("item"), index.data(Qt::DisplayRole).toString());
                addText(texts, view, QStringLiteral("itemToolTip"), index.data(Qt::ToolTipRole).toString());
                // Tree models hang children on column 0 by Qt convention; descending from that
                // column alone visits each subtree once.
                if (column == 0)
                    walk(index);
            }
        }
    };
    walk(QModelIndex());
}

// The casts are separate tests rather than an else chain because one widget can match several: a
// QSpinBox gives its suffix and prefix and, as a QAbstractSpinBox, its special value.
inline void addWidgetTexts(QList<ShownText> *texts, QWidget *widget) {
    // Qt displays a window title only for windows and docks; on an embedded widget it stays
    // invisible.
    if (widget->isWindow() || qobject_cast<QDockWidget *>(widget))
        addText(texts, widget, QStringLiteral("windowTitle"), widget->windowTitle());
    addText(texts, widget, QStringLiteral("toolTip"), widget->toolTip());
    addText(texts, widget, QStringLiteral("statusTip"), widget->statusTip());
    addText(texts, widget, QStringLiteral("whatsThis"), widget->whatsThis());
    if (auto *label = qobject_cast<QLabel *>(widget))
        addText(texts, label, QStringLiteral("text"), label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        addText(texts, button, QStringLiteral("text"), button->text());
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        addText(texts, group, QStringLiteral("title"), group->title());
    if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            addText(texts, tabs, QStringLiteral("tab"), tabs->tabText(i));
            addText(texts, tabs, QStringLiteral("tabToolTip"), tabs->tabToolTip(i));
        }
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            addText(texts, combo, QStringLiteral("item"), combo->itemText(i));
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        addText(texts, edit, QStringLiteral("placeholder"), edit->placeholderText());
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        addText(texts, edit, QStringLiteral("placeholder"), edit->placeholderText());
        // Text in an editable field belongs to the user, so only read-only content counts as
        // interface text.
        if (edit->isReadOnly())
            addText(texts, edit, QStringLiteral("text"), edit->toPlainText());
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        addText(texts, edit, QStringLiteral("placeholder"), edit->placeholderText());
    if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        addText(texts, spin, QStringLiteral("suffix"), spin->suffix());
        addText(texts, spin, QStringLiteral("prefix"), spin->prefix());
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget)) {
        addText(texts, spin, QStringLiteral("suffix"), spin->suffix());
        addText(texts, spin, QStringLiteral("prefix"), spin->prefix());
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        addText(texts, spin, QStringLiteral("specialValue"), spin->specialValueText());
    // A header is itself an item view on the model of its table, so walking it would list the same
    // items again.
    if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && !qobject_cast<QHeaderView *>(widget))
        addModelTexts(texts, view);
    if (auto *menu = qobject_cast<QMenu *>(widget))
        addText(texts, menu, QStringLiteral("title"), menu->title());
    for (const QAction *action : widget->actions())
        addActionTexts(texts, action);
}

// Every text of the widget and all widgets below it.
inline QList<ShownText> collect(QWidget *root) {
    QList<ShownText> texts;
    addWidgetTexts(&texts, root);
    // findChildren searches recursively but leaves out the root, which is why the root is added
    // separately.
    for (QWidget *child : root->findChildren<QWidget *>())
        addWidgetTexts(&texts, child);
    return texts;
}

// Every text of every widget of the application (windows, their children, menus).
inline QList<ShownText> collectApplication() {
    QList<ShownText> texts;
    for (QWidget *widget : QApplication::allWidgets())
        addWidgetTexts(&texts, widget);
    return texts;
}

// Latin words that the program's own Russian texts use (CAD, VIA, PCB, SMD, mm ...): they may appear in
// Russian mode; any other Latin word there is English left untranslated.
inline QSet<QString> latinWordsOfRussianTexts() {
    // Matches runs of ASCII letters only, so digits and signs split words: "mm2" gives "mm".
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QSet<QString> words;
    auto add = [&](const char *russian) {
        QRegularExpressionMatchIterator it = word.globalMatch(QString::fromUtf8(russian));
        while (it.hasNext())
            words.insert(it.next().captured(0));
    };
    // Qt's own Russian translation keeps "OK" on its buttons.
    words.insert(QStringLiteral("OK"));
    for (const UiTextCatalog::Row &row : UiTextCatalog::rows())
        add(row.russian);
    for (const Localization::PhrasePair &pair : Localization::phrasePairs())
        add(pair.russian);
    for (const auto table : Localization::subsystemPhraseTables()) {
        for (const Localization::PhrasePair &pair : table())
            add(pair.russian);
    }
    return words;
}

// The texts not in the language: any Cyrillic letter in English; in Russian, a Latin word that no Russian
// text of the program uses. Names the user gave are passed in and removed before the check.
inline QStringList foreignTexts(const QList<ShownText> &texts, int language, const QStringList &userNames = {}) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    // The set is rebuilt from the catalogs on each call and is consulted in the Russian branch
    // only.
    const QSet<QString> allowed = latinWordsOfRussianTexts();
    QStringList found;
    for (const ShownText &shown : texts) {
        QString text = shown.text;
        // A space takes the place of the name so that its neighbours do not fuse: removing "board"
        // from "CADboardVIA" leaves "CAD VIA", not the unknown word "CADVIA".
        for (const QString &name : userNames)
            text.replace(name, QStringLiteral(" "));
        bool foreign = false;
        // Any language value other than Russian gets the English rule.
        if (language == kLanguageRussian) {
            QRegularExpressionMatchIterator it = word.globalMatch(text);
            // The lookup is case-sensitive, so "VIA" in the allowed set does not admit "Via". One
            // unknown word is enough to stop.
            while (it.hasNext() && !foreign)
                foreign = !allowed.contains(it.next().captured(0));
        } else {
            foreign = text.contains(cyrillic);
        }
        // Reports the original string, user names included, so that it can be found on screen.
        if (foreign)
            found.append(shown.where + QStringLiteral(": ") + shown.text);
    }
    found.removeDuplicates();
    return found;
}

} // namespace InterfaceTextWalk
