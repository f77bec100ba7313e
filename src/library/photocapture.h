#pragma once

#include "librarydialogservices.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QString>

#include <functional>

class QLineEdit;

// The region snapshot: the user cuts a picture out of the canvas as displayed, gets it on the clipboard and
// as a PNG, and looks it up with a web image search. Nothing of it touches the project.
namespace PhotoCapture {

// The whole interaction over the canvas widget: nothing when the canvas is hidden or shows nothing.
void captureRegion(QWidget *canvas, QWidget *parent, const ComponentLibrary::DialogServices &services = {});

// A frameless dialog laid exactly over the canvas, showing its grabbed picture dimmed; a left-button drag
// selects a rectangle, releasing it takes the snapshot (a selection under 3 x 3 pixels keeps it open).
class SelectionDialog : public QDialog {
public:
    SelectionDialog(const QImage &grabbed, QWidget *parent = nullptr);
    ~SelectionDialog() override;

    // Null until a valid selection was made.
    QImage resultImage() const { return m_result; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF clampedPoint(const QPointF &point) const;

    QImage m_grabbed;
    QImage m_result;
    QPointF m_start;
    QPointF m_current;
    bool m_dragging = false;
};

// The snapshot's preview in the result dialog; dragging it drags the PNG file (written on first need).
class DragPreview : public QLabel {
public:
    using PathProvider = std::function<QString()>;
    using FileDragger = std::function<void(QWidget *, const QList<QUrl> &, const QPixmap &)>;

    explicit DragPreview(QWidget *parent = nullptr);
    ~DragPreview() override;

    // The PNG to drag; an empty path (or none) starts no drag.
    void setPathProvider(PathProvider provider) { m_pathProvider = std::move(provider); }
    void setFileDragger(FileDragger dragger) { m_fileDragger = std::move(dragger); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    PathProvider m_pathProvider;
    FileDragger m_fileDragger;
    QPoint m_pressPosition;
};

// What the result dialog's buttons and preview share.
struct ResultState {
    QImage image;
    QString savedPath; // written into the captures folder or chosen with "Save PNG"; empty until then
    QLabel *status = nullptr;
    QLineEdit *pathField = nullptr;
    ComponentLibrary::DialogServices services;
};

// The modal result dialog; the snapshot is on the clipboard before it shows.
void showResult(const QImage &image, QWidget *parent, const ComponentLibrary::DialogServices &services = {});
void copyToClipboard(ResultState &state);
// The PNG in the captures folder, written at most once; empty (the status says why) when it cannot be.
QString saveToCapturesFolder(ResultState &state);
void saveAs(QDialog *dialog, ResultState &state);
void openImageSearch(ResultState &state);

QIcon cameraIcon();

} // namespace PhotoCapture
