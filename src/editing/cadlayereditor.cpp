#include "cadlayereditor.h"

void CADLayerEditor::setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks) {
    m_projectLayers = layers;
    m_projectViaLinks = viaLinks;
}
