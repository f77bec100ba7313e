#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class CADProject;
class ProjectImage;
class QHBoxLayout;
class QScrollArea;

// The content of the bar above the canvas: one button per photo or layer the user can jump to and, while a derived
// layer is active, a check box per layer that lays it over the active one. The main window owns the bar and calls
// rebuild whenever the active image, the project or the overlaid set changes. The panel keeps the active image by
// id and looks every record up again when it needs one, so a change of the photo or layer lists never leaves it
// pointing into freed records.
class LayerOverlayPanel {
public:
    using OpenLayerHandler = std::function<void(ProjectImage *layer, bool isLayer)>;
    using OverlayToggledHandler = std::function<void(const QString &rowLayerId, bool checked, const QString &activeId)>;

    void setContainer(QScrollArea *container, QHBoxLayout *layout);
    void setProject(CADProject *project);
    // Null clears the active image.
    void setActiveLayer(const ProjectImage *active, bool activeImageIsLayer);
    void setOverlaidLayerIds(const QSet<QString> &ids);
    void setOpenLayerHandler(OpenLayerHandler handler);
    void setOverlayToggledHandler(OverlayToggledHandler handler);

    void rebuild();

    // The layers of the active layer's kind (the active one included), or every original photo while a photo is
    // active; none without a project or an active image. Valid until the project's lists change.
    QList<const ProjectImage *> rowLayers() const;
    // The row can be laid over the active layer: both synchronized, of one kind and in one group.
    bool canOverlay(const ProjectImage &row) const;
    // The derived layer (isLayer) or original photo with this id, or null.
    ProjectImage *findLayerById(const QString &id, bool isLayer) const;

private:
    const ProjectImage *activeImage() const;

    QPointer<QScrollArea> m_container;
    QPointer<QHBoxLayout> m_layout;
    CADProject *m_project = nullptr;
    QString m_activeId;
    bool m_activeImageIsLayer = false;
    QSet<QString> m_overlaidIds;
    OpenLayerHandler m_openLayerHandler;
    OverlayToggledHandler m_overlayToggledHandler;
};
