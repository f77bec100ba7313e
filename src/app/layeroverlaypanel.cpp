/*
 * Fills the row of a scroll area with a button per photo or layer and, for derived layers, a check
 * box. The setters only store what they are given; nothing changes on screen until rebuild finds
 * the active record by its id, collects the rows and creates the widgets anew. Clicks and toggles
 * leave through the two handlers. The panel does not change its set of overlaid ids on a toggle:
 * the owner updates its own set and hands it back through setOverlaidLayerIds before the next
 * rebuild.
 */
#include "layeroverlaypanel.h"

#include "applicationmenutranslator.h"
#include "cadproject.h"
#include "layernames.h"
#include "layershortcode.h"
#include "phrasepairs.h"
#include "pointsynchronization.h"
#include "projectimage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>

namespace {

// A tool tip shows a name as written: one that looks like markup is turned into escaped rich text.
QString plainToolTip(const QString &text) {
    // A name such as "<b>Top</b>" would otherwise lose its tags and be shown in bold.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void clearLayout(QLayout *layout) {
    // Taking item 0 moves the rest up, so the loop ends with an empty layout, when takeAt returns
    // null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleted later, as a click on it may be what rebuilds the bar; gone from sight at once.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A layout item does not own its widget, so deleting it at once leaves the widget to
        // deleteLater. A stretch has no widget and ends here.
        delete item;
    }
}

} // namespace

void LayerOverlayPanel::setContainer(QScrollArea *container, QHBoxLayout *layout) {
    m_container = container;
    m_layout = layout;
}

void LayerOverlayPanel::setProject(CADProject *project) {
    m_project = project;
}

// The id means something only together with the flag, which chooses the list it is searched in, so
// both are set in one call. A null record leaves an empty id, for which activeImage returns null.
void LayerOverlayPanel::setActiveLayer(const ProjectImage *active, bool activeImageIsLayer) {
    m_activeId = active ? active->id() : QString();
    m_activeImageIsLayer = activeImageIsLayer;
}

void LayerOverlayPanel::setOverlaidLayerIds(const QSet<QString> &ids) {
    m_overlaidIds = ids;
}

void LayerOverlayPanel::setOpenLayerHandler(OpenLayerHandler handler) {
    m_openLayerHandler = std::move(handler);
}

void LayerOverlayPanel::setOverlayToggledHandler(OverlayToggledHandler handler) {
    m_overlayToggledHandler = std::move(handler);
}

const ProjectImage *LayerOverlayPanel::activeImage() const {
    return m_activeId.isEmpty() ? nullptr : findLayerById(m_activeId, m_activeImageIsLayer);
}

ProjectImage *LayerOverlayPanel::findLayerById(const QString &id, bool isLayer) const {
    if (!m_project)
        return nullptr;
    // The lists are taken as non-const because the caller gets a record it may change. A QList
    // that shares its data copies itself when such a loop begins, so record addresses taken
    // earlier may no longer belong to this list.
    QList<ProjectImage> &records = isLayer ? m_project->layers() : m_project->images();
    for (ProjectImage &record : records) {
        if (record.id() == id)
            return &record;
    }
    return nullptr;
}

QList<const ProjectImage *> LayerOverlayPanel::rowLayers() const {
    QList<const ProjectImage *> rows;
    const ProjectImage *active = activeImage();
    if (!m_project || !active)
        return rows;
    // Read through a const reference, so that the loops do not detach the lists while the
    // addresses of their records are collected.
    const CADProject &project = *m_project;
    if (m_activeImageIsLayer) {
        for (const ProjectImage &layer : project.layers()) {
            if (layer.layerKind() == active->layerKind())
                rows.append(&layer);
        }
    } else {
        for (const ProjectImage &photo : project.images())
            rows.append(&photo);
    }
    return rows;
}

bool LayerOverlayPanel::canOverlay(const ProjectImage &row) const {
    // A photo as the active image gives null here, so no row can be overlaid on it. The active
    // layer itself is refused by its id, and a layer of the same group but another kind is refused
    // as well.
    const ProjectImage *active = m_activeImageIsLayer ? activeImage() : nullptr;
    return active && row.id() != active->id() && active->hasSynchronizationGroup() && row.hasSynchronizationGroup() &&
           active->layerKind() == row.layerKind() && active->synchronizationGroupId() == row.synchronizationGroupId();
}

void LayerOverlayPanel::rebuild() {
    if (m_layout)
        clearLayout(m_layout);
    if (!m_container)
        return;
    const ProjectImage *active = activeImage();
    // Without a layout or an active image the rows stay empty, and the bar is hidden below. Past
    // that check both the layout and the active record are known to exist.
    const QList<const ProjectImage *> rows = m_layout && active ? rowLayers() : QList<const ProjectImage *>();
    if (rows.isEmpty()) {
        m_container->hide();
        return;
    }
    const bool isLayer = m_activeImageIsLayer;
    const QString activeId = active->id();
    const bool activeSynchronized = active->hasSynchronizationGroup();
    QWidget *contents = m_container->widget();
    // This stretch and the one after the loop keep the buttons centred in the bar.
    m_layout->addStretch();
    for (const ProjectImage *row : rows) {
        const QString rowId = row->id();
        auto *button = new QToolButton(contents);
        button->setText(layerShortCode(*row));
        button->setCheckable(true);
        button->setChecked(rowId == activeId);
        button->setAutoRaise(true);
        button->setFixedHeight(22);
        // The codes have no translation; the tool tip is translated as a whole on a language switch, the kind
        // carried over as it is and a name the program made in the new language.
        button->setToolTip(plainToolTip(Localization::pick("%1\n%2 — click to open", "%1\n%2 — нажмите, чтобы открыть")
                                            .arg(Localization::layerNameText(workingLayerDisplayName(*row)),
                                                 isLayer ? row->layerKind() : QStringLiteral("ORIGINAL"))));
        // The handler keeps the id and not the record, which may have moved or gone by the time of
        // the click; a record that is no longer found makes the click do nothing. With the button
        // as context object, the connection ends with the button.
        QObject::connect(button, &QToolButton::clicked, button, [this, rowId, isLayer] {
            ProjectImage *layer = findLayerById(rowId, isLayer);
            if (layer && m_openLayerHandler)
                m_openLayerHandler(layer, isLayer);
        });
        m_layout->addWidget(button);
        if (!isLayer)
            continue;
        auto *box = new QCheckBox(contents);
        // The active layer's own box only reports whether the layer is synchronized; it is
        // disabled and has no handler.
        if (rowId == activeId) {
            box->setToolTip(Localization::interfaceText(QStringLiteral("Active projection")));
            box->setChecked(activeSynchronized);
            box->setEnabled(false);
        } else {
            const bool overlayable = canOverlay(*row);
            box->setEnabled(overlayable);
            box->setToolTip(Localization::interfaceText(
                overlayable ? QStringLiteral("Show this synchronized layer over the active projection")
                            : QStringLiteral("Synchronize this layer with the active layer before overlaying")));
            // Set before the signal is connected: otherwise filling the bar would report a toggle
            // for each overlaid layer and start another rebuild from within this one. An id in the
            // overlaid set whose layer cannot be overlaid on the active one shows an unchecked box
            // but stays in the set.
            box->setChecked(overlayable && m_overlaidIds.contains(rowId));
            if (overlayable) {
                QObject::connect(box, &QCheckBox::toggled, box, [this, rowId, activeId](bool checked) {
                    if (m_overlayToggledHandler)
                        m_overlayToggledHandler(rowId, checked, activeId);
                });
            }
        }
        m_layout->addWidget(box);
    }
    m_layout->addStretch();
    m_container->show();
}
