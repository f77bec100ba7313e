#include "applicationmenutranslator.h"

#include "composedtext.h"
#include "layernames.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QWidgetAction>

#include <algorithm>

namespace {

Localization::ApplicationMenuTranslator *g_translator = nullptr;

constexpr char kKeepUserTexts[] = "velmoraKeepUserTexts";

// The controls a widget action shows inside a menu (a label beside a spin box, a combo box, tool buttons).
void translateWidgetActionControls(QWidget *widget, int language) {
    const QList<QWidget *> controls = widget->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (auto *label = qobject_cast<QLabel *>(control)) {
            const QString text = Localization::translateText(label->text(), language);
            if (text != label->text()) {
                label->setText(text);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(control); combo && !Localization::keepsUserTexts(combo)) {
            combo->setToolTip(Localization::translateText(combo->toolTip(), language));
            for (int i = 0; i < combo->count(); ++i) {
                combo->setItemText(i, Localization::translateText(combo->itemText(i), language));
            }
        } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
            spin->setToolTip(Localization::translateText(spin->toolTip(), language));
        } else if (auto *button = qobject_cast<QToolButton *>(control)) {
            Localization::translateAction(button->defaultAction(), language);
            button->setToolTip(Localization::translateText(button->toolTip(), language));
        }
    }
}

void translateMenuIn(QMenu *menu, int language) {
    if (!menu) {
        return;
    }
    const QString title = Localization::translateText(menu->title(), language);
    if (title != menu->title()) {
        menu->setTitle(title);
    }
    const QString tip = Localization::translateText(menu->toolTip(), language);
    if (tip != menu->toolTip()) {
        menu->setToolTip(tip);
    }
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        Localization::translateAction(action, language);
        if (action->menu()) {
            translateMenuIn(action->menu(), language);
        }
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            if (QWidget *widget = widgetAction->defaultWidget()) {
                translateWidgetActionControls(widget, language);
            }
        }
    }
}

template <typename Get, typename Set> void translateIfChanged(int language, Get get, Set set) {
    const QString current = get();
    const QString text = Localization::translateText(current, language);
    if (text != current) {
        set(text);
    }
}

// The texts of header sections and table cells; user data such as a tree of layer names is the owner's.
void translateTableTexts(QTableWidget *table, int language) {
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem *item = table->horizontalHeaderItem(column)) {
            translateIfChanged(
                language, [item] { return item->text(); }, [item](const QString &t) { item->setText(t); });
        }
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (QTableWidgetItem *item = table->item(row, column)) {
                translateIfChanged(
                    language, [item] { return item->text(); }, [item](const QString &t) { item->setText(t); });
            }
        }
    }
}

// Placeholders, units and headers of input widgets and tables.
void translateInputTexts(QWidget *widget, int language) {
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        translateIfChanged(
            language, [edit] { return edit->placeholderText(); },
            [edit](const QString &t) { edit->setPlaceholderText(t); });
    } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        translateIfChanged(
            language, [edit] { return edit->placeholderText(); },
            [edit](const QString &t) { edit->setPlaceholderText(t); });
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
        translateIfChanged(
            language, [edit] { return edit->placeholderText(); },
            [edit](const QString &t) { edit->setPlaceholderText(t); });
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        translateIfChanged(
            language, [spin] { return spin->suffix(); }, [spin](const QString &t) { spin->setSuffix(t); });
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget)) {
        translateIfChanged(
            language, [spin] { return spin->suffix(); }, [spin](const QString &t) { spin->setSuffix(t); });
    } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        translateTableTexts(table, language);
    } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
        QTreeWidgetItem *header = tree->headerItem();
        for (int column = 0; header && column < header->columnCount(); ++column) {
            translateIfChanged(
                language, [header, column] { return header->text(column); },
                [header, column](const QString &t) { header->setText(column, t); });
        }
    }
}

// An action shown on a toolbar: text, tool tip and the icon text its button shows.
void translateToolbarAction(QAction *action, int language) {
    if (!action || action->isSeparator()) {
        return;
    }
    Localization::translateAction(action, language);
    // Set only when it changes, so that an icon text derived from the text keeps following the text.
    const QString iconText = Localization::translateText(action->iconText(), language);
    if (iconText != action->iconText()) {
        action->setIconText(iconText);
    }
}

QString pairMember(const Localization::PhrasePair &pair, int language) {
    return QString::fromUtf8(language == kLanguageRussian ? pair.russian : pair.english);
}

const QRegularExpression kPlaceholder(QStringLiteral("%([1-9])"));

bool hasPlaceholder(const char *member) {
    return kPlaceholder.match(QString::fromUtf8(member)).hasMatch();
}

// A member with placeholders as an anchored pattern; the captures are numbered in the order the
// placeholders appear, and placeholderOrder gives each capture's placeholder number.
QRegularExpression placeholderPattern(const QString &member, QList<int> *placeholderOrder) {
    QString pattern = QStringLiteral("\\A");
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(member);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        pattern += QRegularExpression::escape(member.mid(from, match.capturedStart() - from));
        pattern += QStringLiteral("(.+?)");
        placeholderOrder->append(match.captured(1).toInt());
        from = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(member.mid(from)) + QStringLiteral("\\z");
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

struct PlaceholderRule {
    QRegularExpression english;
    QList<int> englishOrder;
    QRegularExpression russian;
    QList<int> russianOrder;
    QString englishText;
    QString russianText;
};

// Built once on first use from the constant tables (the GUI thread is the only caller).
const QList<PlaceholderRule> &placeholderRules() {
    static const QList<PlaceholderRule> rules = [] {
        QList<PlaceholderRule> built;
        auto add = [&built](std::span<const Localization::PhrasePair> pairs) {
            for (const Localization::PhrasePair &pair : pairs) {
                if (!hasPlaceholder(pair.english) && !hasPlaceholder(pair.russian)) {
                    continue;
                }
                PlaceholderRule rule;
                rule.englishText = QString::fromUtf8(pair.english);
                rule.russianText = QString::fromUtf8(pair.russian);
                rule.english = placeholderPattern(rule.englishText, &rule.englishOrder);
                rule.russian = placeholderPattern(rule.russianText, &rule.russianOrder);
                built.append(rule);
            }
        };
        add(Localization::phrasePairs());
        for (const auto table : Localization::subsystemPhraseTables()) {
            add(table());
        }
        // The most specific shape first: "VIAs found: %1 of %2." must not swallow a longer message that only
        // begins like it.
        auto literalLength = [](const PlaceholderRule &rule) {
            return std::max(QString(rule.englishText).remove(kPlaceholder).size(),
                            QString(rule.russianText).remove(kPlaceholder).size());
        };
        std::stable_sort(built.begin(), built.end(), [&](const PlaceholderRule &a, const PlaceholderRule &b) {
            return literalLength(a) > literalLength(b);
        });
        return built;
    }();
    return rules;
}

// The text from the catalogue or a phrase table, when one of them holds it whole.
// Every whole text of the catalogue and the phrase tables, in either language, with the pair the search in their
// order finds first (the catalogue, the translator's table, then the subsystems' tables). Built once on first use.
const QHash<QByteArray, Localization::PhrasePair> &exactTexts() {
    static const QHash<QByteArray, Localization::PhrasePair> texts = [] {
        QHash<QByteArray, Localization::PhrasePair> made;
        const auto add = [&made](const char *english, const char *russian) {
            const Localization::PhrasePair pair{english, russian};
            for (const char *text : {english, russian}) {
                const QByteArray key(text);
                if (!made.contains(key))
                    made.insert(key, pair);
            }
        };
        for (const UiTextCatalog::Row &row : UiTextCatalog::rows())
            add(row.english, row.russian);
        for (const Localization::PhrasePair &pair : Localization::phrasePairs())
            add(pair.english, pair.russian);
        for (const auto table : Localization::subsystemPhraseTables()) {
            for (const Localization::PhrasePair &pair : table())
                add(pair.english, pair.russian);
        }
        return made;
    }();
    return texts;
}

bool exactTranslation(const QString &text, int language, QString *result) {
    const QHash<QByteArray, Localization::PhrasePair> &texts = exactTexts();
    const auto found = texts.constFind(text.toUtf8());
    if (found == texts.cend())
        return false;
    *result = pairMember(*found, language);
    return true;
}

// A part that stood for a placeholder is carried over as it is (a path, a number, a name), unless it is a
// whole text of the program's own (a layer role such as "Top Copper") or a layer name the program made
// ("Working copy — TOP / WITH_COMPONENTS"), which follow the language.
QString carriedPart(const QString &part, int language) {
    QString translated;
    return exactTranslation(part, language, &translated) ? translated : Localization::layerNameText(part, language);
}

QString fillPlaceholders(const QString &target, const QList<int> &order, const QRegularExpressionMatch &match,
                         int language) {
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(target);
    while (it.hasNext()) {
        const QRegularExpressionMatch placeholder = it.next();
        result += target.mid(from, placeholder.capturedStart() - from);
        const qsizetype capture = order.indexOf(placeholder.captured(1).toInt());
        result += capture >= 0 ? carriedPart(match.captured(int(capture) + 1), language) : placeholder.captured(0);
        from = placeholder.capturedEnd();
    }
    result += target.mid(from);
    return result;
}

bool translatePlaceholderText(const QString &text, int language, QString *result) {
    for (const PlaceholderRule &rule : placeholderRules()) {
        const QString &target = language == kLanguageRussian ? rule.russianText : rule.englishText;
        QRegularExpressionMatch match = rule.english.match(text);
        if (match.hasMatch()) {
            *result = fillPlaceholders(target, rule.englishOrder, match, language);
            return true;
        }
        match = rule.russian.match(text);
        if (match.hasMatch()) {
            *result = fillPlaceholders(target, rule.russianOrder, match, language);
            return true;
        }
    }
    return false;
}

} // namespace

namespace Localization {

ApplicationMenuTranslator::ApplicationMenuTranslator(QObject *application) : m_application(application) {
    if (m_application) {
        m_application->installEventFilter(this);
    }
    g_translator = this;
}

ApplicationMenuTranslator::~ApplicationMenuTranslator() {
    if (g_translator == this) {
        g_translator = nullptr;
    }
}

void ApplicationMenuTranslator::setLanguage(int language) {
    m_language = language == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
}

QString ApplicationMenuTranslator::translate(const QString &text) const {
    return translateText(text, m_language);
}

bool ApplicationMenuTranslator::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            translateMenu(this, menu);
        } else if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow()) {
            // Dialogs and other windows are built with the texts written where they are built; they are
            // brought into the interface language each time they are shown.
            translateWidgetTree(widget, m_language);
        }
    } else if (event->type() == QEvent::ToolTip) {
        // A tool tip its owner sets at run time (a button that reports a mode) is shown in the interface
        // language whatever language it was written in.
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            const QString tip = translateText(widget->toolTip(), m_language);
            if (tip != widget->toolTip()) {
                widget->setToolTip(tip);
            }
        }
    } else if (event->type() == QEvent::ActionAdded) {
        if (qobject_cast<QMenu *>(watched)) {
            translateAction(static_cast<QActionEvent *>(event)->action(), m_language);
        }
    }
    return QObject::eventFilter(watched, event);
}

ApplicationMenuTranslator *installedTranslator() {
    return g_translator;
}

QString translateText(const QString &text, int language) {
    if (text.isEmpty()) {
        return text;
    }
    QString exact;
    if (exactTranslation(text, language, &exact)) {
        return exact;
    }
    QString composed;
    if (translateComposedText(text, language, &composed)) {
        return composed;
    }
    if (translatePlaceholderText(text, language, &composed)) {
        return composed;
    }
    return text;
}

void translateAction(QAction *action, int language) {
    if (!action || action->isSeparator()) {
        return;
    }
    const QString text = translateText(action->text(), language);
    if (text != action->text()) {
        action->setText(text);
    }
    const QString tip = translateText(action->toolTip(), language);
    if (tip != action->toolTip()) {
        action->setToolTip(tip);
    }
}

void translateMenu(const ApplicationMenuTranslator *translator, QMenu *menu) {
    if (translator) {
        translateMenuIn(menu, translator->language());
    }
}

void keepUserTexts(QWidget *widget) {
    if (widget) {
        widget->setProperty(kKeepUserTexts, true);
    }
}

bool keepsUserTexts(const QWidget *widget) {
    return widget && widget->property(kKeepUserTexts).toBool();
}

void translateWidget(int language, QWidget *widget) {
    if (!widget || keepsUserTexts(widget)) {
        return;
    }
    widget->setWindowTitle(translateText(widget->windowTitle(), language));
    widget->setToolTip(translateText(widget->toolTip(), language));
    // Kind texts are set only when they change: setting a label's text drops a picture it shows.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        const QString text = translateText(label->text(), language);
        if (text != label->text()) {
            label->setText(text);
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const QString text = translateText(button->text(), language);
        if (text != button->text()) {
            button->setText(text);
        }
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        const QString title = translateText(group->title(), language);
        if (title != group->title()) {
            group->setTitle(title);
        }
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = translateText(tabs->tabText(i), language);
            if (text != tabs->tabText(i)) {
                tabs->setTabText(i, text);
            }
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = translateText(combo->itemText(i), language);
            if (text != combo->itemText(i)) {
                combo->setItemText(i, text);
            }
        }
    }
    translateInputTexts(widget, language);
}

void translateWidgetTree(QWidget *root, int language) {
    if (!root) {
        return;
    }
    translateWidget(language, root);
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        translateWidget(language, child);
    }
}

void installQtTranslations(int language) {
    // Qt's own dialogs and buttons (file dialogs, Yes/No/Cancel) follow through Qt's translations, where the
    // system has them; English is Qt's own text.
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (language != kLanguageRussian || !QCoreApplication::instance()) {
        return;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qt_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        installed = translator;
    } else {
        delete translator;
    }
}

void translateApplication(ApplicationMenuTranslator *translator, int language) {
    if (translator) {
        translator->setLanguage(language);
    }
    const int target = translator ? translator->language() : language;
    installQtTranslations(target);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            translateMenuIn(menu, target);
        } else if (auto *toolbar = qobject_cast<QToolBar *>(widget)) {
            toolbar->setWindowTitle(translateText(toolbar->windowTitle(), target));
            translateAction(toolbar->toggleViewAction(), target);
            // A tool button copies text and tool tip from its action again whenever the action changes
            // (enabled, checked), so the actions on the toolbar carry the language as well.
            const QList<QAction *> actions = toolbar->actions();
            for (QAction *action : actions) {
                translateToolbarAction(action, target);
            }
        } else if (auto *button = qobject_cast<QToolButton *>(widget)) {
            button->setText(translateText(button->text(), target));
            button->setToolTip(translateText(button->toolTip(), target));
        }
    }
}

void translateApplication(int language) {
    translateApplication(g_translator, language);
}

} // namespace Localization
