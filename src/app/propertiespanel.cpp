/*
 * Fills the panel of the selected CAD object and sends the user's changes of size, status and
 * comment back through the canvas's layer editor. updatePropertiesPanel() writes the widgets and
 * notes the shown object in the session; the setters look that object up again through
 * editableSelection() before they write. While the widgets are being filled, panel.updating is
 * set, so their change signals are not taken for edits. A size edit changes the layer at once but
 * leaves the connectivity pending until a timer calls flushPropertiesPanelRebuild().
 * buildPropertiesPanel() has to run before connectPropertiesPanel(), which does nothing without
 * the group.
 */
#include "propertiespanel.h"

#include "electricalviews.h"
#include "electricalviewstate.h"

#include "applicationmenutranslator.h"
#include "asyncconnectivityrebuild.h"
#include "boardlevelling.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "connectionend.h"
#include "electricalrebuild.h"
#include "layeredithandler.h"
#include "layerobjectref.h"
#include "mainwindowcontext.h"
#include "netnames.h"
#include "networks.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "resistorpassthrough.h"
#include "shownlayernames.h"
#include "smdpadtool.h"
#include "synchronizationcommands.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// One step of the last decimal the size field shows, and its lower limit. Traces and VIAs are
// raised to it for display, so a stored width of 0 appears as 0.001.
constexpr double kLeastSize = 0.001;
// How long the size edits wait for a further step before the connectivity follows them.
constexpr int kRebuildDelayMilliseconds = 400;

// Always three decimals with a point, whatever the system locale: 1.23456 becomes "1.235" and 2
// becomes "2.000".
QString number(double value) {
    return QString::number(value, 'f', 3);
}

// A label that shows what the project holds (ids, names, nets): plain text, never translated.
QLabel *valueLabel(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    // Without this QLabel would guess the format, and a name containing markup would be rendered
    // instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long id or name is cut at the dock's edge (its tool tip holds it whole) instead of widening the dock.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    // Fixed words put into such a label therefore have to be translated before setText(), as
    // showGeometry() and showConnections() do.
    Localization::keepUserTexts(label);
    return label;
}

// The index may be stale after objects were removed, so it is checked against the present count:
// with three traces 0 to 2 pass, 3 and -1 do not. Callers may then use at(index) without a further
// check.
bool isValidSelection(const ProjectImage *layer, std::optional<ObjectKind> kind, int index) {
    return layer && kind && layer->layerKind() == QLatin1String("CAD") && index >= 0 &&
           index < layerObjectCount(*layer, *kind);
}

// Expects a valid selection and an open session and project, which updatePropertiesPanel() has
// checked through isValidSelection() and the session test.
void showConnections(MainWindowContext &context, const ProjectImage &layer, ObjectKind kind, int index) {
    PropertiesPanelState &panel = context.properties;
    // Until the connectivity is up to date again the networks are not asked for, so an outdated
    // net is not shown as the current one.
    if (!connectivityTrusted(context)) {
        panel.network->setText(Localization::interfaceText(QStringLiteral("Пересчёт / не проверено")));
        panel.connections->setText(QStringLiteral("…"));
        return;
    }
    const CADProject &project = *context.project;
    const std::optional<ObjectRef> end = Electrical::connectionEndAt(layer, kind, index);
    Electrical::NetworkQueryIndex &queries = context.session->networkQueries;
    // An object without a connection end gets an empty result, which reads as 0 connections and
    // "not connected".
    const Electrical::NetworkQueryIndex::ObjectConnections connections =
        end ? queries.connectionsOf(project, *end) : Electrical::NetworkQueryIndex::ObjectConnections();
    // This counts connection records, not networks, so it can differ from the number of entries
    // listed in the network line.
    const int count = connections.records;
    const QStringList &networks = connections.networks;
    QStringList entries;
    for (const QString &network : std::as_const(networks)) {
        // A network N1 with the label GND is listed as "GND · N1"; without a label its id stands
        // alone.
        const QString label = queries.networkNetLabel(project, network);
        entries.append(label.isEmpty() ? network : label + QStringLiteral(" · ") + network);
    }
    QString network = entries.isEmpty() ? Localization::interfaceText(QStringLiteral("Не подключено"))
                                        : entries.join(QStringLiteral(", "));
    panel.connections->setText(QString::number(count));
    // The net's continuation through assigned two-pin resistors, when asked for and the net is one.
    ElectricalViewState &views = context.session->electricalViews;
    const QAction *resistorPath = context.actions.resistorPath;
    // The path starts from the highlighted network, which highlightNetworkOfSelection() has dealt
    // with before this function runs. An object on several networks has no single starting point,
    // so nothing is added for it.
    if (resistorPath && resistorPath->isChecked() && networks.size() == 1 && !views.highlightedNetwork.isEmpty()) {
        const Electrical::ResistorPathResult path =
            Electrical::resistorPassThroughPath(project, views.highlightedNetwork);
        // Stored before highlightNetwork() is called below, so that the highlight is redone with
        // the networks reached through the resistors known.
        views.reachedNetworks = path.reachedNetworks;
        const QString text = path.reachedNetworks.isEmpty()
                                 ? Localization::interfaceText(Electrical::resistorPassThroughMessage(path))
                                 : Localization::interfaceText(QStringLiteral("через %1: %2 сетей"))
                                       .arg(path.resistorReferences.join(QStringLiteral(", ")))
                                       .arg(path.reachedNetworks.size());
        network += QStringLiteral(" | ") + text;
        highlightNetwork(context);
    }
    panel.network->setText(network);
}

const QString kSizeSuffix = QStringLiteral(" mm");

// A value the spin box shows already (to its three decimals) is left alone, so that a refill does not disturb the
// engineer typing in it.
void setSize(PropertiesPanelState &panel, double millimeters) {
    // An empty text is what showNoSize() leaves behind. The number kept inside the spin box says
    // nothing then, so it is not compared.
    if (panel.size->cleanText().isEmpty()) {
        // Setting the suffix shows a number again; the value below is then always written.
        panel.size->setSuffix(kSizeSuffix);
        panel.size->setValue(millimeters);
        return;
    }
    // Half of the last decimal. With 0.250 in the field, a stored 0.2504 differs by 0.0004 and is
    // left alone, while 0.2506 differs by 0.0006 and is written, appearing as 0.251.
    if (std::abs(panel.size->value() - millimeters) >= 0.0005)
        panel.size->setValue(millimeters);
}

// An object without a size in millimetres, or none at all: the field is disabled and shows nothing.
void showNoSize(PropertiesPanelState &panel) {
    panel.size->setEnabled(false);
    // clear() keeps the suffix, so it is removed first or " mm" would remain in the empty field.
    // Setting a suffix also redraws the number, which is why clear() comes last.
    panel.size->setSuffix(QString());
    panel.size->clear();
}

// With no object of the layer to edit, the editors are disabled and empty.
void clearEditors(PropertiesPanelState &panel) {
    // Call this only while panel.updating is set: emptying the comment emits textChanged, and the
    // empty text could otherwise be stored as the object's comment.
    showNoSize(panel);
    panel.status->setCurrentIndex(-1);
    panel.comment->clear();
    for (QWidget *editor : std::initializer_list<QWidget *>{panel.status, panel.comment, panel.deleteButton})
        editor->setEnabled(false);
}

// A pad's rotation is shown square to the board: the stored one plus the turn that levels the board.
void showGeometry(PropertiesPanelState &panel, const ProjectImage &layer, ObjectKind kind, int index,
                  double boardTurnDegrees) {
    // A scale of zero or less means the layer is not calibrated; pads and copper areas then give
    // their dimensions in pixels.
    const double mm = layer.millimetersPerPixel();
    const bool calibrated = mm > 0.0;
    switch (kind) {
    case ObjectKind::Trace: {
        const CADTrace &trace = layer.traces().at(index);
        panel.id->setText(trace.id);
        panel.type->setText(Localization::pick("Trace", "Trace"));
        const QString radius =
            trace.corner_radius_mm > 0.0 ? QStringLiteral(" %1 mm").arg(number(trace.corner_radius_mm)) : QString();
        panel.geometry->setText(Localization::interfaceText(QStringLiteral("%1 points / %2 / %3%4"))
                                    .arg(trace.points.size())
                                    .arg(trace.unfinished ? Localization::pick("Unfinished", "Не завершена")
                                                          : Localization::pick("Finished", "Завершена"),
                                         trace.corner_style, radius));
        // A trace keeps its width in millimetres, so it can be edited without a calibration,
        // unlike a VIA below.
        panel.size->setEnabled(!layer.isLocked());
        setSize(panel, std::max(kLeastSize, trace.width_mm));
        break;
    }
    case ObjectKind::Pad: {
        const CADPad &pad = layer.pads().at(index);
        panel.id->setText(pad.id);
        panel.type->setText(QStringLiteral("SMD PAD ") + padShapeName(parsePadShape(pad.shape)));
        // A width stored in millimetres wins over the drawn rectangle. Without one, 40 px at 0.05
        // mm per pixel give 2 mm; on a layer with scale 0 the result is 0 and the size field stays
        // empty.
        const double width = pad.width_mm > 0.0 ? pad.width_mm : pad.rect.width() * mm;
        if (calibrated) {
            const double height = pad.height_mm > 0.0 ? pad.height_mm : pad.rect.height() * mm;
            const QString pin = pad.pin_number.isEmpty() ? QString() : QStringLiteral(", PIN ") + pad.pin_number;
            // The inner fmod may leave a negative angle, so 360 is added and the remainder taken
            // again: 350 + 20 gives 10, and 10 - 30 gives 340. With no board turn the stored angle
            // is shown as it is, even outside 0 to 360.
            const double shown =
                boardTurnDegrees == 0.0
                    ? pad.rotation_degrees
                    : std::fmod(std::fmod(pad.rotation_degrees + boardTurnDegrees, 360.0) + 360.0, 360.0);
            panel.geometry->setText(
                QStringLiteral("%1 x %2 mm, %3 deg%4").arg(number(width), number(height), number(shown), pin));
        } else {
            panel.geometry->setText(QStringLiteral("%1 x %2 px").arg(pad.rect.width()).arg(pad.rect.height()));
        }
        // The pad's own width, read only: its size is edited with its shape in the pad dialog.
        if (width > 0.0) {
            panel.size->setEnabled(false);
            setSize(panel, width);
        } else {
            showNoSize(panel);
        }
        break;
    }
    case ObjectKind::Via: {
        const CADVia &via = layer.vias().at(index);
        panel.id->setText(via.id);
        panel.type->setText(QStringLiteral("Via"));
        // The fractional centre is preferred where there is one. The coordinates are shown as
        // stored, without conversion to millimetres, hence no unit in the text.
        const QPointF center = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        panel.geometry->setText(QStringLiteral("X %1, Y %2").arg(number(center.x()), number(center.y())));
        // The copper diameter the manufacturing output uses; the radius only when none is stored.
        if (calibrated) {
            panel.size->setEnabled(!layer.isLocked());
            setSize(panel, std::max(kLeastSize, viaCopperDiameterMillimeters(via, mm)));
        } else {
            showNoSize(panel);
        }
        break;
    }
    case ObjectKind::CopperArea: {
        const CopperArea &area = layer.copperAreas().at(index);
        panel.id->setText(area.id);
        // Case and surrounding blanks do not matter, and every other word, an empty one included,
        // is shown as a polygon.
        panel.type->setText(area.shape.trimmed().toUpper() == QLatin1String("RECTANGLE")
                                ? Localization::pick("Copper Area — Rectangle", "Область меди — прямоугольник")
                                : Localization::pick("Copper Area — Polygon", "Область меди — полигон"));
        const QRect box = area.boundingRect();
        // A void has its corners in a list of its own, so the outline is counted only for copper
        // that is not a void.
        const qsizetype vertices = area.copper_void ? area.void_points.size() : area.outline.size();
        if (calibrated)
            panel.geometry->setText(Localization::interfaceText(QStringLiteral("%1 x %2 mm, %3 vertices"))
                                        .arg(number(box.width() * mm), number(box.height() * mm))
                                        .arg(vertices));
        else
            panel.geometry->setText(Localization::interfaceText(QStringLiteral("%1 x %2 px, %3 vertices"))
                                        .arg(box.width())
                                        .arg(box.height())
                                        .arg(vertices));
        showNoSize(panel);
        break;
    }
    // Listed by name instead of a default branch, so that a compiler warning about unhandled
    // enumerators can point here when a kind is added.
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        break;
    }
}

// One text field of a trace, pad, VIA or copper area (the kinds whose status and comment the panel edits);
// empty for the other kinds.
template <typename Field> QString copperObjectText(const ProjectImage &layer, ObjectKind kind, int index, Field field) {
    // The inner lambda is compiled for each list type that visitLayerList() hands over, so the
    // field function has to be generic and its member must exist in all those object types.
    return visitLayerList(
        layer, kind, [&](const auto &list) { return field(list.at(index)); }, QString());
}

QString statusOf(const ProjectImage &layer, ObjectKind kind, int index) {
    return copperObjectText(layer, kind, index, [](const auto &object) { return object.status; });
}

QString commentOf(const ProjectImage &layer, ObjectKind kind, int index) {
    return copperObjectText(layer, kind, index, [](const auto &object) { return object.comment; });
}

// The tool tips hold the full text of the object shown before, so they are emptied together with
// the labels.
void showNothingSelected(PropertiesPanelState &panel) {
    panel.group->setEnabled(false);
    for (QLabel *label : {panel.id, panel.layer, panel.network})
        label->setToolTip(QString());
    panel.id->setText(Localization::interfaceText(QStringLiteral("Объект не выбран")));
    for (QLabel *label : {panel.type, panel.layer, panel.geometry, panel.network, panel.connections})
        label->setText(QStringLiteral("-"));
    clearEditors(panel);
}

void showStatus(MainWindowContext &context, const QString &text) {
    // The message disappears by itself after 7 seconds; without a window it is dropped.
    if (context.window)
        context.window->statusBar()->showMessage(text, 7000);
}

// The selected object on its layer, when the selection still names an object on a layer that may be edited here.
// The canvas edits its own active layer; the panel never writes to another one. A locked layer refuses the edit and
// says so.
struct EditableSelection {
    // Borrowed from the project, so it is good only for the edit at hand and must not be kept.
    ProjectImage *layer = nullptr;
    ObjectRef object;
    ObjectKind kind = ObjectKind::Trace;
    // Position in the layer's list of this kind, valid until that list changes.
    int index = -1;
};

// The gate for the size, status and comment setters: an empty result means the change must not be
// written. The updating flag is tested first, which stops the signals the panel causes while
// filling itself.
std::optional<EditableSelection> editableSelection(MainWindowContext &context) {
    if (context.properties.updating || !context.session || !context.project || !context.canvas)
        return std::nullopt;
    const SelectedObject &selected = context.session->selection;
    if (!selected.object)
        return std::nullopt;
    const ObjectRef &object = *selected.object;
    ProjectImage *layer = context.project->findLayer(object.layerId);
    if (!layer || context.canvas->activeLayerId() != object.layerId)
        return std::nullopt;
    // At the index it was shown at while that still holds it, else wherever its id is now.
    const int index = context.canvas->objectIndexOnActiveLayer(object, selected.index);
    if (!isValidSelection(layer, object.kind, index))
        return std::nullopt;
    if (layer->isLocked()) {
        showStatus(context, Localization::interfaceText(QStringLiteral("Слой «%1» заблокирован: объект не изменён."))
                                .arg(layer->name().isEmpty() ? layer->id() : layer->name()));
        // The widget already shows the refused change, so the panel is refilled from the layer.
        // The signals of that refill return at the updating check and do not come back here.
        refreshPropertiesPanel(context);
        return std::nullopt;
    }
    return EditableSelection{layer, object, object.kind, index};
}

// For status and comment only: they leave the geometry alone, so no connectivity rebuild is
// scheduled, unlike after a size edit.
void objectEdited(MainWindowContext &context) {
    context.markProjectChanged();
    if (context.canvas)
        context.canvas->update();
}

} // namespace

// The group belongs to the parent widget and the other widgets to the group; the panel state only
// points to them. Signals are not connected here, so the initial values set below do not reach the
// setters.
QWidget *buildPropertiesPanel(MainWindowContext &context, QWidget *parent) {
    PropertiesPanelState &panel = context.properties;
    auto *group = new QGroupBox(QStringLiteral("Выбранный CAD-объект"), parent);
    group->setObjectName(QStringLiteral("selectedObjectGroup"));
    group->setEnabled(false);
    auto *form = new QFormLayout(group);
    panel.id = valueLabel(group, QStringLiteral("Объект не выбран"));
    panel.type = valueLabel(group, QStringLiteral("-"));
    panel.layer = valueLabel(group, QStringLiteral("-"));
    panel.geometry = valueLabel(group, QStringLiteral("-"));
    panel.network = valueLabel(group, QStringLiteral("-"));
    panel.network->setWordWrap(true);
    panel.connections = valueLabel(group, QStringLiteral("-"));
    form->addRow(QStringLiteral("ID:"), panel.id);
    form->addRow(QStringLiteral("Тип:"), panel.type);
    form->addRow(QStringLiteral("Слой:"), panel.layer);
    form->addRow(QStringLiteral("Геометрия:"), panel.geometry);
    form->addRow(QStringLiteral("Электрическая сеть:"), panel.network);
    form->addRow(QStringLiteral("Соединения:"), panel.connections);
    panel.size = new QDoubleSpinBox(group);
    panel.size->setObjectName(QStringLiteral("selectedObjectSize"));
    panel.size->setRange(kLeastSize, 1000.0);
    panel.size->setDecimals(3);
    panel.size->setSuffix(kSizeSuffix);
    panel.size->setValue(kLeastSize);
    form->addRow(QStringLiteral("Ширина / диаметр:"), panel.size);
    panel.status = new QComboBox(group);
    panel.status->setObjectName(QStringLiteral("selectedObjectStatus"));
    // Each item holds the word the project stores; its text follows the interface language.
    for (const char *status : {"Recognized", "Verified", "Corrected", "Manual"})
        panel.status->addItem(QString::fromLatin1(status), QString::fromLatin1(status));
    form->addRow(QStringLiteral("Статус:"), panel.status);
    panel.comment = new QTextEdit(group);
    panel.comment->setObjectName(QStringLiteral("selectedObjectComment"));
    // Only plain text is stored, so formatting is dropped on pasting instead of being shown and
    // then lost.
    panel.comment->setAcceptRichText(false);
    panel.comment->setPlaceholderText(QStringLiteral("Комментарий к выбранному CAD-объекту"));
    panel.comment->setMaximumHeight(90);
    form->addRow(QStringLiteral("Комментарий:"), panel.comment);
    panel.deleteButton = new QPushButton(QStringLiteral("Удалить выбранный CAD-объект"), group);
    panel.deleteButton->setObjectName(QStringLiteral("selectedObjectDelete"));
    form->addRow(panel.deleteButton);
    panel.rebuildTimer = new QTimer(group);
    // start() on a running timer begins the wait anew, so size steps at 0, 300 and 600 ms end in
    // one timeout at about 1000 ms. The timer is a child of the group and goes with it.
    panel.rebuildTimer->setSingleShot(true);
    panel.rebuildTimer->setInterval(kRebuildDelayMilliseconds);
    panel.group = group;
    return group;
}

void connectPropertiesPanel(MainWindowContext &context) {
    PropertiesPanelState &panel = context.properties;
    if (!panel.group)
        return;
    // The lambdas hold a plain pointer, so the context has to outlive the panel. The group is the
    // receiver in the connections, which therefore end when it is destroyed.
    MainWindowContext *ctx = &context;
    // The spin box also reports intermediate values while digits are typed, so one typed size can
    // cause several calls. The undo run and the rebuild timer gather them.
    QObject::connect(panel.size, &QDoubleSpinBox::valueChanged, panel.group,
                     [ctx](double value) { setSelectedObjectSize(*ctx, value); });
    // Leaving the field (or Enter) ends a run of size steps: the next change is an undo step of its own.
    QObject::connect(panel.size, &QDoubleSpinBox::editingFinished, panel.group, [ctx] {
        if (ctx->session)
            ++ctx->session->selection.sizeRun;
    });
    QObject::connect(panel.rebuildTimer, &QTimer::timeout, panel.group, [ctx] { flushPropertiesPanelRebuild(*ctx); });
    QObject::connect(panel.status, &QComboBox::currentIndexChanged, panel.group, [ctx](int index) {
        const QComboBox *status = ctx->properties.status;
        // Emptying the selection in clearEditors() reports index -1, which has no stored word
        // behind it.
        if (index >= 0)
            setSelectedObjectStatus(*ctx, status->itemData(index).toString());
    });
    QObject::connect(panel.comment, &QTextEdit::textChanged, panel.group, [ctx] { setSelectedObjectComment(*ctx); });
    // Deleting uses the canvas's own selection and does not pass editableSelection(); for a locked
    // layer updatePropertiesPanel() disables the button instead.
    QObject::connect(panel.deleteButton, &QPushButton::clicked, panel.group, [ctx] {
        if (ctx->canvas)
            ctx->canvas->commitDelete();
    });
}

// Fills the panel for one object of a layer, or empties it when the selection is not valid. A null
// layer, a missing kind and an index of -1 are all accepted as "nothing selected".
void updatePropertiesPanel(MainWindowContext &context, const ProjectImage *layer,
                           std::optional<ObjectKind> selectedKind, int index) {
    PerfTrace trace("properties.panel.update", 0.0);
    // Done before the group is checked, so the highlight follows the selection even without a
    // panel, and before showConnections(), which reads the highlighted network.
    highlightNetworkOfSelection(context, layer, selectedKind, index);
    PropertiesPanelState &panel = context.properties;
    if (!panel.group)
        return;
    // Every way out below this line has to reset the flag; left set, it would make
    // editableSelection() refuse all later edits.
    panel.updating = true;
    const bool valid = context.session && isValidSelection(layer, selectedKind, index);
    if (context.session) {
        SelectedObject &selected = context.session->selection;
        std::optional<ObjectRef> shown;
        if (valid)
            shown = ObjectRef{*selectedKind, layer->id(), layerObjectId(*layer, *selectedKind, index)};
        // Another object, or the same one at another index, starts a new run of size steps.
        // Refilling the panel for the same object keeps the run, which is needed because
        // setSelectedObjectSize() refills it after each step.
        if (!valid || shown != selected.object || index != selected.index)
            ++selected.sizeRun;
        selected.object = shown;
        selected.index = valid ? index : -1;
    }
    if (!valid) {
        showNothingSelected(panel);
        panel.updating = false;
        return;
    }
    const ObjectKind kind = *selectedKind;
    panel.group->setEnabled(true);
    panel.layer->setText(layer->name().isEmpty() ? layer->id() : shownLayerName(layer->name()));
    // The turn is worked out from all layers of the project together with this one, so a pad's
    // shown angle can change when its stored rotation does not.
    showGeometry(panel, *layer, kind, index, layerLevellingDegrees(context.project->layers(), *layer));
    showConnections(context, *layer, kind, index);
    const bool unlocked = !layer->isLocked();
    panel.status->setEnabled(unlocked);
    panel.comment->setEnabled(unlocked);
    panel.deleteButton->setEnabled(unlocked);
    const QString status = statusOf(*layer, kind, index);
    // The search goes by the stored word, not the translated text, and respects case: "manual"
    // does not match "Manual".
    int item = panel.status->findData(status, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A word outside the built-in four is added as an item of its own, so that the project's
    // status is shown unchanged. The item stays in the list for objects shown later.
    if (item < 0) {
        panel.status->addItem(status, status);
        item = panel.status->count() - 1;
    }
    panel.status->setCurrentIndex(item);
    const QString comment = commentOf(*layer, kind, index);
    // setPlainText() would put the cursor back to the start and drop the field's undo history, so
    // equal text is left alone. This matters when a refresh arrives while the user is typing.
    if (panel.comment->toPlainText() != comment)
        panel.comment->setPlainText(comment);
    for (QLabel *label : {panel.id, panel.layer, panel.network})
        label->setToolTip(label->text().toHtmlEscaped());
    panel.updating = false;
}

// Shows ready-made texts for a footprint pin, which is not an object of a layer. The panel is read
// only in this state: the editors are emptied, and the setters find no selected object.
void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties) {
    if (!context.session)
        return;
    // Kept in the session even when no panel has been built.
    context.session->electricalViews.pinProperties = properties;
    PropertiesPanelState &panel = context.properties;
    if (!panel.group)
        return;
    panel.updating = true;
    SelectedObject &selected = context.session->selection;
    // Ends the size run of the object shown before, so that selecting it again later starts a new
    // undo step.
    if (selected.object)
        ++selected.sizeRun;
    selected.object.reset();
    selected.index = -1;
    panel.group->setEnabled(true);
    panel.id->setText(properties.id);
    panel.type->setText(properties.type);
    panel.layer->setText(properties.layer);
    panel.geometry->setText(properties.geometry);
    panel.network->setText(properties.net);
    panel.connections->setText(properties.connections);
    clearEditors(panel);
    for (QLabel *label : {panel.id, panel.layer, panel.network})
        label->setToolTip(label->text().toHtmlEscaped());
    panel.updating = false;
}

// The canvas's selection is the source here, not the one noted in the session;
// updatePropertiesPanel() then brings the session in line with it.
void refreshPropertiesPanel(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    if (!canvas) {
        updatePropertiesPanel(context, nullptr, std::nullopt, -1);
        return;
    }
    updatePropertiesPanel(context, canvas->activeLayer(), canvas->selectedObjectKind(), canvas->selectedObjectIndex());
}

// Writes one size step: the editor changes the layer, the connectivity rebuild is put off, and the
// panel is refilled from the result.
void setSelectedObjectSize(MainWindowContext &context, double millimeters) {
    const std::optional<EditableSelection> selection = editableSelection(context);
    if (!selection)
        return;
    const SelectedObject &selected = context.session->selection;
    ProjectImage *layer = selection->layer;
    // Copied so that the layer can be looked up again after the edit instead of being reached
    // through the earlier pointer.
    const QString layerId = layer->id();
    const ObjectKind kind = selection->kind;
    const int index = selection->index;
    CADLayerEditor &editor = context.canvas->layerEditor();
    // Every step of one run of this object's size is one undo step.
    const QString previousRun = editor.undoRunKey();
    // Steps with an equal key belong together. The key holds run, layer, kind and object id, so
    // going from run 7 to run 8 separates two edits of the same trace, and two objects never share
    // a key within one run.
    editor.setUndoRunKey(QStringLiteral("properties size %1 %2 %3 %4")
                             .arg(selected.sizeRun)
                             .arg(layerId)
                             .arg(static_cast<int>(kind))
                             .arg(layerObjectId(*layer, kind, index)));
    // Pads and copper areas match neither branch and stay unchanged, since the panel does not
    // offer their size for editing.
    bool changed = false;
    if (kind == ObjectKind::Trace) {
        changed = editor.editTraceWidth(selection->object, millimeters, index);
    } else if (kind == ObjectKind::Via && layer->millimetersPerPixel() > 0.0) {
        // The diameter is the VIA's copper; an uncalibrated layer cannot tell its size in millimetres. A linked
        // VIA is checked against its link on the other layers.
        QString error;
        changed = editor.editVia(selection->object, millimeters, 0.0, &error, index);
        if (!changed && !error.isEmpty())
            showStatus(context, Localization::interfaceText(error));
    }
    // Put back whether or not the edit succeeded, or later edits of another sort would carry the
    // key of this size run.
    editor.setUndoRunKey(previousRun);
    if (changed) {
        context.markProjectChanged();
        scheduleConnectivityRebuild(context);
    }
    // Also done after a refused edit, so that the field goes back from the typed number to the
    // size the layer holds.
    updatePropertiesPanel(context, context.project->findLayer(layerId), kind, index);
    if (context.canvas)
        context.canvas->update();
    composeSynchronizedOverlay(context);
}

// The flag in the session says that a rebuild is owed; the timer only decides when. Without a
// timer the flag stays set until flushPropertiesPanelRebuild() or the cancel function is called.
void scheduleConnectivityRebuild(MainWindowContext &context) {
    if (!context.session)
        return;
    context.session->selection.rebuildPending = true;
    if (context.properties.rebuildTimer)
        context.properties.rebuildTimer->start();
}

// True from a size edit until it is flushed or cancelled; without a session it is false.
bool propertiesPanelRebuildPending(const MainWindowContext &context) {
    return context.session && context.session->selection.rebuildPending;
}

// Drops the wait only: the size itself is already in the layer. Flag and timer are reset together,
// so a timeout cannot follow a cancelled rebuild.
void cancelPropertiesPanelRebuild(MainWindowContext &context) {
    if (context.session)
        context.session->selection.rebuildPending = false;
    if (context.properties.rebuildTimer)
        context.properties.rebuildTimer->stop();
}

// Runs at the timeout and may be called earlier to end the wait; with nothing pending it does
// nothing.
void flushPropertiesPanelRebuild(MainWindowContext &context) {
    if (!propertiesPanelRebuildPending(context))
        return;
    // Cleared before the work starts, so that a flush reached from the calls below returns at once
    // instead of running twice.
    cancelPropertiesPanelRebuild(context);
    if (!context.project)
        return;
    if (context.canvas) {
        // The run's steps are one edit of the selected object's layer.
        EditRecord record = context.canvas->layerEditor().takeEditRecord(
            EditCause::Edit, context.session ? context.session->selection.layerId() : QString());
        followEdit(context, record);
    }
    // Comes after followEdit(), so the network lines show the state it leaves, including "…" while
    // the connectivity is still not trusted.
    refreshPropertiesPanel(context);
    if (context.canvas)
        context.canvas->update();
    composeSynchronizedOverlay(context);
}

void setSelectedObjectStatus(MainWindowContext &context, const QString &status) {
    const std::optional<EditableSelection> selected = editableSelection(context);
    if (!selected)
        return;
    // The editor's result decides: when it reports no change, the project is not marked as
    // changed.
    if (context.canvas->layerEditor().setObjectStatus(selected->object, status, selected->index))
        objectEdited(context);
}

// Runs at each change of the text, so while typing it is called for every character. The text is
// read from the field because textChanged does not carry it.
void setSelectedObjectComment(MainWindowContext &context) {
    const std::optional<EditableSelection> selected = editableSelection(context);
    if (!selected)
        return;
    if (context.canvas->layerEditor().setObjectComment(selected->object, context.properties.comment->toPlainText(),
                                                       selected->index))
        objectEdited(context);
}
