/*
 * Lets the user assign nets to the pins of a placed component and mark it as a resistor whose two
 * pins are viewed as one DC path. showComponentElectricalAssignment() either shows a pin's net or
 * runs the dialog, which writes to the project only when confirmed;
 * toggleFootprintResistorAssignment() sets the role of the selected footprint without a dialog.
 * Both rely on the selected pin kept in the session, and both mark the project changed only after
 * the Electrical call succeeds, then refresh the views.
 */
#include "componentcommutation.h"

#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "electricalviews.h"
#include "mainwindowcontext.h"
#include "netnames.h"
#include "objectidentity.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "resistorpassthrough.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Suggestions only: the boxes are editable and accept other names. The blank entry leaves the net
// to be found from the connections.
const QStringList kPinNetChoices{QString(),
                                 QStringLiteral("GND"),
                                 QStringLiteral("+3.3V"),
                                 QStringLiteral("+5V"),
                                 QStringLiteral("+12V"),
                                 QStringLiteral("SIG"),
                                 QStringLiteral("PWM"),
                                 QStringLiteral("ADC IN")};

QTableWidgetItem *readOnlyItem(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The pointer leads into the project's own list and holds only until that list changes.
const ComponentLibrary::ComponentInstance *findComponent(const CADProject &project, const QString &id) {
    for (const ComponentLibrary::ComponentInstance &component : project.componentInstances()) {
        if (component.id == id)
            return &component;
    }
    return nullptr;
}

} // namespace

// The context must have a project, since applying dereferences it. Table rows follow the order of
// the footprint's pads, and applyComponentCommutation() matches them by row number, so the rows
// must not be sorted or moved.
ComponentCommutationDialog::ComponentCommutationDialog(MainWindowContext &context,
                                                       const ComponentLibrary::ComponentInstance &component,
                                                       QWidget *parent)
    : QDialog(parent), m_context(context), m_component(component) {
    setObjectName(QStringLiteral("componentElectricalAssignmentDialog"));
    setWindowTitle(uiText(QStringLiteral("Через коммутацию — %1")).arg(component.reference_designator));
    resize(720, 440);
    auto *layout = new QVBoxLayout(this);
    auto *note =
        new QLabel(QStringLiteral("Назначение ножки действует на её прямую медную цепь. Через компонент имя цепи "
                                  "не переносится. Пустое назначение — определять по связям с медью и VIA."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("componentCommutationRole"));
    m_role->addItem(QStringLiteral("Коммутация: по типу компонента / без ручного назначения"), QString());
    m_role->addItem(QStringLiteral("Резистор: просмотр DC между двумя ножками"),
                    ComponentLibrary::kCommutationRoleResistorDc);
    // findData() gives -1 for an unknown role. Only the resistor role selects its own entry; any
    // other stored value falls back to the first.
    const int current = m_role->findData(component.commutation_role);
    m_role->setCurrentIndex(
        current >= 0 && component.commutation_role == ComponentLibrary::kCommutationRoleResistorDc ? current : 0);
    layout->addWidget(m_role);

    const QList<ComponentLibrary::FootprintPad> &pads = component.definition_snapshot.footprint.pads;
    m_pins = new QTableWidget(int(pads.size()), 3, this);
    m_pins->setObjectName(QStringLiteral("componentPinNetAssignments"));
    // Pins and net names are data; the headers are put into the interface language here.
    Localization::keepUserTexts(m_pins);
    m_pins->setHorizontalHeaderLabels({uiText(QStringLiteral("Ножка / PAD")), uiText(QStringLiteral("Назначить цепь")),
                                       uiText(QStringLiteral("Сейчас по связям"))});
    m_pins->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pins->setAlternatingRowColors(false);
    m_pins->setStyleSheet(QStringLiteral(
        "QTableWidget { background: #10191e; color: #e8f1f5; }QTableWidget::item:selected { background: #294b60; "
        "color: white; }QComboBox { background: #15242d; color: #e8f1f5; }QComboBox QAbstractItemView { background: "
        "#15242d; color: #e8f1f5; selection-background-color: #294b60; selection-color: white; }"));
    // While the connections are not up to date, the third column says so instead of showing net
    // names that may no longer hold.
    const bool trusted = connectivityTrusted(context);
    for (int row = 0; row < pads.size(); ++row) {
        const ComponentLibrary::FootprintPad &pad = pads.at(row);
        m_pins->setItem(row, 0, readOnlyItem(pad.pin_number + QStringLiteral(" / ") + pad.id));
        auto *net = new QComboBox(m_pins);
        // Must come before the calls below: lineEdit() is null on a box that is not editable, and
        // setCurrentText() could then select only listed names, not show a custom one.
        net->setEditable(true);
        Localization::keepUserTexts(net);
        net->addItems(kPinNetChoices);
        net->lineEdit()->setMaxLength(80);
        net->lineEdit()->setPlaceholderText(uiText(QStringLiteral("По связям")));
        net->setCurrentText(component.confirmed_pad_nets.value(pad.id));
        // The table takes ownership of the box; pinNetCombo() later fetches it from the same cell.
        m_pins->setCellWidget(row, 1, net);
        QString now = trusted ? Electrical::padNetLabel(*context.project, component.layer_id,
                                                        makeComponentPadId(component.id, pad.id))
                              : uiText(QStringLiteral("Пересчёт / не проверено"));
        // An empty label means no net was found for the pad, which is spelled out so that the cell
        // does not look unfinished.
        if (now.isEmpty())
            now = uiText(QStringLiteral("Не назначено"));
        m_pins->setItem(row, 2, readOnlyItem(now));
    }
    layout->addWidget(m_pins, 1);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("componentCommutationError"));
    m_error->setWordWrap(true);
    // The message may quote what the user typed; as plain text, characters such as < are shown,
    // not read as markup.
    m_error->setTextFormat(Qt::PlainText);
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Применить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // OK does not accept the dialog directly: applyComponentCommutation() does so only when the
    // assignment went through, so after an error the entries are still there to correct.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { applyComponentCommutation(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Gives null for a row without a box, so callers have to check.
QComboBox *ComponentCommutationDialog::pinNetCombo(int row) const {
    return qobject_cast<QComboBox *>(m_pins->cellWidget(row, 1));
}

void ComponentCommutationDialog::applyComponentCommutation() {
    QMap<QString, QString> padNets;
    const QList<ComponentLibrary::FootprintPad> &pads = m_component.definition_snapshot.footprint.pads;
    for (int row = 0; row < pads.size(); ++row) {
        const QComboBox *net = pinNetCombo(row);
        // Every pad gets an entry, blank ones too, so that clearing a box reaches the project as
        // well.
        padNets.insert(pads.at(row).id, net ? net->currentText() : QString());
    }
    QString error;
    // On failure the dialog stays open with the reason, and the project is not marked as changed.
    if (!Electrical::setResistorPassThrough(*m_context.project, m_component.id, m_role->currentData().toString(),
                                            padNets, &error)) {
        m_error->setText(uiText(error));
        return;
    }
    m_context.markProjectChanged();
    accept();
}

// With open false the pad id selects the pin whose net is shown; with open true the pad id is not
// used and the dialog covers all pins.
void showComponentElectricalAssignment(MainWindowContext &context, const QString &componentId,
                                       const QString &footprintPadId, bool open) {
    if (!context.project || !context.session)
        return;
    const ComponentLibrary::ComponentInstance *found = findComponent(*context.project, componentId);
    if (!found)
        return;
    // Copied because the toggle or the dialog below may change the project's list, which would
    // leave the found pointer dangling. After the dialog only ids, pads and pin numbers are read
    // from this copy, not its old nets.
    const ComponentLibrary::ComponentInstance component = *found;
    ProjectImage *layer = context.project->findLayer(component.layer_id);
    if (!layer)
        return;
    ElectricalViewState &state = context.session->electricalViews;
    // Remembered before any further check, so toggleFootprintResistorAssignment() has a target
    // even if the pad is not found or the layer is locked.
    state.selectedPin.componentId = componentId;
    QAction *resistorPath = context.actions.resistorPath;
    if (!open) {
        for (const ComponentLibrary::FootprintPad &pad : component.definition_snapshot.footprint.pads) {
            if (pad.id != footprintPadId)
                continue;
            if (resistorPath)
                resistorPath->setChecked(true);
            // The toggle may have shown another pin; the layer is looked up again after it.
            layer = context.project->findLayer(component.layer_id);
            // The label joins designator and pin number, such as R5:2.
            showFootprintPinNet(context, layer, makeComponentPadId(component.id, pad.id),
                                component.reference_designator + QLatin1Char(':') + pad.pin_number, componentId);
            return;
        }
        return;
    }
    // Checked only on the way to the dialog: on a locked layer a pin's net can still be shown, but
    // not assigned.
    if (layer->isLocked())
        return;

    ComponentCommutationDialog dialog(context, component, context.window.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has already changed the project, so the highlighted network, the clean PCB panel
    // and the canvas are brought up to date in turn.
    highlightNetwork(context);
    // A missing action counts as switched off.
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->setShowElectricalPath(resistorPath && resistorPath->isChecked());
    if (context.canvas)
        context.canvas->update();
    QString message = uiText(QStringLiteral("Назначение ножек и коммутации применено. Сохраните проект."));
    // Conflicts are listed only while the connections are current; otherwise the message goes out
    // without them, as the labels could be out of date.
    if (connectivityTrusted(context)) {
        QStringList conflicts;
        for (const ComponentLibrary::FootprintPad &pad : component.definition_snapshot.footprint.pads) {
            const QString label =
                Electrical::padNetLabel(*context.project, component.layer_id, makeComponentPadId(component.id, pad.id));
            // A conflict is recognised by how its label begins, so this text must match what
            // padNetLabel() produces, before any translation.
            if (label.startsWith(QStringLiteral("Конфликт цепей:")))
                conflicts.append(pad.pin_number + QStringLiteral(": ") + label);
        }
        if (!conflicts.isEmpty())
            message += QLatin1Char(' ') + conflicts.join(QStringLiteral("; "));
    }
    showElectricalStatus(context, message, 15000);
}

void toggleFootprintResistorAssignment(MainWindowContext &context, bool assign) {
    if (!context.project || !context.session)
        return;
    ElectricalViewState &state = context.session->electricalViews;
    // The visible tab decides whose selection counts: on the clean PCB tab the panel's component,
    // elsewhere the pin last selected in the session.
    const bool cleanViewShown =
        context.mainTabs && context.cleanPcbPanel && context.mainTabs->currentWidget() == context.cleanPcbPanel;
    const QString componentId =
        cleanViewShown ? context.cleanPcbPanel->selectedComponentId() : state.selectedPin.componentId;
    if (componentId.isEmpty()) {
        showElectricalStatus(
            context, uiText(QStringLiteral("Сначала выберите ножку футпринта в CAD или футпринт на «Чистой PCB».")),
            10000);
        return;
    }
    // A locked layer's components are not edited.
    if (const ComponentLibrary::ComponentInstance *component = findComponent(*context.project, componentId)) {
        // A component or layer that is not found is not stopped here; it goes on to
        // setFootprintResistorRole(), whose error text is shown if it fails.
        const ProjectImage *layer = std::as_const(*context.project).findLayer(component->layer_id);
        if (layer && layer->isLocked()) {
            showElectricalStatus(context,
                                 uiText(QStringLiteral("Слой «%1» заблокирован: назначение футпринта не изменено."))
                                     .arg(layerDisplayName(*layer)),
                                 10000);
            return;
        }
    }
    QString error;
    // Assigning and removing share this call, told apart by the assign flag. A failure leaves the
    // project unmarked and the views as they were.
    if (!Electrical::setFootprintResistorRole(*context.project, componentId, assign, &error)) {
        showElectricalStatus(context, uiText(error), 10000);
        return;
    }
    context.markProjectChanged();
    QAction *resistorPath = context.actions.resistorPath;
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->setShowElectricalPath(resistorPath && resistorPath->isChecked());
    // A copy, so the strings passed on below stay unchanged even if the call stores a new
    // selection.
    const SelectedFootprintPin pin = state.selectedPin;
    ProjectImage *active = activeDerivedLayer(context);
    // The pin's net is shown again only if the pin lies on the active layer and belongs to the
    // changed component, which may have been picked on the panel instead. The pad id can be empty,
    // as showComponentElectricalAssignment() may have stored just the component.
    if (active && active->id() == pin.layerId && pin.componentId == componentId && !pin.componentPadId.isEmpty())
        showFootprintPinNet(context, active, pin.componentPadId, pin.label, pin.componentId);
    showElectricalStatus(context,
                         assign
                             ? uiText(QStringLiteral("Футпринт явно назначен резистором для просмотра цепи. Сохраните "
                                                     "проект."))
                             : uiText(QStringLiteral("Назначение резистора снято. Сохраните проект.")),
                         10000);
}
