/*
 * Rewrites the texts of the main window in the interface language and composes its title.
 * applyMainWindowLanguage goes from the general to the particular: the application and the widget
 * tree are translated first, then catalogue entries and Russian/English pairs are written over the
 * result, and at last the parts that build their own texts are told to do so. The language is only
 * read from context.language here, so it has to be set before the call. Optional panels, docks and
 * buttons are tested for null, while the window and the language settings must exist.
 */
#include "mainwindowlanguage.h"

#include "applicationmenutranslator.h"
#include "cadproject.h"
#include "helpcenter.h"
#include "languagesettings.h"
#include "librarypanel.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "projecttree.h"
#include "propertiespanel.h"
#include "recentprojectsmenu.h"
#include "statusbarlabels.h"
#include "uitextcatalog.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// Writes the text into whichever property the target shows it in. QMenu is tested before QWidget
// because a menu is a widget too: the widget branch would set its window title and leave its entry
// on the menu bar as it was. A target of another type is left alone.
void applyCatalogText(QObject *target, const QString &text) {
    if (auto *action = qobject_cast<QAction *>(target)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(target)) {
        menu->setTitle(text);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setWindowTitle(text);
    }
}

// The console keeps its lines; those the program wrote from its own texts follow the language.
void applyConsoleLanguage(MainWindowContext &context, int language) {
    if (!context.console)
        return;
    QTextDocument *document = context.console->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = Localization::translateText(block.text(), language);
        if (text == block.text())
            continue;
        QTextCursor cursor(block);
        // KeepAnchor selects the block's text without its line separator, so insertText replaces
        // the words and keeps the line. The number of blocks stays the same and the loop can go on
        // from this block.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
}

void applyProjectTreeLanguage(MainWindowContext &context) {
    if (!context.projectTree || !context.translator) {
        return;
    }
    // The callback borrows this plain pointer; context.translator keeps the ownership.
    const Localization::ApplicationMenuTranslator *translator = context.translator.get();
    ProjectTree::applyLanguage(
        context.projectTree, [translator](const QString &text) { return translator->translate(text); },
        context.language->text(97));
}

} // namespace

void updateWindowTitle(MainWindowContext &context) {
    QString title = context.language->text(0);
    // A name made only of spaces counts as no name. A project called " Board A " gives the
    // application title followed by " — Board A".
    const QString name = context.project ? context.project->name().trimmed() : QString();
    if (!name.isEmpty()) {
        title += QStringLiteral(" — ") + name;
    }
    context.window->setWindowTitle(title);
}

void applyMainWindowLanguage(MainWindowContext &context) {
    const int language = context.language->language();
    const bool russian = language == kLanguageRussian;

    Localization::translateApplication(language);
    // Docks, tabs, preview bars and the status labels: every text of the window that the program wrote.
    Localization::translateWidgetTree(context.window.get(), language);
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->applyLanguage();
    // Actions that sit only on a toolbar or a button are in no menu that would translate them when shown.
    for (QAction *action : context.window->findChildren<QAction *>())
        Localization::translateAction(action, language);
    applyConsoleLanguage(context, language);
    if (context.helpCenter) {
        context.helpCenter->setLanguage(language);
    }
    if (context.actions.about) {
        context.actions.about->setText(russian ? QStringLiteral("О программе") : QStringLiteral("About"));
    }

    // These run after the general translation, so the catalogue has the last word on its targets.
    // An entry whose target is null is skipped.
    for (const CatalogText &entry : std::as_const(context.catalogTexts)) {
        if (entry.target) {
            applyCatalogText(entry.target, context.language->text(entry.id));
        }
    }

    // Written after the catalogue loop, so this pair wins if the action is also a catalogue
    // target.
    if (context.actions.recoverySettings) {
        context.actions.recoverySettings->setText(russian ? QStringLiteral("Сохранение и восстановление проекта...")
                                                          : QStringLiteral("Project recovery..."));
    }
    if (context.actions.dimension) {
        context.actions.dimension->setToolTip(
            russian ? QStringLiteral("Положительный размер между двумя точками в любом направлении")
                    : QStringLiteral("Positive point-to-point dimension in any direction"));
    }
    if (context.componentLibraryDock) {
        context.componentLibraryDock->setWindowTitle(context.language->text(97));
    }
    if (context.componentLibrary.panel) {
        context.componentLibrary.panel->setLanguage(language);
    }
    applyComponentFrameTableLanguage(context);
    // The Properties dock shows names as written; its own words are written again in the language.
    refreshPropertiesPanel(context);

    applyProjectTreeLanguage(context);
    // The hint of the armed tool is written again from the canvas, in the new language.
    showDrawingToolHint(context);

    if (context.languageButton) {
        context.languageButton->setText(context.language->text(1));
        context.languageButton->setToolTip(context.language->text(russian ? 3 : 2));
    }
    rebuildRecentProjectsMenu(context);
    updateWindowTitle(context);
    context.window->menuBar()->update();
}
