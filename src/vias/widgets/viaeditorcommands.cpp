/*
 * Opens the two kinds of VIA dialog over the canvas and passes an accepted result to the layer
 * editor. Both commands take the same path: refuse early if the editor state doesn't allow the
 * work, run the dialog through the prompts, then let the editor apply the result. True comes back
 * only after the editor has accepted the change; a cancelled dialog gives false without a message,
 * and a refused edit gives false after a warning with the editor's own error text.
 */
#include "viaeditorcommands.h"

#include "cadlayereditor.h"
#include "linkedviaeditordialog.h"
#include "phrasepairs.h"
#include "throughviaeditordialog.h"
#include "throughviamodel.h"
#include "viafielddialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace ViaCommands {

namespace {

void showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // refusals name layers and objects
    box.exec();
}

// Title and text are translated here, so callers pass the source phrase and the prompts receive
// text ready to show.
void inform(const Prompts &prompts, QWidget *parent, const QString &title, const QString &text) {
    prompts.information(parent, Localization::interfaceText(title), Localization::interfaceText(text));
}

void warn(const Prompts &prompts, QWidget *parent, const QString &title, const QString &text) {
    prompts.warning(parent, Localization::interfaceText(title), Localization::interfaceText(text));
}

// The dialog's top-left corner 12 pixels right of and below the click, moved back inside the screen there.
void placeBesideClick(QDialog &dialog, const QPoint &globalPosition) {
    // The size must be settled first, because the clamping below uses the dialog's width and
    // height.
    dialog.adjustSize();
    QPoint corner = globalPosition + QPoint(12, 12);
    if (QScreen *screen = QGuiApplication::screenAt(globalPosition)) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 with
        // a dialog 400 wide, a click at x = 1800 asks for 1812 and gets 1920 - 400 = 1520. The
        // outer max wins when the dialog is wider than the screen, so its left edge stays visible.
        corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - dialog.width())));
        corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - dialog.height())));
    }
    dialog.move(corner);
}

} // namespace

Prompts defaultPrompts() {
    Prompts prompts;
    prompts.exec = [](QDialog &dialog) { return dialog.exec(); };
    prompts.information = [](QWidget *parent, const QString &title, const QString &text) {
        showMessage(parent, QMessageBox::Information, title, text);
    };
    prompts.warning = [](QWidget *parent, const QString &title, const QString &text) {
        showMessage(parent, QMessageBox::Warning, title, text);
    };
    return prompts;
}

bool openViaField(QWidget *parent, CADLayerEditor &editor, const QPixmap &photo, const QTransform &photoTransform,
                  const Prompts &prompts) {
    const QString title = QStringLiteral("Поле переходов");
    // Both lists are dereferenced below, so a null one has to end the command here.
    if (!editor.isEditableLayerActive() || !editor.projectLayers() || !editor.projectViaLinks()) {
        inform(prompts, parent, title, QStringLiteral("Выберите калиброванный синхронизированный CAD-слой меди."));
        return false;
    }
    editor.cancelPendingOperations();
    ViaField::Dialog dialog(*editor.projectLayers(), *editor.projectViaLinks(), editor.projectComponentInstances(),
                            editor.activeLayer()->id(), photo, photoTransform, parent);
    if (prompts.exec(dialog) != QDialog::Accepted)
        return false;
    QString error;
    if (editor.applyViaFieldPlan(dialog.plan(), &error))
        return true;
    warn(prompts, parent, title, error);
    return false;
}

bool openViaEditor(QWidget *parent, CADLayerEditor &editor, int viaIndex, const QPoint &globalPosition,
                   const Prompts &prompts) {
    const ProjectImage *layer = editor.activeLayer();
    if (!layer || viaIndex < 0 || viaIndex >= layer->vias().size())
        return false;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(layer->millimetersPerPixel() > 0.0)) {
        inform(prompts, parent, QStringLiteral("CAD size"), QStringLiteral("Calibrate the CAD layer first."));
        return false;
    }
    // The id is copied before a dialog opens; the edit then names the VIA by id and passes the
    // index along with it.
    const QString viaId = layer->vias().at(viaIndex).id;
    const ObjectRef via{ObjectKind::Via, layer->id(), viaId};
    QString error;
    if (editor.projectLayers() && editor.projectViaLinks() &&
        ViaStack::findThroughViaLink(*editor.projectViaLinks(), *layer, viaId)) {
        // This dialog keeps references to the editor's lists, so they have to outlive it. The
        // drill is passed separately from the stack because one hole runs through all layers.
        ViaStack::EditorDialog dialog(*editor.projectLayers(), *editor.projectViaLinks(), layer->id(), viaId,
                                      editor.projectComponentInstances(), parent);
        if (prompts.exec(dialog) != QDialog::Accepted)
            return false;
        if (editor.editThroughViaStack(via, dialog.editedStack(), dialog.drillDiameter(), &error, viaIndex))
            return true;
        warn(prompts, parent, QStringLiteral("Сквозная VIA"), error);
        return false;
    }
    ViaEditing::EditorDialog dialog(layer, viaIndex, editor.projectLayers(), parent);
    placeBesideClick(dialog, globalPosition);
    if (prompts.exec(dialog) != QDialog::Accepted)
        return false;
    if (editor.editVia(via, dialog.outerCopperDiameter(), dialog.finishedHoleDiameter(), &error, viaIndex))
        return true;
    warn(prompts, parent, QStringLiteral("Редактор VIA"), error);
    return false;
}

} // namespace ViaCommands
