#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>

// The part of a reduced layer picture that is on screen, decoded in the background at the resolution the view
// needs. The canvas holds the layer picture reduced when it is very large; zoomed in, this detail is drawn
// over it, and until it arrives the reduced picture shows. Only the latest request is wanted: a result for a
// view that has moved on is dropped, and requests made while one decodes wait for it (the newest only).
// GUI thread only; the decoding runs on the global thread pool on a copy of the bytes.
class CanvasDetailPicture {
public:
    CanvasDetailPicture();
    ~CanvasDetailPicture();
    CanvasDetailPicture(const CanvasDetailPicture &) = delete;
    CanvasDetailPicture &operator=(const CanvasDetailPicture &) = delete;

    // Called on the GUI thread when a new detail has arrived.
    void setReadyCallback(std::function<void()> callback) { m_ready = std::move(callback); }

    // The picture to detail (encoded bytes, its size, the reduction of the picture the canvas holds). Forgets
    // the detail; a reduction of 1 needs none.
    void setSource(const QByteArray &bytes, const QSize &size, int reduction);
    void clear() { setSource(QByteArray(), QSize(), 1); }

    // The reduction a view of `screenScale` screen pixels per layer pixel needs; the held picture's reduction
    // when no detail is needed.
    int wantedReduction(double screenScale) const;
    // Asks for the visible part of the layer (layer pixels) at the given screen scale. Nothing happens when the
    // held detail already serves it or the held reduced picture is sharp enough.
    void request(const QRectF &visibleLayerRect, double screenScale);

    const QPixmap &pixmap() const { return m_pixmap; }
    // The layer rectangle the detail covers; empty without a detail.
    QRect rect() const { return m_rect; }
    int reduction() const { return m_reduction; }
    bool isLoading() const;
    // Decodes started so far.
    int decodeCount() const { return m_decodeCount; }
    // Blocks until the running decode (and the one waiting for it) have been applied; for tests and benchmarks.
    void waitForIdle();

private:
    struct Request {
        QRect rect;
        int reduction = 0;
        bool operator==(const Request &) const = default;
    };

    void start(const Request &request);
    void finished();

    QByteArray m_bytes;
    QSize m_size;
    int m_sourceReduction = 1;
    QPixmap m_pixmap;
    QRect m_rect;
    int m_reduction = 0;
    quint64 m_generation = 0;
    quint64 m_runningGeneration = 0;
    bool m_decoding = false;
    Request m_running;
    Request m_waiting;
    bool m_hasWaiting = false;
    int m_decodeCount = 0;
    std::unique_ptr<QFutureWatcher<QImage>> m_watcher;
    std::function<void()> m_ready;
};
