/*
 * Puts the language button into the menu bar's corner and carries out the switch between the two
 * languages. The button is created without a handler, and context.languageButton keeps it
 * reachable. Both functions need the window and context.language to exist.
 */
#include "languageswitch.h"

#include "cadproject.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "mainwindowlanguage.h"
#include "uitextcatalog.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

void createLanguageCornerWidget(MainWindowContext &context) {
    auto *corner = new QWidget;
    auto *layout = new QHBoxLayout(corner);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(5);
    corner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *button = new QToolButton(corner);
    button->setObjectName(QStringLiteral("languageSwitchButton"));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(context.language->text(1));
    layout->addWidget(button);
    layout->addSpacing(10);

    // The menu bar takes ownership of the corner widget, which was created without a parent, and
    // the button goes with it.
    context.window->menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
    context.languageButton = button;
}

void toggleInterfaceLanguage(MainWindowContext &context) {
    // Toggled first, so that the texts applied next and the message below come out in the new
    // language.
    context.language->toggleLanguage();
    applyMainWindowLanguage(context);
    if (context.refreshActiveLayerActions) {
        // The id alone is not enough: a layer that can no longer be found counts as no layer.
        const bool hasLayer = context.project && context.activeImageIsLayer() &&
                              context.project->findLayer(context.activeImageId()) != nullptr;
        context.refreshActiveLayerActions(hasLayer);
    }
    const int id = context.language->language() == kLanguageRussian ? 5 : 4;
    context.window->statusBar()->showMessage(context.language->text(id), 4000);
}
