// The object context menu of a CAD layer: the commands for the trace, pad, VIA or copper area under the cursor, the
// drawing tools on empty board, paste, undo and redo, and the two library browsers. A running placement and a
// placed component under the cursor have menus of their own; outside the picture only the libraries are offered.

#include "cadcanvas.h"

#include "canvasmenuentries.h"
#include "canvasscale.h"
#include "layerobjectref.h"
#include "objectannotationdialog.h"
#include "objectpicking.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "smdpadtool.h"
#include "smdpadtooldialog.h"
#include "userprompts.h"
#include "viaeditorcommands.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace {

// Object kind names of the menu entries.
QString kindName(ObjectKind kind) {
    // The switch names each kind and has no default, so a compiler can warn when a new kind is
    // left out. Kinds without entries of their own give an empty name; the return after the switch
    // covers values outside the enumeration.
    switch (kind) {
    case ObjectKind::Trace:
        return QStringLiteral("Trace");
    case ObjectKind::Pad:
        return QStringLiteral("Pad");
    case ObjectKind::Via:
        return QStringLiteral("Via");
    case ObjectKind::CopperArea:
        return QStringLiteral("Copper Area");
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return QString();
    }
    return QString();
}

const QString kCadSizeTitle = QStringLiteral("CAD size");
const QString kCalibrateFirst = QStringLiteral("Calibrate the CAD layer first.");

} // namespace

void CADCanvas::setDialogRunner(DialogRunner runner) {
    m_dialogRunner = std::move(runner);
}

// Runs a dialog through the installed runner, or modally with exec() when none is set. Callers
// compare the result with QDialog::Accepted, so a runner has to return the same codes.
int CADCanvas::runDialog(QDialog &dialog) {
    return m_dialogRunner ? m_dialogRunner(dialog) : dialog.exec();
}

void CADCanvas::setStatusMessageCallback(StatusMessageCallback callback) {
    m_statusMessageCallback = std::move(callback);
}

void CADCanvas::setProjectEditedCallback(PlainCallback callback) {
    m_projectEditedCallback = std::move(callback);
}

void CADCanvas::showStatusMessage(const QString &text, int milliseconds) {
    if (m_statusMessageCallback)
        m_statusMessageCallback(text, milliseconds);
}

// The dialog callback is required for editing copper contacts: without it editCopperAreaContacts
// returns at once. The report callback is optional, and its messages are dropped when it is unset.
void CADCanvas::setCopperContactsDialog(CopperContactsDialog dialog, CopperRulesReport report) {
    m_copperContactsDialog = std::move(dialog);
    m_copperRulesReport = std::move(report);
}

// Announces the layer, canvas and selection changes in that order, then schedules a repaint. Some
// callers also use it after a cancelled dialog, so a call does not prove that the layer was
// edited.
void CADCanvas::refreshAfterObjectEdit() {
    notifyLayerModified();
    notifyChanged();
    notifySelectionChanged();
    update();
}

// The entries are added whether or not the callbacks are set. Each callback is tested when its
// entry is chosen, so one installed later still works.
void CADCanvas::addLibraryEntries(QMenu *menu) {
    addMenuEntry(menu, QStringLiteral("Component Library..."), [this] {
        if (m_openComponentLibraryCallback)
            m_openComponentLibraryCallback();
    });
    addMenuEntry(menu, QStringLiteral("Footprint Library..."), [this] {
        if (m_openFootprintLibraryCallback)
            m_openFootprintLibraryCallback();
    });
}

// Adds paste only when the clipboard holds objects, then undo and redo. The layer point is
// captured by value because the handler runs after this call has returned, and it says where the
// group lands.
void CADCanvas::addEditHistoryEntries(QMenu *menu, const QPointF &layerPoint) {
    menu->addSeparator();
    if (m_objectSelection.clipboard().hasObjects()) {
        addMenuEntry(menu, QStringLiteral("Вставить группу сюда"), [this, layerPoint] {
            // A refused paste leaves the selection as it was; the old object and component
            // selections are dropped only after success.
            if (!pasteCanvasObjects(m_objectSelection, boundEditor(), layerPoint))
                return;
            clearSelection();
            m_placement.setSelectedIndex(-1);
            notifySelectionChanged();
            notifyChanged();
            notifyLayerModified();
            update();
        });
    }
    // The enabled state is read from the editor while the menu is being built, not when the entry
    // is chosen.
    addMenuEntry(menu, QStringLiteral("Undo"), [this] { undo(); })->setEnabled(boundEditor().canUndo());
    addMenuEntry(menu, QStringLiteral("Redo"), [this] { redo(); })->setEnabled(boundEditor().canRedo());
}

// Resolves the object to its present index, reads its current texts, shows them in a dialog and
// hands the accepted texts to the editor. The passed index is only a starting hint for the lookup;
// a negative result ends the edit.
void CADCanvas::editObjectAnnotation(const ObjectRef &object, int at) {
    const ProjectImage *layer = activeLayer();
    if (!layer)
        return;
    const ObjectKind kind = object.kind;
    const int index = objectIndexOnActiveLayer(object, at);
    if (index < 0)
        return;
    QString function;
    QString comment;
    // The lambda is generic because the four lists have different element types. It copies both
    // texts out, so nothing refers into the list while the dialog is open, and it rejects an index
    // past the end.
    auto read = [&](const auto &list) {
        if (index >= list.size())
            return false;
        function = list.at(index).annotation_function;
        comment = list.at(index).comment;
        return true;
    };
    // The kind test comes before each read, so only the list of the matching kind is looked at. A
    // kind that is not listed leaves found false and opens no dialog.
    const bool found = (kind == ObjectKind::Trace && read(layer->traces())) ||
                       (kind == ObjectKind::Pad && read(layer->pads())) ||
                       (kind == ObjectKind::Via && read(layer->vias())) ||
                       (kind == ObjectKind::CopperArea && read(layer->copperAreas()));
    if (!found)
        return;
    ObjectAnnotations::Dialog dialog(function, comment, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    const QString newFunction = dialog.functionLabel();
    const QString newComment = dialog.comment();
    // The reference goes along with the index, which was looked up before the dialog ran.
    if (boundEditor().setObjectAnnotation(object, newFunction, newComment, index)) {
        if (m_projectEditedCallback)
            m_projectEditedCallback();
        notifySelectionChanged();
        notifyChanged();
        update();
    } else if (newFunction != function.trimmed() || newComment != comment) {
        // A refused edit is reported only if the user changed something. The stored function is
        // trimmed for the comparison: stored " RESET " and returned "RESET" count as equal, so
        // with the same comment no message appears.
        showStatusMessage(Localization::pick("The layer is locked: the function and comment were not changed.",
                                             "Слой заблокирован: функция и комментарий не изменены."),
                          6000);
    }
}

// Fills the pad tool settings from the stored pad, runs the dialog and applies the accepted
// settings. It needs a calibrated layer, because the dialog works in millimetres while the pad's
// rectangle is in pixels.
void CADCanvas::editPadProperties(const ObjectRef &object, int at) {
    const ProjectImage *layer = activeLayer();
    const double scale = canvasMillimetersPerPixel(layer);
    const int index = objectIndexOnActiveLayer(object, at);
    if (!layer || object.kind != ObjectKind::Pad || index < 0)
        return;
    if (scale <= 0.0) {
        prompts().information(this, kCadSizeTitle, kCalibrateFirst);
        refreshAfterObjectEdit();
        return;
    }
    const CADPad &pad = layer->pads().at(index);
    SmdPadToolSettings settings;
    settings.shape = parsePadShape(pad.shape);
    // A stored millimetre size wins; zero or less means it is derived from the rectangle. With
    // width_mm 0, a rectangle 40 pixels wide and a scale of 0.05 mm per pixel, the dialog starts
    // at 2 mm.
    settings.widthMillimeters = pad.width_mm > 0.0 ? pad.width_mm : pad.rect.width() * scale;
    settings.heightMillimeters = pad.height_mm > 0.0 ? pad.height_mm : pad.rect.height() * scale;
    settings.cornerRadiusMillimeters = pad.corner_radius_mm;
    // The dialog gets the angle relative to the board, which the editor derives from the stored
    // one.
    settings.rotationDegrees = boundEditor().boardPadRotation(pad.rotation_degrees);
    settings.pinNumber = pad.pin_number;
    SmdPadToolDialog dialog(settings, this);
    if (runDialog(dialog) == QDialog::Accepted)
        boundEditor().applyPadSettings(object, dialog.settings(), index);
    refreshAfterObjectEdit();
}

// Asks the installed dialog for clearance, net, refill and contact modes, then lets the editor
// apply them in one call. An empty choice counts as cancelled and changes nothing, not even the
// display.
void CADCanvas::editCopperAreaContacts(const ObjectRef &object, int at) {
    const ProjectImage *layer = activeLayer();
    const int index = objectIndexOnActiveLayer(object, at);
    if (!m_copperContactsDialog || !layer || object.kind != ObjectKind::CopperArea || index < 0)
        return;
    const std::optional<CopperContactsChoice> choice = m_copperContactsDialog(layer->copperAreas().at(index), *layer);
    if (!choice)
        return;
    QString message;
    if (!boundEditor().applyCopperAreaRules(object, choice->clearanceMillimeters, choice->netName, choice->autoRefill,
                                            choice->contactModes, &message, index)) {
        // On failure the editor's message is preferred and its last error fills in when that is
        // empty. The false flag marks the report as a failure, and the refresh below is skipped.
        if (m_copperRulesReport)
            m_copperRulesReport(message.isEmpty() ? boundEditor().lastError() : message, false);
        return;
    }
    notifyChanged();
    notifyLayerModified();
    notifySelectionChanged();
    update();
    // Success can carry a message too. It is reported with true, after the listeners have been
    // told about the change.
    if (!message.isEmpty() && m_copperRulesReport)
        m_copperRulesReport(message, true);
}

// Fills the menu for one object: a heading and the annotation entry, the VIA editor, the
// propagation entries, the commands for its kind, then move, delete and history. Handlers run
// after this function has returned, so they capture by value and fetch the active layer and the
// index anew.
void CADCanvas::addObjectKindEntries(QMenu *menu, ObjectKind kind, int index, const QPointF &layerPoint,
                                     const QPoint &globalPoint) {
    ProjectImage *layer = activeLayer();
    CADLayerEditor &editor = boundEditor();
    const bool editable = editor.isEditableLayerActive();
    const QString name = kindName(kind);
    // Only a VIA can be waiting. While it is, the move, link and delete commands below are held
    // back and the two entries that end the propagation take their place.
    bool waiting = false;
    if (kind == ObjectKind::Via && m_pendingMasterViaCallback)
        waiting = m_pendingMasterViaCallback(layer, index);

    // Disabled and without a handler, this line serves as a heading.
    menu->addAction(name + QStringLiteral(" properties on right"))->setEnabled(false);
    QMenu *properties = menu->addMenu(QStringLiteral("Свойства"));
    // The entries act on the object the menu was opened for, looked up again when one is chosen (its list may have
    // changed while the menu was open); an entry chosen once it is gone does nothing.
    const std::optional<ObjectRef> object = layer ? layerObjectRef(*layer, kind, index) : std::nullopt;
    // Gives the object's present index, or -1 when it cannot be found. A result of zero or more
    // also proves that the reference is set, so handlers may dereference it after that check.
    const auto at = [this, object, index] { return object ? objectIndexOnActiveLayer(*object, index) : -1; };
    addMenuEntry(properties, QStringLiteral("Функция / комментарий…"), [this, object, index] {
        if (object)
            editObjectAnnotation(*object, index);
    })->setEnabled(editable);
    if (kind == ObjectKind::Via && editable) {
        addMenuEntry(menu, QStringLiteral("Редактор VIA..."), [this, at, object, globalPoint] {
            const int index = at();
            if (index < 0)
                return;
            CADLayerEditor &viaEditor = boundEditor();
            if (canvasMillimetersPerPixel(activeLayer()) <= 0.0) {
                prompts().information(this, kCadSizeTitle, kCalibrateFirst);
                refreshAfterObjectEdit();
                return;
            }
            // The link state is noted before the editor opens, because the edit may change it, and
            // the decision to clear the selection below needs the earlier state.
            const bool linked = viaEditor.isLinkedVia(*object, index);
            ViaCommands::Prompts viaPrompts;
            // The VIA editor gets its dialogs and messages through these hooks, so a runner set
            // with setDialogRunner applies to it as well.
            viaPrompts.exec = [this](QDialog &dialog) { return runDialog(dialog); };
            viaPrompts.information = [this](QWidget *parent, const QString &title, const QString &text) {
                prompts().information(parent, title, text);
            };
            viaPrompts.warning = [this](QWidget *parent, const QString &title, const QString &text) {
                prompts().warning(parent, title, text);
            };
            if (!ViaCommands::openViaEditor(this, viaEditor, index, globalPoint, viaPrompts))
                return;
            if (linked)
                clearSelection();
            refreshAfterObjectEdit();
        });
    }
    if (waiting) {
        // Both entries call the same callback; its last argument tells finishing (true) from
        // cancelling the link (false).
        addMenuEntry(menu, QStringLiteral("Завершить распространение"), [this, at] {
            const int index = at();
            if (index < 0)
                return;
            if (m_endViaPropagationCallback)
                m_endViaPropagationCallback(activeLayer(), index, true);
        });
        addMenuEntry(menu, QStringLiteral("Отменить связь"), [this, at] {
            const int index = at();
            if (index < 0)
                return;
            if (m_endViaPropagationCallback)
                m_endViaPropagationCallback(activeLayer(), index, false);
        });
        menu->addSeparator();
    }
    // The object test matters beyond the menu's look: a set reference implies a layer, so the code
    // inside may dereference both without further checks.
    if (editable && !waiting && object) {
        if (kind == ObjectKind::Trace) {
            // This entry carries no index and works on the current selection. That fits because
            // objectContextMenu selects the picked object before the entries are built; the move,
            // corner and delete entries without an index rely on the same order.
            addMenuEntry(menu, QStringLiteral("Continue trace from last point"), [this] { continueSelectedTrace(); });
            addMenuEntry(menu, QStringLiteral("Move trace node"), [this] { editSelectedTraceNodes(); });
            addMenuEntry(menu, QStringLiteral("Edit all Trace corners..."), [this, at] {
                const int index = at();
                // A corner of -1 means no particular one, in contrast to the nearest-corner entry,
                // which passes the number it found.
                if (index >= 0)
                    editTraceCorners(index, -1);
            });
            // Dividing by the zoom keeps the reach at about 10 screen pixels: at zoom 2 it is 5
            // layer pixels. The floor of 0.05 prevents division by zero and caps the reach at 200.
            const int corner = findTraceCornerAt(layer->traces().at(index), layerPoint, 10.0 / std::max(m_zoom, 0.05));
            if (corner >= 0) {
                addMenuEntry(menu, QStringLiteral("Edit nearest Trace corner..."), [this, at, corner] {
                    const int index = at();
                    if (index >= 0)
                        editTraceCorners(index, corner);
                });
            }
            addMenuEntry(menu, QStringLiteral("Edit trace width..."), [this, at, object] {
                const int index = at();
                if (index < 0)
                    return;
                // The layer is read again here, since the prompt needs the width the trace has now
                // and not the one from when the menu was built.
                const ProjectImage *current = activeLayer();
                if (current && index < current->traces().size()) {
                    const std::optional<double> width =
                        prompts().askDouble(this, QStringLiteral("Trace width"), QStringLiteral("Width (mm):"),
                                            current->traces().at(index).width_mm, 0.001, 1000.0, 3, 0.05);
                    if (width)
                        boundEditor().editTraceWidth(*object, *width, index);
                }
                refreshAfterObjectEdit();
            });
        } else if (kind == ObjectKind::Pad) {
            addMenuEntry(menu, QStringLiteral("Edit SMD PAD properties..."),
                         [this, at, object] { editPadProperties(*object, at()); });
            addMenuEntry(menu, QStringLiteral("Rotate PAD 90 degrees"), [this, at, object] {
                const int index = at();
                if (index < 0)
                    return;
                const ProjectImage *current = activeLayer();
                // A quarter turn is relative, so it is added to the stored angle without
                // converting to the board angle and back. The sum is passed on unwrapped: 300
                // becomes 390.
                if (current && index < current->pads().size())
                    boundEditor().setPadRotation(*object, current->pads().at(index).rotation_degrees + 90.0, index);
                refreshAfterObjectEdit();
            });
            addMenuEntry(menu, QStringLiteral("Set PAD rotation angle..."), [this, at, object] {
                const int index = at();
                if (index < 0)
                    return;
                const ProjectImage *current = activeLayer();
                if (!current || index >= current->pads().size())
                    return;
                // The angle is given square to the board, as the levelled screen shows it.
                const std::optional<double> angle = prompts().askDouble(
                    this, QStringLiteral("SMD PAD rotation"), QStringLiteral("Angle (degrees):"),
                    boundEditor().boardPadRotation(current->pads().at(index).rotation_degrees), -360.0, 360.0, 3, 1.0);
                // The prompt showed a board angle, so the answer is converted back before it is
                // stored. Leaving out either conversion would shift the pad by the board's
                // levelling angle. Cancelling or a refused change skips the refresh.
                if (angle && boundEditor().setPadRotation(*object, boundEditor().storedPadRotation(*angle), index))
                    refreshAfterObjectEdit();
            });
            addMenuEntry(menu, QStringLiteral("Duplicate PAD"), [this, at, object] {
                // The editor returns the index of the new pad, or a negative number when none was
                // made. The copy is then selected, so that the next command acts on it and not on
                // the source.
                const int copy = boundEditor().duplicatePad(*object, at());
                if (copy < 0)
                    return;
                selectListObject(ObjectKind::Pad, copy);
                refreshAfterObjectEdit();
            });
            addMenuEntry(menu, QStringLiteral("Move PAD to layer..."), [this, at] {
                const int index = at();
                if (index < 0)
                    return;
                if (m_movePadToLayerCallback)
                    m_movePadToLayerCallback(activeLayer(), index);
            });
        } else if (kind == ObjectKind::CopperArea) {
            addMenuEntry(menu, QStringLiteral("Edit Copper Area corners"), [this] { editSelectedCopperAreaCorners(); });
            addMenuEntry(menu, QStringLiteral("Медная область — контакты и зазоры / Copper contacts..."),
                         [this, at, object] { editCopperAreaContacts(*object, at()); });
        }
        // Whether the VIA is linked decides three things below: the wording of move, the wording
        // of delete, and whether linking to layers is offered.
        const bool linkedVia = kind == ObjectKind::Via && editor.isLinkedVia(*object, index);
        // The plus binds tighter than the conditional, so the name is appended only to the plain
        // wording, as in "Move Pad".
        addMenuEntry(menu,
                     linkedVia ? QStringLiteral("Переместить сквозную VIA (все контакты)")
                               : QStringLiteral("Move ") + name,
                     [this] { startMoveSelection(); });
        if (kind == ObjectKind::Via && !linkedVia) {
            addMenuEntry(menu, QStringLiteral("Link Via to layers..."), [this, at] {
                const int index = at();
                if (index < 0)
                    return;
                if (m_linkViaCallback)
                    m_linkViaCallback(activeLayer(), index);
            });
        }
        QString deleteText = QStringLiteral("Delete ") + name;
        // Only the wording depends on the link and the layer side; the handler is the same
        // commitDelete in all cases. The text has to tell the user how far the deletion reaches:
        // one INNER contact, or the VIA on all layers.
        if (linkedVia)
            deleteText = layer->gerberLayerSide() == QLatin1String("INNER")
                             ? QStringLiteral("Удалить контакт INNER (сохранить проход)")
                             : QStringLiteral("Удалить сквозную VIA на всех слоях");
        addMenuEntry(menu, deleteText, [this] { commitDelete(); });
    }
    // History and paste need only an editable layer, so they are also offered for a VIA that is
    // waiting.
    if (editable)
        addEditHistoryEntries(menu, layerPoint);
}

// Chooses the menu by the first test that matches: no menu without a CAD layer, the libraries
// outside the picture, a running placement, a placed component, then the object or empty board.
// The later steps also change the selection, so building the menu is not a pure query.
std::unique_ptr<QMenu> CADCanvas::objectContextMenu(const QPointF &widgetPoint, const QPoint &globalPoint) {
    ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return nullptr;
    const QPointF p(mapToScene(widgetPoint.toPoint()));
    if (!layerImageRect().contains(p))
        return libraryMenu();
    // This comes before the lookups, so a click during placement neither picks nor deselects what
    // lies beneath the draft.
    if (m_placement.isActive())
        return placementContextMenu(widgetPoint);
    // Without a scale there is no millimetre position to look a placed component up at (nor is one drawn).
    if (canvasMillimetersPerPixel(layer) > 0.0) {
        const int instance = m_placement.instanceAt(layer->id(), layer->mapPixelToMillimeters(p), placementTolerance());
        if (instance >= 0)
            return componentContextMenu(instance);
    }

    // The click has missed the placed components, so their selection is dropped before a layer
    // object is picked.
    m_placement.setSelectedIndex(-1);
    CADLayerEditor &editor = boundEditor();
    const ObjectPick pick = pickObjectAt(*layer, p, pickTolerance(), editor.spatialIndex());
    // Both parts are needed: the kind is optional and is dereferenced further down, and the index
    // must point to an object.
    const bool picked = pick.kind() && pick.index >= 0;
    if (picked) {
        // The selection has to be set before the menu is filled, because several entries act on it
        // and not on the picked index.
        selectPicked(pick);
    } else {
        clearSelection();
    }
    notifySelectionChanged();
    update();
    const bool editable = editor.isEditableLayerActive();

    // The canvas is the Qt parent, yet the returned pointer owns the menu. Qt takes a deleted
    // child off its parent's list, so there is no double deletion as long as the menu goes before
    // the canvas.
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("canvasObjectContextMenu"));
    if (layer->gerberLayerType() == QLatin1String("BOARD_OUTLINE") && m_activateActionCallback) {
        addMenuEntry(menu.get(), QStringLiteral("Board Outline — редактор контура…"), [this] {
            // The outline editor opens once this menu has closed.
            QTimer::singleShot(0, this, [this] {
                // The callback is tested again because it may have been replaced or cleared
                // between building the menu and this deferred call. Passing the canvas as context
                // drops the call if the canvas is destroyed first.
                if (m_activateActionCallback)
                    m_activateActionCallback();
            });
        })->setEnabled(editable);
        menu->addSeparator();
    }
    if (picked) {
        addObjectKindEntries(menu.get(), *pick.kind(), pick.index, p, globalPoint);
    } else if (editable) {
        // Makes a handler for one drawing tool. The inner lambda copies the tool, because the
        // parameter is gone by the time the entry is chosen.
        auto tool = [this](PCBDrawingTool chosen) {
            return [this, chosen] {
                if (m_toolRequestCallback)
                    m_toolRequestCallback(chosen);
            };
        };
        addMenuEntry(menu.get(), QStringLiteral("Draw trace..."), tool(PCBDrawingToolTrace));
        QMenu *pads = menu->addMenu(QStringLiteral("Place SMD PAD"));
        addMenuEntry(pads, QStringLiteral("Rectangle..."), tool(PCBDrawingToolRectPad));
        addMenuEntry(pads, QStringLiteral("Rounded rectangle..."), tool(PCBDrawingToolRoundedRectPad));
        addMenuEntry(pads, QStringLiteral("Oval..."), tool(PCBDrawingToolOvalPad));
        addMenuEntry(pads, QStringLiteral("Round..."), tool(PCBDrawingToolRoundPad));
        addMenuEntry(menu.get(), QStringLiteral("Place via..."), tool(PCBDrawingToolVia));
        // Spaces and letter case are ignored here, so " copper " counts as copper. On other layer
        // types both area entries stay visible but disabled, while traces, pads and VIAs remain
        // available.
        const bool copper = layer->gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
        addMenuEntry(menu.get(), QStringLiteral("Draw rectangular Copper Area"),
                     tool(PCBDrawingToolRectangularCopperArea))
            ->setEnabled(copper);
        addMenuEntry(menu.get(), QStringLiteral("Draw polygon Copper Area"), tool(PCBDrawingToolPolygonCopperArea))
            ->setEnabled(copper);
        addEditHistoryEntries(menu.get(), p);
    }
    // The libraries close the menu even on a layer that cannot be edited, where no drawing or
    // history entries were added.
    menu->addSeparator();
    addLibraryEntries(menu.get());
    return menu;
}

void CADCanvas::showObjectContextMenu(QMouseEvent *event) {
    if (!event)
        return;
    // The pointer lives only as long as this if statement, so the menu is destroyed as soon as
    // execMenuAt returns.
    if (std::unique_ptr<QMenu> menu = objectContextMenu(event->position(), event->globalPosition().toPoint()))
        execMenuAt(*menu, event);
    // The event is accepted even when there was no menu to show, which keeps Qt from passing the
    // click on to the parent widget.
    event->accept();
}
