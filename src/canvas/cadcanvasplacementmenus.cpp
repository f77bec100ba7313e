// The two context menus of components on the canvas: the menu of a running placement (fix, move again, turn,
// flip, accept, cancel) and the menu of a placed component (pin assignment, move, turn, flip, delete).

#include "cadcanvas.h"

#include "canvasmenuentries.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "userprompts.h"

#include <QMenu>
#include <QMouseEvent>

namespace {

// The returned word is both shown in menu texts and compared by the menu code to tell footprints
// from components. Changing or translating it here alone would break those comparisons.
QString kindOf(const ComponentLibrary::ComponentInstance &instance) {
    return instance.placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY
               ? QStringLiteral("footprint")
               : QStringLiteral("component");
}

const QString kRotationTitle = QStringLiteral("Component rotation");
const QString kRotationLabel = QStringLiteral("Rotation angle (degrees):");
const QString kPlacementTitle = QStringLiteral("Component placement");

} // namespace

// A footprint request falls back to the component library when no footprint callback is set. With
// neither callback available the call does nothing.
void CADCanvas::openLibraryFor(bool footprint) {
    if (footprint && m_openFootprintLibraryCallback)
        m_openFootprintLibraryCallback();
    else if (m_openComponentLibraryCallback)
        m_openComponentLibraryCallback();
}

// Builds the menu for the state the draft is in at this moment; enabled entries and captured
// values are not refreshed while it is open. Returns null without a draft or an active layer.
std::unique_ptr<QMenu> CADCanvas::placementContextMenu(const QPointF &widgetPoint) {
    const ComponentLibrary::ComponentInstance *draft = m_placement.draft();
    if (!draft || !activeLayer())
        return nullptr;
    const QString kind = kindOf(*draft);
    const bool footprint = kind == QLatin1String("footprint");
    const QPointF f = mapToImage(widgetPoint);
    // Decides only whether the position can be fixed at this point; the other entries work
    // wherever the click fell.
    const bool inside = viewTransform().isInvertible() && layerImageRect().contains(f);
    const bool editing = m_placement.isEditing();

    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("componentPlacementContextMenu"));
    menu->addAction(menuText(draft->reference_designator) + QStringLiteral(" — ") + kind + QStringLiteral(" placement"))
        ->setEnabled(false);
    // Three cases: a held draft can be released to move again, a new draft still following the
    // cursor can be fixed here, and a placed component being moved gets just a disabled hint,
    // since it is positioned by dragging.
    if (m_placement.isPositionSet()) {
        addMenuEntry(menu.get(), QStringLiteral("Move ") + kind + QStringLiteral(" again"), [this] {
            // Leftover drag state is cleared so that the next press grabs the draft afresh. The
            // cursor shows the difference in behaviour: an edited component waits to be dragged, a
            // new draft follows the mouse at once.
            m_placement.followCursor();
            clearPlacementDrag();
            setCursor(m_placement.isEditing() ? Qt::OpenHandCursor : Qt::CrossCursor);
            notifyPlacementChanged();
            update();
        });
    } else if (!editing) {
        // The point was captured when the menu was built, so the draft lands where the menu was
        // requested and not where the mouse was when the entry was chosen.
        addMenuEntry(menu.get(), QStringLiteral("Fix position here"), [this, f] {
            m_placement.setPosition(layerPointToMillimeters(f));
            m_placement.holdPosition();
            unsetCursor();
            notifyPlacementChanged();
            update();
        })->setEnabled(inside);
    } else {
        menu->addAction(QStringLiteral("Drag ") + kind + QStringLiteral(" with the left mouse button"))
            ->setEnabled(false);
    }
    addMenuEntry(menu.get(), QStringLiteral("Set rotation angle..."), [this] {
        // The draft is fetched again when the entry runs, instead of keeping the pointer taken
        // while the menu was built.
        const ComponentLibrary::ComponentInstance *current = m_placement.draft();
        if (!current)
            return;
        // A dismissed dialog returns no angle and leaves the rotation alone. An accepted one goes
        // through setPlacementRotation, which tests again that a placement is running.
        const std::optional<double> angle = prompts().askDouble(this, kRotationTitle, kRotationLabel,
                                                                current->rotation_degrees, -360000.0, 360000.0, 3, 1.0);
        if (angle)
            setPlacementRotation(*angle);
    });
    addMenuEntry(menu.get(), QStringLiteral("Flip ") + kind, [this] {
        m_placement.toggleMirror();
        update();
    });
    menu->addSeparator();
    // Can be chosen only when the position is held. If the commit fails, the draft stays active
    // after the warning and can be corrected or cancelled.
    addMenuEntry(menu.get(), QStringLiteral("Accept ") + kind, [this] {
        QString error;
        if (!commitComponentPlacement(&error))
            prompts().warning(this, kPlacementTitle, error);
    })->setEnabled(m_placement.isPositionSet());
    addMenuEntry(menu.get(), QStringLiteral("Cancel ") + kind, [this] { cancelComponentPlacement(); });
    menu->addSeparator();
    addMenuEntry(menu.get(),
                 footprint ? QStringLiteral("Footprint Library...") : QStringLiteral("Component Library..."),
                 [this, footprint] { openLibraryFor(footprint); });
    return menu;
}

// The event is accepted even when no menu could be built, so the click goes no further.
void CADCanvas::showPlacementContextMenu(QMouseEvent *event) {
    if (!event)
        return;
    if (std::unique_ptr<QMenu> menu = placementContextMenu(event->position()))
        execMenuAt(*menu, event);
    event->accept();
}

// An index outside the list ends quietly, including the -1 that the menu passes for an instance
// that is gone. A running placement also blocks the question, because the turn below needs an edit
// of its own.
void CADCanvas::askPlacedComponentRotation(int index) {
    const QList<ComponentLibrary::ComponentInstance> *instances = m_placement.instances();
    if (!instances || index < 0 || index >= instances->size() || m_placement.isActive())
        return;
    const std::optional<double> angle = prompts().askDouble(
        this, kRotationTitle, kRotationLabel, instances->at(index).rotation_degrees, -360000.0, 360000.0, 3, 1.0);
    if (!angle)
        return;
    QString error;
    // Begin, turn and commit run in one go. The false argument keeps the component in place
    // instead of making it ready to be dragged, as startPlacedComponentMove does with true.
    if (m_placement.beginEditAtIndex(index, false, &error)) {
        m_placement.setRotation(*angle);
        if (m_placement.commit(&error)) {
            notifyPlacementChanged();
            notifyLayerModified();
            update();
            return;
        }
        // The failed edit is closed before the warning appears. Left active, it would make every
        // later rotation or flip from the component menu return at its first check.
        m_placement.cancel();
        notifyPlacementChanged();
    }
    // Reached both when the edit could not begin and when its commit failed; error carries the
    // message of whichever step it was.
    prompts().warning(this, kRotationTitle, error);
    update();
}

void CADCanvas::flipPlacedComponent(int index) {
    QString error;
    // With a placement already running the second test is skipped and error stays empty, so the
    // method returns silently. A warning appears only when the controller refused the edit and
    // gave a reason.
    if (m_placement.isActive() || !m_placement.beginEditAtIndex(index, false, &error)) {
        if (!error.isEmpty())
            prompts().warning(this, kPlacementTitle, error);
        return;
    }
    // The flipped component waits, held in place, for the accept or the cancel of the placement menu.
    m_placement.toggleMirror();
    clearPlacementDrag();
    notifyPlacementChanged();
    update();
}

void CADCanvas::deletePlacedComponent(int index) {
    const QList<ComponentLibrary::ComponentInstance> *instances = m_placement.instances();
    if (!instances || index < 0 || index >= instances->size())
        return;
    const ComponentLibrary::ComponentInstance &instance = instances->at(index);
    const bool footprint = kindOf(instance) == QLatin1String("footprint");
    // No is the default button, and any answer other than Yes leaves the component in place.
    const QMessageBox::StandardButton answer =
        prompts().question(this, footprint ? QStringLiteral("Delete footprint") : QStringLiteral("Delete component"),
                           // Composed in the interface language: the designator is the user's and is never translated.
                           Localization::pick("Delete %1 from the CAD layer?", "Удалить %1 с CAD-слоя?")
                               .arg(instance.reference_designator),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // removeSelected takes no index, so the component has to be selected first.
    m_placement.setSelectedIndex(index);
    if (m_placement.removeSelected()) {
        notifyLayerModified();
        update();
    }
}

// Building this menu already has effects: the component becomes selected, the object selection is
// cleared and listeners are notified, even if no entry is chosen afterwards. An index outside the
// list returns null before any of that.
std::unique_ptr<QMenu> CADCanvas::componentContextMenu(int instanceIndex) {
    const QList<ComponentLibrary::ComponentInstance> *instances = m_placement.instances();
    if (!instances || instanceIndex < 0 || instanceIndex >= instances->size())
        return nullptr;
    m_placement.setSelectedIndex(instanceIndex);
    clearSelection();
    notifySelectionChanged();
    update();
    const ComponentLibrary::ComponentInstance instance = instances->at(instanceIndex);
    const QString kind = kindOf(instance);
    const bool footprint = kind == QLatin1String("footprint");
    const ProjectImage *layer = activeLayer();
    // On a hidden or locked layer, or while the original is shown, the changing entries are
    // disabled; inspecting a pin and opening the library do not depend on this.
    const bool editable = !m_showingOriginal && layer && !layer->isLocked() && layer->isVisible();
    // The menu's entries find the instance again by its id when they run.
    const QString id = instance.id;
    // Positions in the list can shift while the menu is open: if the instance at 4 becomes number
    // 3 after an earlier one is removed, the id still finds it. The result is -1 when the id is no
    // longer present.
    auto indexOf = [this, id] {
        const QList<ComponentLibrary::ComponentInstance> *list = m_placement.instances();
        for (int i = 0; list && i < list->size(); ++i) {
            if (list->at(i).id == id)
                return i;
        }
        return -1;
    };

    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("placedComponentContextMenu"));
    const QString name = footprint ? instance.definition_snapshot.footprint.display_name
                                   : instance.definition_snapshot.component.display_name;
    menu->addAction(menuText(instance.reference_designator + QStringLiteral(" — ") + name))->setEnabled(false);

    QMenu *commutation = menu->addMenu(QStringLiteral("Через коммутацию"));
    commutation->setObjectName(QStringLiteral("componentCommutationContextMenu"));
    // Without an assignment callback the whole submenu is disabled, since every entry in it ends
    // in that callback.
    commutation->menuAction()->setEnabled(bool(m_componentAssignmentCallback));
    // An empty pad id with true concerns the component as a whole; the inspection entries below
    // pass one pad id with false.
    QAction *assignments = addMenuEntry(commutation, QStringLiteral("Назначение ножек и коммутации…"), [this, id] {
        if (m_componentAssignmentCallback)
            m_componentAssignmentCallback(id, QString(), true);
    });
    assignments->setObjectName(QStringLiteral("componentElectricalAssignmentsAction"));
    assignments->setEnabled(editable);
    QMenu *inspect = commutation->addMenu(QStringLiteral("Показать цепь от ножки"));
    inspect->setObjectName(QStringLiteral("componentElectricalInspectMenu"));
    for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
        // Each entry keeps its own copy of the id, because its handler runs after the loop and the
        // local instance are gone.
        const QString padId = pad.id;
        QAction *entry = addMenuEntry(
            inspect, QStringLiteral("Ножка %1 — %2").arg(menuText(pad.pin_number), menuText(padId)), [this, id, padId] {
                if (m_componentAssignmentCallback)
                    m_componentAssignmentCallback(id, padId, false);
            });
        entry->setObjectName(QStringLiteral("inspectComponentPad_") + padId);
    }

    menu->addSeparator();
    // Takes no id, unlike the entries below, and so relies on the selection made when the menu was
    // built.
    addMenuEntry(menu.get(), QStringLiteral("Move ") + kind, [this] { startMoveSelection(); })->setEnabled(editable);
    addMenuEntry(menu.get(), QStringLiteral("Set rotation angle..."), [this, indexOf] {
        askPlacedComponentRotation(indexOf());
    })->setEnabled(editable);
    addMenuEntry(menu.get(), QStringLiteral("Flip ") + kind, [this, indexOf] {
        flipPlacedComponent(indexOf());
    })->setEnabled(editable);
    menu->addSeparator();
    addMenuEntry(menu.get(), QStringLiteral("Delete ") + kind, [this, indexOf] {
        deletePlacedComponent(indexOf());
    })->setEnabled(editable);
    menu->addSeparator();
    addMenuEntry(menu.get(),
                 footprint ? QStringLiteral("Footprint Library...") : QStringLiteral("Component Library..."),
                 [this, footprint] { openLibraryFor(footprint); });
    return menu;
}

// The menu is owned here and destroyed after execMenuAt returns. The event is accepted even if the
// index was not valid.
void CADCanvas::showComponentContextMenu(QMouseEvent *event, int instanceIndex) {
    if (!event)
        return;
    if (std::unique_ptr<QMenu> menu = componentContextMenu(instanceIndex))
        execMenuAt(*menu, event);
    event->accept();
}
