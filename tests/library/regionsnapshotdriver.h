/*
 * Lets a test run code that blocks in modal dialogs and answers those dialogs from within.
 * SnapshotCanvas supplies a shown canvas with a known picture. SnapshotDriver::run() starts a
 * timer and then calls the interaction, whose nested event loop keeps the timer firing; a tick
 * hands a newly active dialog to select() or finish() by its object name. Set drags and onResult
 * before run() and read the recorded fields after it.
 */
#pragma once

#include "cadcanvas.h"
#include "librarydialogfixtures.h"
#include "photocapture.h"
#include "projectimage.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

// A CAD canvas showing a photo with a fine pattern, so that any shift of a cut-out shows in its pixels.
struct SnapshotCanvas {
    SnapshotCanvas() {
        QImage image(640, 400, QImage::Format_RGB32);
        // One pixel to the right adds 7 to red and 5 to blue, modulo 256: (40, 30) holds (24, 74,
        // 94) and (41, 30) holds (31, 74, 99). PNG is lossless, so the values survive the encoding
        // below.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        layer.setId(QStringLiteral("photo_1"));
        layer.setImageData(bytes);
        layer.setImageWidth(image.width());
        layer.setImageHeight(image.height());
        canvas = std::make_unique<CADCanvas>();
        canvas->resize(820, 620);
        canvas->setActiveLayer(&layer);
        canvas->loadLayerPixmap(layer.imageData());
        canvas->move(40, 30);
        canvas->show();
    }

    // Declared before canvas, and so destroyed after it, because the canvas is given the address
    // of this object.
    ProjectImage layer;
    std::unique_ptr<CADCanvas> canvas;
};

// Answers the modal dialogs of one snapshot as they open: drags over the selection dialog, then reads and
// closes the result dialog.
struct SnapshotDriver {
    struct Drag {
        QPointF from;
        QPointF to;
    };

    QList<Drag> drags;
    // Filled while the dialogs run.
    QSize selectionSize;
    QPoint selectionPosition;
    // One entry per drag sent; a drag that closes the dialog adds false and is the last one.
    QList<bool> openAfterDrag;
    QString resultStatus;
    bool resultShown = false;
    std::function<void(QDialog *)> onResult; // runs before the result dialog is closed

    void run(const std::function<void()> &interaction) {
        QTimer timer;
        // A QPointer turns null when the dialog is deleted, so a later dialog at the same address
        // still counts as new.
        QPointer<QWidget> handled;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == handled)
                return;
            handled = modal;
            if (modal->objectName() == QLatin1String("photoCaptureSelection"))
                select(static_cast<QDialog *>(modal));
            else if (modal->objectName() == QLatin1String("photoCaptureResult"))
                finish(static_cast<QDialog *>(modal));
        });
        timer.start(10);
        interaction();
    }

    static void send(QWidget *widget, QEvent::Type type, const QPointF &position, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    void select(QDialog *dialog) {
        selectionSize = dialog->size();
        selectionPosition = dialog->pos();
        for (const Drag &drag : std::as_const(drags)) {
            // The release may close or even delete the dialog, hence the guarded pointer for the
            // check after it.
            QPointer<QDialog> alive(dialog);
            send(dialog, QEvent::MouseButtonPress, drag.from, Qt::LeftButton, Qt::LeftButton);
            send(dialog, QEvent::MouseMove, (drag.from + drag.to) / 2, Qt::NoButton, Qt::LeftButton);
            send(dialog, QEvent::MouseMove, drag.to, Qt::NoButton, Qt::LeftButton);
            send(dialog, QEvent::MouseButtonRelease, drag.to, Qt::LeftButton, Qt::NoButton);
            openAfterDrag << (alive && alive->isVisible());
            if (!alive || !alive->isVisible())
                return;
        }
        // No drag closed the dialog. Without this its event loop would keep interaction() from
        // returning.
        dialog->reject();
    }

    void finish(QDialog *dialog) {
        resultShown = true;
        resultStatus = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
        if (onResult)
            onResult(dialog);
        dialog->accept();
    }
};
