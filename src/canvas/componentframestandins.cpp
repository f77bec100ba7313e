#include "componentframestandins.h"

#include "projectimage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>

#include <cmath>

namespace {

const char kHoveredProperty[] = "velmoraHoveredDetectedComponent";
const QString kToolName = QStringLiteral("aiComponentFrameTool");

// The armed tool: watches the canvas's mouse and keys until one frame is drawn or the tool is ended.
class AiFrameTool : public QObject {
public:
    AiFrameTool(CADCanvas &canvas, CADCanvas::AiFrameCallback callback)
        : QObject(&canvas), m_canvas(canvas), m_callback(std::move(callback)),
          m_band(new QRubberBand(QRubberBand::Rectangle, &canvas)) {
        setObjectName(kToolName);
        m_canvas.setCursor(Qt::CrossCursor);
        m_canvas.installEventFilter(this);
    }
    ~AiFrameTool() override { delete m_band; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &m_canvas)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton) {
                finish();
                return false;
            }
            m_dragging = true;
            m_press = mouse->position();
            m_band->setGeometry(QRect(m_press.toPoint(), QSize()));
            m_band->show();
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPointF at = static_cast<QMouseEvent *>(event)->position();
                m_band->setGeometry(QRectF(m_press, at).normalized().toRect());
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_dragging || mouse->button() != Qt::LeftButton)
                return false;
            const QRect frame = imageFrame(m_press, mouse->position());
            ProjectImage *layer = m_canvas.activeLayer();
            const CADCanvas::AiFrameCallback callback = m_callback;
            finish();
            if (layer && frame.width() >= 3 && frame.height() >= 3 && callback)
                callback(layer, frame);
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                finish();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // Press and release points as image pixels, normalised and clipped to the active image.
    QRect imageFrame(const QPointF &from, const QPointF &to) const {
        const QRectF span = QRectF(m_canvas.mapToImage(from), m_canvas.mapToImage(to)).normalized();
        const int left = int(std::floor(span.left()));
        const int top = int(std::floor(span.top()));
        const QRect frame(left, top, int(std::ceil(span.right())) - left, int(std::ceil(span.bottom())) - top);
        return frame.intersected(m_canvas.layerImageRect().toAlignedRect());
    }

    void finish() {
        m_canvas.removeEventFilter(this);
        m_canvas.unsetCursor();
        m_band->hide();
        m_canvas.update();
        deleteLater();
        setObjectName(QString());
    }

    CADCanvas &m_canvas;
    CADCanvas::AiFrameCallback m_callback;
    QPointer<QRubberBand> m_band; // a child of the canvas, which may be going first
    QPointF m_press;
    bool m_dragging = false;
};

AiFrameTool *armedTool(const CADCanvas &canvas) {
    return canvas.findChild<AiFrameTool *>(kToolName, Qt::FindDirectChildrenOnly);
}

} // namespace

void startAiComponentFrame(CADCanvas &canvas, CADCanvas::AiFrameCallback callback) {
    if (AiFrameTool *running = armedTool(canvas)) {
        canvas.unsetCursor();
        delete running;
    }
    new AiFrameTool(canvas, std::move(callback));
}

bool isAiComponentFrameArmed(const CADCanvas &canvas) {
    return armedTool(canvas) != nullptr;
}

void setHoveredDetectedComponent(CADCanvas &canvas, int index) {
    const ProjectImage *layer = canvas.activeLayer();
    if (!layer || index < 0 || index >= layer->detectedComponents().size())
        index = -1;
    canvas.setProperty(kHoveredProperty, index);
    canvas.update();
}

int hoveredDetectedComponent(const CADCanvas &canvas) {
    const QVariant index = canvas.property(kHoveredProperty);
    return index.isValid() ? index.toInt() : -1;
}
