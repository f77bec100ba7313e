// The small context menus of the canvas: the library menu (wherever no object menu applies), the menu of a placed
// dimension and the menu of a rubber-band multi-selection.

#include "cadcanvas.h"

#include "scopedvalue.h"

#include "canvasmenuentries.h"
#include "measurementedits.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "userprompts.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

std::unique_ptr<QMenu> CADCanvas::libraryMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("canvasLibraryMenu"));
    addLibraryEntries(menu.get());
    return menu;
}

void CADCanvas::showLibraryMenu(QMouseEvent *event) {
    if (!event)
        return;
    // The temporary menu lives until the end of this full expression, so it outlasts the
    // execMenuAt call and is then destroyed.
    execMenuAt(*libraryMenu(), event);
}

// Finds the dimension near the click, selects it and builds its menu. Null means that no dimension
// was found there, and the selection has not been touched in that case.
std::unique_ptr<QMenu> CADCanvas::dimensionContextMenu(const QPointF &widgetPoint) {
    if (!activeLayer())
        return nullptr;
    const QPointF p(mapToScene(widgetPoint.toPoint()));
    if (!layerImageRect().contains(p))
        return nullptr;
    DimensionTool &tool = boundDimensionTool();
    // The reach is 8 screen pixels in scene units: 4 at zoom 2, and at most 160 because of the
    // zoom floor.
    const int index = findMeasurementAt(tool, p, 8.0 / std::max(m_zoom, 0.05));
    if (index < 0 || !tool.measurements || index >= tool.measurements->size())
        return nullptr;
    // Has to precede the read of m_selectedMeasurement below, which takes the reference to the
    // dimension just selected.
    selectMeasurement(index);
    const Measurement measurement = tool.measurements->at(index);
    // The entries act on this dimension, looked up again when one is chosen; nothing once it is gone.
    const ObjectRef chosen = *m_selectedMeasurement;

    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("dimensionContextMenu"));
    menu->addAction(QStringLiteral("Размер %1 мм").arg(measurement.value_mm, 0, 'f', 3))->setEnabled(false);
    // The dimensions of a locked layer are shown but not changed.
    const bool editable = !activeLayer()->isLocked();
    addMenuEntry(menu.get(), QStringLiteral("Изменить комментарий..."), [this, chosen, index, measurement] {
        // The lock is tested again when the entry runs, because the enabled state dates from the
        // building of the menu. The same holds for the delete entry.
        if (refuseLockedDimensionEdit())
            return;
        const std::optional<QString> comment = prompts().askText(this, QStringLiteral("Комментарий размера"),
                                                                 QStringLiteral("Комментарий:"), measurement.comment);
        // Looked up after the dialog has closed, since the list may have changed while it was
        // open. A cancelled dialog changes nothing, but an empty text that it returns is still
        // passed on as the comment.
        const int at = measurementIndexOf(chosen, index);
        if (comment && at >= 0)
            setMeasurementComment(boundDimensionTool(), at, *comment);
    })->setEnabled(editable);
    addMenuEntry(menu.get(), QStringLiteral("Удалить"), [this, chosen, index] {
        if (refuseLockedDimensionEdit())
            return;
        const int at = measurementIndexOf(chosen, index);
        if (at >= 0)
            removeMeasurement(boundDimensionTool(), at);
        // The selection is dropped even when the dimension was not found, so no index is left
        // pointing at a neighbour.
        selectMeasurement(-1);
    })->setEnabled(editable);
    return menu;
}

// True means that the edit must stop and that the user has been told why. The message names the
// layer by its id when the name is empty; no active layer counts as not locked.
bool CADCanvas::refuseLockedDimensionEdit() {
    const ProjectImage *layer = activeLayer();
    if (!layer || !layer->isLocked())
        return false;
    showStatusMessage(Localization::pick("Layer “%1” is locked: the dimension was not changed.",
                                         "Слой «%1» заблокирован: размер не изменён.")
                          .arg(layer->name().isEmpty() ? layer->id() : layer->name()),
                      6000);
    return true;
}

// Returns false, with the event unhandled, when there is no dimension at the point. True means the
// menu was shown, whatever was chosen.
bool CADCanvas::showDimensionContextMenu(QMouseEvent *event) {
    if (!event)
        return false;
    std::unique_ptr<QMenu> menu = dimensionContextMenu(event->position());
    if (!menu)
        return false;
    execMenuAt(*menu, event);
    // Whatever was chosen, also nothing: the owner hears of the dimensions again.
    notifyLayerModified();
    update();
    return true;
}

// Needs an editable CAD layer, a selection and a click on or near it; otherwise returns null. The
// layer kind is compared without regard to case or surrounding spaces.
std::unique_ptr<QMenu> CADCanvas::selectionContextMenu(const QPointF &widgetPoint) {
    const ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind().trimmed().toUpper() != QLatin1String("CAD") ||
        !boundEditor().isEditableLayerActive() || !m_objectSelection.hasSelection())
        return nullptr;
    const QPointF p(mapToScene(widgetPoint.toPoint()));
    const double margin = 8.0 / std::max(m_zoom, 0.05);
    // The bounds are widened by 8 screen pixels on each side: at zoom 2, bounds from 100 to 200
    // accept a click from 96 to 204.
    if (!selectionBounds(m_objectSelection).adjusted(-margin, -margin, margin, margin).contains(p))
        return nullptr;

    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("selectionContextMenu"));
    menu->addAction(QStringLiteral("Выбрано объектов: %1").arg(m_objectSelection.count()))->setEnabled(false);
    menu->addSeparator();
    // A cut or delete is reported as a deletion; the pasted group stays selected.
    auto edited = [this](bool deleted) {
        clearSelection();
        m_placement.setSelectedIndex(-1);
        notifySelectionChanged();
        if (m_stateChangedCallback)
            m_stateChangedCallback();
        updateBlinkTimer();
        // Set before the report below, so that the change is announced with the right cause.
        const ScopedValue reporting(m_reportCause, deleted ? EditCause::Delete : EditCause::Edit);
        notifyLayerModified();
    };
    // Copying leaves the layer as it is, so success does not go through edited; a refused copy is
    // explained to the user.
    addMenuEntry(menu.get(), QStringLiteral("Копировать"), [this] {
        if (!copySelection(m_objectSelection))
            prompts().information(
                this, QStringLiteral("Сквозная VIA"),
                QStringLiteral("Копирование сквозных VIA пока недоступно. Исключите их из выделения."));
    });
    // Nothing is reported or deselected unless the cut succeeded; paste and delete follow the same
    // rule.
    addMenuEntry(menu.get(), QStringLiteral("Вырезать"), [this, edited] {
        if (cutSelection(m_objectSelection, boundEditor()))
            edited(true);
    });
    // Pastes at the point where the menu was requested. The entry is enabled only if the clipboard
    // held objects when the menu was built.
    addMenuEntry(menu.get(), QStringLiteral("Вставить"), [this, edited, p] {
        if (pasteCanvasObjects(m_objectSelection, boundEditor(), p))
            edited(false);
    })->setEnabled(m_objectSelection.clipboard().hasObjects());
    addMenuEntry(menu.get(), QStringLiteral("Удалить"), [this, edited] {
        if (deleteSelectionObjects(m_objectSelection, boundEditor()))
            edited(true);
    });
    return menu;
}

// Sends no layer notification of its own, unlike showDimensionContextMenu: the entries report
// through edited when they change something.
bool CADCanvas::showSelectionContextMenu(QMouseEvent *event) {
    if (!event)
        return false;
    std::unique_ptr<QMenu> menu = selectionContextMenu(event->position());
    if (!menu)
        return false;
    execMenuAt(*menu, event);
    update();
    return true;
}
