#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTransform>

#include <functional>

class CADLayerEditor;
class QDialog;
class QWidget;

// The commands that open the VIA dialogs for the canvas and hand an accepted result to the layer editor as one
// undo step. Modal dialogs and message boxes go through the prompts, so that tests can answer them. When a command
// answers true the project has changed: the caller reports it as an edit of the active layer (selection, layer
// modified, repaint), which also counts the change for the recovery snapshot.
namespace ViaCommands {

struct Prompts {
    // Runs a modal dialog and answers its result code.
    std::function<int(QDialog &dialog)> exec;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> information;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warning;
};

// exec() and plain-text message boxes.
Prompts defaultPrompts();

// "Поле переходов": the VIA field dialog over the editor's active layer with the picture under it (photo pixels
// into layer pixels by photoTransform); an accepted plan is inserted as one undo step. True when it was inserted.
bool openViaField(QWidget *parent, CADLayerEditor &editor, const QPixmap &photo, const QTransform &photoTransform,
                  const Prompts &prompts = defaultPrompts());

// "Редактор VIA...": the stack editor for a VIA of a through VIA, else the linked VIA editor placed beside the
// click (global screen position). True when an edit was applied.
bool openViaEditor(QWidget *parent, CADLayerEditor &editor, int viaIndex, const QPoint &globalPosition,
                   const Prompts &prompts = defaultPrompts());

} // namespace ViaCommands
