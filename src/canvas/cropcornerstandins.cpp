// Stands for the crop corner picks of the canvas input until the canvas's own mouse handling has them: the two
// starts arm the picks, and a filter on the canvas takes the left press of an armed pick. The input handling
// replaces this file.

#include "cadcanvas.h"
#include "phrasepairs.h"
#include "userprompts.h"

#include <QEvent>
#include <QMouseEvent>

#include <functional>

namespace {

constexpr char kFilterName[] = "cropCornerPickStandIn";

// Hands the left, right or other button presses of its parent to a callback, whose answer decides
// whether the press goes on to the parent.
class PressFilter : public QObject {
public:
    PressFilter(QObject *parent, std::function<bool(QMouseEvent *)> press)
        : QObject(parent), m_press(std::move(press)) {
        setObjectName(QString::fromLatin1(kFilterName));
    }

protected:
    // True consumes the press, so the canvas's own mouse handler never sees it; false lets it
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::MouseButtonPress)
            return m_press(static_cast<QMouseEvent *>(event));
        return false;
    }

private:
    std::function<bool(QMouseEvent *)> m_press;
};

QString cropTitle() {
    return Localization::pick("Crop", "Обрезка");
}

QString startMissingText() {
    return Localization::pick("Set START CORNER (0,0) first.", "Сначала установите START CORNER (0,0).");
}

} // namespace

// Arms the first pick and forgets both earlier corners. The filter installed here serves the end
// corner too: startCropEndCorner installs none and insists on cropStartSet, which the first pick
// sets.
void CADCanvas::startCropStartCorner() {
    if (m_showingOriginal || !activeLayer() || m_layerPixmap.isNull())
        return;
    // Cancelling comes first, so that nothing it resets can undo the arming below.
    cancelActiveTool();
    m_input.cropStartArmed = true;
    m_input.cropEndArmed = false;
    m_input.cropStartSet = false;
    m_input.cropEndSet = false;
    setCursor(Qt::CrossCursor);
    update();

    // The object name marks the filter as installed, so a repeated start does not stack a second
    // one that would handle presses again.
    if (findChild<QObject *>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    // The canvas is the filter's parent and deletes it, so the captured pointer does not outlive
    // the canvas.
    installEventFilter(new PressFilter(this, [this](QMouseEvent *event) {
        if (event->button() != Qt::LeftButton || !activeLayer() || (!m_input.cropStartArmed && !m_input.cropEndArmed))
            return false;
        const QPoint p = mapToScene(event->position().toPoint());
        // A press outside the layer image is swallowed and the pick stays armed, so the user can
        // simply press again.
        if (!layerImageRect().contains(QPointF(p)))
            return true;
        if (m_input.cropStartArmed) {
            m_input.cropStart = p;
            // The end is put on the new start, so no end from an earlier crop is left beside it.
            m_input.cropEnd = p;
            m_input.cropStartSet = true;
            m_input.cropEndSet = false;
            m_input.cropStartArmed = false;
            unsetCursor();
            update();
            return true;
        }
        if (!m_input.cropStartSet) {
            m_input.cropEndArmed = false;
            unsetCursor();
            prompts().information(this, cropTitle(), startMissingText());
            return true;
        }
        // Both coordinates must grow: from start (10, 10) an end at (10, 40) is refused. The pick
        // stays armed for another try.
        if (p.x() <= m_input.cropStart.x() || p.y() <= m_input.cropStart.y()) {
            prompts().information(this, cropTitle(),
                                  Localization::pick("END CORNER must be below and to the right of START CORNER.",
                                                     "END CORNER должен быть ниже и правее START CORNER."));
            return true;
        }
        m_input.cropEnd = p;
        m_input.cropEndSet = true;
        m_input.cropEndArmed = false;
        unsetCursor();
        // A QRect made from two points includes both: (10, 20) to (50, 60) is 41 x 41 pixels. In a
        // picture 50 pixels wide the last column is 49, so the intersection cuts the width to 40.
        const QRect rect =
            QRect(m_input.cropStart, m_input.cropEnd).normalized().intersected(QRect(QPoint(0, 0), m_layerPictureSize));
        // The pick is complete and disarmed by now, so the callback finds the final crop state.
        if (m_cropRectangleCallback)
            m_cropRectangleCallback(rect);
        update();
        return true;
    }));
}

void CADCanvas::startCropEndCorner() {
    if (m_showingOriginal || !activeLayer() || m_layerPixmap.isNull())
        return;
    if (!m_input.cropStartSet) {
        prompts().information(this, cropTitle(), startMissingText());
        return;
    }
    // Reached only with a start corner set; a refused call leaves the running tool alone.
    cancelActiveTool();
    m_input.cropEndArmed = true;
    setCursor(Qt::CrossCursor);
    update();
}
