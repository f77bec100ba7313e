#include "cadcanvas.h"

#include <QPainter>

CADCanvas::CADCanvas(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cadCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
}

void CADCanvas::setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks) {
    m_editor.setProjectData(layers, viaLinks);
}

void CADCanvas::setGridSettings(const CanvasGridSettings &settings) {
    m_gridSettings = settings;
    update();
}

void CADCanvas::paintEvent(QPaintEvent *event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x11, 0x15, 0x18));
}
