/*
 * Implements the display mode, the saved view and the look-ups by id. An unknown mode falls back
 * to showing image and CAD together, and the four look-ups share one linear search.
 */
#include "cadproject.h"

void CADProject::setCadDisplayMode(const QString &mode) {
    const QString normalized = mode.trimmed().toUpper();
    if (normalized == QLatin1String("IMAGE_ONLY") || normalized == QLatin1String("CAD_ONLY"))
        m_cadDisplayMode = normalized;
    else
        m_cadDisplayMode = QStringLiteral("IMAGE_AND_CAD");
}

void CADProject::setSavedView(double scale, const QPointF &center) {
    m_viewScale = scale;
    m_viewCenter = center;
    // A zero, negative or NaN scale is stored, yet leaves the view marked as not saved.
    m_hasSavedView = scale > 0.0;
}

void CADProject::clearSavedView() {
    m_hasSavedView = false;
    m_viewScale = 0.0;
    m_viewCenter = QPointF(0.0, 0.0);
}

// The first match wins among duplicate ids. A const list yields a const pointer through the
// decltype.
template <typename List> static auto findById(List &list, const QString &id) -> decltype(&list.first()) {
    for (auto &entry : list) {
        if (entry.id() == id)
            return &entry;
    }
    return nullptr;
}

ProjectImage *CADProject::findImage(const QString &id) {
    return findById(m_images, id);
}

const ProjectImage *CADProject::findImage(const QString &id) const {
    return findById(m_images, id);
}

ProjectImage *CADProject::findLayer(const QString &id) {
    return findById(m_layers, id);
}

const ProjectImage *CADProject::findLayer(const QString &id) const {
    return findById(m_layers, id);
}
