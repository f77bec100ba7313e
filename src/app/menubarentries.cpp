/*
 * Adds the last entries of the menu bar and two actions that sit both on a toolbar and in the Draw
 * Tools menu. The created objects are stored in the context, where other code finds them, and the
 * click handlers hold the address of that context, which must outlive them. The menu bar shows its
 * entries in the order of the calls. The two later functions need the Draw Tools menu to exist,
 * and a toolbar that is not there yet is passed over.
 */
#include "actionfactory.h"
#include "componentlibrarycommands.h"
#include "footprinteditordialog.h"
#include "helpcenter.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "photocapture.h"
#include "programmerlaunch.h"
#include "regionsnapshotcommand.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

void buildMenuBarEntries(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    MainWindowContext *ctx = &context;

    context.menus.help = window->menuBar()->addMenu(QStringLiteral("Help"));
    context.helpCenter = new Help::Center(context.menus.help, window);
    context.helpCenter->setDesktopOpener(context.opener);

    MainWindowActions &a = context.actions;
    // Only a starting text: applyMainWindowLanguage writes it again in the chosen language. The
    // object name stays the same in both.
    a.about = new QAction(QStringLiteral("О программе"), window);
    a.about->setObjectName(QStringLiteral("aboutProgramAction"));
    window->menuBar()->addAction(a.about);
    Help::Center *center = context.helpCenter;
    // The centre is also the context object of the connection, so Qt drops the connection when the
    // centre is destroyed and the handler cannot run on a dead pointer.
    QObject::connect(a.about, &QAction::triggered, center, [center] { center->showAbout(); });

    a.programmer = new QAction(QStringLiteral("Velmora-Prog"), window);
    a.programmer->setToolTip(QStringLiteral("Open the external Velmora ECU Programmer application"));
    window->menuBar()->addAction(a.programmer);
    QObject::connect(a.programmer, &QAction::triggered, window, [ctx] { launchProgrammerTool(*ctx); });
}

void addFootprintEditorAction(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    a.footprintEditor = createWindowAction(context, QStringLiteral("Генератор / редактор футпринтов…"));
    a.footprintEditor->setObjectName(QStringLiteral("footprintEditorAction"));
    a.footprintEditor->setIcon(FootprintGenerator::editorIcon());
    a.footprintEditor->setToolTip(QStringLiteral("Создать SMD-футпринт и сохранить в библиотеку"));
    MainWindowContext *ctx = &context;
    QObject::connect(a.footprintEditor, &QAction::triggered, context.window.get(),
                     [ctx] { openFootprintEditor(*ctx); });
    if (context.toolbars.pcbDrawing) {
        context.toolbars.pcbDrawing->addAction(a.footprintEditor);
    }
    // Not tested for null, unlike the toolbar above. Menu and toolbar share one QAction, so its
    // text and enabled state are the same in both places.
    context.menus.drawTools->addAction(a.footprintEditor);
}

void addRegionSnapshotAction(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    a.photoCapture = createWindowAction(context, QStringLiteral("Снимок участка / поиск компонента…"));
    a.photoCapture->setObjectName(QStringLiteral("photoCaptureAction"));
    a.photoCapture->setIcon(PhotoCapture::cameraIcon());
    a.photoCapture->setToolTip(QStringLiteral("Выделить участок мышью: снимок в буфер, PNG или поиск по фото"));
    // Starts disabled, and nothing in this function enables it.
    a.photoCapture->setEnabled(false);
    MainWindowContext *ctx = &context;
    QObject::connect(a.photoCapture, &QAction::triggered, context.window.get(), [ctx] { startRegionSnapshot(*ctx); });
    if (context.photoUnderlayToolbar) {
        context.photoUnderlayToolbar->addAction(a.photoCapture);
    }
    context.menus.drawTools->addAction(a.photoCapture);
}
