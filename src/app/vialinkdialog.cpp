/*
 * Lets the user pair two VIAs of different CAD layers under one link id, or take the source VIA's
 * link away. The dialog gathers the choice and explains what saving would do, while
 * linkViaBetweenLayers checks the layers, runs it modally and writes the outcome through the
 * editor of the active layer. Layers are passed around by id and looked up again after the dialog
 * and after the change, so pointers taken earlier are not relied on. A successful change is
 * followed by a rebuild of the connectivity, a new highlight and a status message.
 */
#include "vialinkdialog.h"

#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "vialinkedits.h"
#include "vialinkpairs.h"
#include "viasearchwidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace {} // namespace

// viaIndex must lie inside source.vias(), as it is used unchecked here; linkViaBetweenLayers tests
// it before building the dialog. findLayer is kept and called while the dialog lives, so whatever
// it captures must outlive the dialog.
ViaLinkDialog::ViaLinkDialog(const ProjectImage &source, int viaIndex, const QList<const ProjectImage *> &targets,
                             std::function<const ProjectImage *(const QString &)> findLayer, QWidget *parent)
    : QDialog(parent), m_sourceLayerId(source.id()), m_findLayer(std::move(findLayer)) {
    const CADVia via = source.vias().at(viaIndex);
    m_sourceLinkId = via.inter_layer_link_id;
    setObjectName(QStringLiteral("viaLinkDialog"));
    setWindowTitle(QStringLiteral("Link Via between CAD layers"));
    setMinimumWidth(480);
    auto *form = new QFormLayout(this);
    // The precise centre is shown when the VIA has one, otherwise the plain one. The VIA number
    // counts from one, so index 0 reads as VIA 1.
    const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
    form->addRow(QStringLiteral("Source:"), makeCopyableReadOnlyLineEdit(QStringLiteral("%1 — VIA %2 (%3, %4) px")
                                                                             .arg(source.name())
                                                                             .arg(viaIndex + 1)
                                                                             .arg(centre.x(), 0, 'f', 3)
                                                                             .arg(centre.y(), 0, 'f', 3),
                                                                         this));
    form->addRow(QStringLiteral("ID VIA:"), makeCopyableReadOnlyLineEdit(via.id, this));
    form->addRow(QStringLiteral("Current link:"),
                 makeCopyableReadOnlyLineEdit(
                     m_sourceLinkId.isEmpty() ? uiText(QStringLiteral("Not linked")) : m_sourceLinkId, this));
    m_targets = new QComboBox(this);
    m_targets->setObjectName(QStringLiteral("viaLinkTargetLayer"));
    // Layer names are the user's own.
    Localization::keepUserTexts(m_targets);
    // The layer id travels as item data, so two layers with the same name are still told apart.
    for (const ProjectImage *target : targets)
        m_targets->addItem(target->name(), target->id());
    form->addRow(QStringLiteral("Target CAD layer:"), m_targets);
    m_search = new ViaSearchWidget(this);
    m_search->setObjectName(QStringLiteral("viaLinkTargetVia"));
    form->addRow(QStringLiteral("Соответствующий VIA:"), m_search);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("viaLinkStatus"));
    m_status->setWordWrap(true);
    // Plain text keeps QLabel from guessing the format and reading markup into the message.
    m_status->setTextFormat(Qt::PlainText);
    form->addRow(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Сохранить пару VIA"));
    QPushButton *remove = m_buttons->addButton(QStringLiteral("Remove link"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("viaLinkRemoveButton"));
    // Without a stored link there is nothing to remove. With one, the button works even when no
    // target layer is listed.
    remove->setEnabled(!m_sourceLinkId.isEmpty());
    form->addRow(m_buttons);

    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    // Connected after the combo is filled: the first addItem already moves the current index from
    // -1 to 0, at a time when m_search is still null.
    connect(m_targets, &QComboBox::currentIndexChanged, this, [this] { updateViaPairStatus(); });
    m_search->setLayer(currentTarget(), m_sourceLinkId);
    viaPairStatusText();
    connect(m_search, &ViaSearchWidget::selectionChanged, this, [this, ok] {
        viaPairStatusText();
        ok->setEnabled(m_search->selectedViaIndex() >= 0);
    });
    // The first setLayer ran before selectionChanged was connected, so the button's starting state
    // is set by hand.
    ok->setEnabled(m_search->selectedViaIndex() >= 0);
    // A button of the destructive role does not emit accepted, so it closes the dialog itself.
    // Removing and saving both end as Accepted; the caller must therefore test removeRequested
    // before it reads a target.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_remove = true;
        accept();
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Looked up afresh on each call from the id in the combo, so no layer pointer is held. The result
// may be null.
const ProjectImage *ViaLinkDialog::currentTarget() const {
    return m_findLayer(m_targets->currentData().toString());
}

QString ViaLinkDialog::targetLayerId() const {
    return m_targets->currentData().toString();
}

int ViaLinkDialog::targetViaIndex() const {
    return m_search->selectedViaIndex();
}

// The list is replaced before the text is composed, because the text depends on the VIA selected
// in the new list.
void ViaLinkDialog::updateViaPairStatus() {
    m_search->setLayer(currentTarget(), m_sourceLinkId);
    viaPairStatusText();
}

void ViaLinkDialog::viaPairStatusText() {
    const ProjectImage *target = currentTarget();
    const ProjectImage *source = m_findLayer(m_sourceLayerId);
    // A layer that can no longer be found counts as having no pairs.
    const int pairs = target && source ? int(collectLinkedViaPairs(*source, *target).size()) : 0;
    QString text =
        uiText(QStringLiteral("Сохранённых пар между выбранными слоями: %1. Для совмещения нужно от 2 до 6 пар."))
            .arg(pairs) +
        QLatin1Char('\n');
    const int index = m_search->selectedViaIndex();
    if (target && index >= 0 && index < target->vias().size()) {
        const QString targetLink = target->vias().at(index).inter_layer_link_id;
        // Equal ids are tested first, so the later branches deal with a free target or with ids
        // that differ. With source L1, target L1 is the stored pair, a free target moves the
        // source's match, and target L2 is the replacement case; a free source with target L1 also
        // ends in that last branch.
        if (!m_sourceLinkId.isEmpty() && m_sourceLinkId == targetLink)
            text += uiText(QStringLiteral("Эта пара уже сохранена. Повторный выбор не добавляет новую пару."));
        else if (targetLink.isEmpty() && m_sourceLinkId.isEmpty())
            text +=
                uiText(QStringLiteral("Выбор ещё не сохранён. Нажмите «Сохранить пару VIA», затем свяжите следующую "
                                      "пару отверстий."));
        else if (targetLink.isEmpty())
            text +=
                uiText(QStringLiteral("Исходный VIA уже связан. Вы меняете его соответствие на выбранном слое; это не "
                                      "обязательно добавит новую пару."));
        else
            text +=
                uiText(QStringLiteral("Выбранный VIA уже связан. Подтверждение может заменить существующую пару, а не "
                                      "увеличить счётчик. Для новой пары выберите другой, свободный VIA."));
    } else {
        text += uiText(QStringLiteral("Выберите соответствующий VIA другого слоя."));
    }
    m_status->setText(text);
}

namespace {

// Applies a link change as one undo step of the active layer, which must be the source layer; the reason is shown
// when it is refused.
bool applyLinkChange(MainWindowContext &context, const QString &sourceLayerId,
                     const ViaStack::ThroughViaChange &change) {
    // A change that was refused while being worked out carries its reason and must not reach the
    // editor.
    if (!change.error.isEmpty()) {
        showElectricalStatus(context, uiText(change.error), 7000);
        return false;
    }
    // The undo step is recorded by the active layer's editor, so a change meant for another layer
    // is dropped here without a message.
    if (!context.canvas || context.canvas->activeLayerId() != sourceLayerId)
        return false;
    CADLayerEditor &editor = context.canvas->layerEditor();
    if (!editor.applyThroughViaChange(change)) {
        showElectricalStatus(context, uiText(editor.lastError()), 7000);
        return false;
    }
    // A change that touches no layer still counts as success but does not mark the project as
    // changed.
    if (!change.after.layers.isEmpty())
        context.markProjectChanged();
    return true;
}

// Connectivity is rebuilt first so that the highlight follows the new links; the repaint comes
// after both.
void finishLinkEdit(MainWindowContext &context, const QString &status, int milliseconds) {
    Electrical::rebuildAll(*context.project);
    highlightNetwork(context);
    if (context.canvas)
        context.canvas->update();
    showElectricalStatus(context, status, milliseconds);
}

} // namespace

void linkViaBetweenLayers(MainWindowContext &context, ProjectImage *layer, int viaIndex) {
    if (!context.project || !layer || layer->layerKind() != QLatin1String("CAD") || viaIndex < 0 ||
        viaIndex >= layer->vias().size())
        return;
    // A locked layer's VIA links are not changed; the user learns which layer holds them.
    if (layer->isLocked()) {
        showElectricalStatus(context, uiText(ViaLinking::lockedLayerMessage(layerDisplayName(*layer))), 7000);
        return;
    }
    CADProject &project = *context.project;
    const QString sourceLayerId = layer->id();
    QList<const ProjectImage *> targets;
    // Read through a const reference so that the shared layer list is not detached while pointers
    // into it are gathered. They fill the dialog and are not used after it closes.
    for (const ProjectImage &candidate : std::as_const(project).layers()) {
        if (candidate.id() != sourceLayerId && candidate.layerKind() == QLatin1String("CAD") && !candidate.isLocked() &&
            !candidate.vias().isEmpty())
            targets.append(&candidate);
    }
    const QString sourceLink = layer->vias().at(viaIndex).inter_layer_link_id;
    // With no targets the dialog still opens for a linked VIA, because its link can be removed
    // there.
    if (targets.isEmpty() && sourceLink.isEmpty()) {
        context.prompts->information(context.window.get(), QStringLiteral("Via layer link"),
                                     uiText(QStringLiteral("Create a Via on another unlocked CAD layer first.")));
        return;
    }
    const CADProject &readOnly = project;
    ViaLinkDialog dialog(
        *layer, viaIndex, targets, [&readOnly](const QString &id) { return readOnly.findLayer(id); },
        context.window.get());
    if (dialog.exec() != QDialog::Accepted)
        return;

    if (dialog.removeRequested()) {
        // On refusal applyLinkChange has already dealt with any message, so the rebuild is
        // skipped.
        if (applyLinkChange(context, sourceLayerId, ViaLinking::removeViaLinkId(project, sourceLayerId, viaIndex)))
            finishLinkEdit(context, uiText(QStringLiteral("Via layer link removed.")), 3500);
        return;
    }

    // The choice comes back as an id and an index, and both are checked against the project as it
    // is now.
    const ProjectImage *target = readOnly.findLayer(dialog.targetLayerId());
    const int targetIndex = dialog.targetViaIndex();
    if (!target || targetIndex < 0 || targetIndex >= target->vias().size())
        return;
    // Locked layers were left out of the list, but the lock is tested again on the layer just
    // looked up.
    if (target->isLocked()) {
        showElectricalStatus(context, uiText(ViaLinking::lockedLayerMessage(layerDisplayName(*target))), 7000);
        return;
    }
    const QString targetLayerId = target->id();
    const QString targetLink = target->vias().at(targetIndex).inter_layer_link_id;
    // The source's id wins. Source L1 with target L2 gives L1, a free source with target L2 takes
    // over L2, and two free VIAs get the next free id.
    QString link = sourceLink.isEmpty() ? targetLink : sourceLink;
    if (link.isEmpty())
        link = ViaLinking::nextFreeViaLinkId(project);
    // Reached when both VIAs have links and these differ. Any answer but Yes, closing the box
    // included, leaves the project unchanged.
    if (!targetLink.isEmpty() && targetLink != link) {
        const QMessageBox::StandardButton answer = context.prompts->question(
            context.window.get(), QStringLiteral("Replace Via link"),
            uiText(QStringLiteral("The target Via belongs to %1. Replace it with %2?")).arg(targetLink, link),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (!applyLinkChange(context, sourceLayerId,
                         ViaLinking::saveViaPair(project, sourceLayerId, viaIndex, targetLayerId, targetIndex, link)))
        return;
    // Looked up again because the change may have replaced the layers; the pair count must come
    // from the updated VIAs.
    const ProjectImage *source = readOnly.findLayer(sourceLayerId);
    const ProjectImage *paired = readOnly.findLayer(targetLayerId);
    const int pairs = source && paired ? int(collectLinkedViaPairs(*source, *paired).size()) : 0;
    // The four values go into one arg call, so a layer name that contains "%3" is not taken for a
    // place marker.
    finishLinkEdit(context,
                   uiText(QStringLiteral("Пара VIA сохранена: %1 ↔ %2 (%3). Всего соответствующих пар: %4; минимум для "
                                         "совмещения: 2."))
                       .arg(source ? source->name() : QString(), paired ? paired->name() : QString(), link,
                            QString::number(pairs)),
                   10000);
}
