#pragma once

#include <QElapsedTimer>
#include <QWidget>

// The greeting laid over the main window while the program starts: the product title and a bar that fills
// over the overlay's life. It covers its parent, follows its size and removes itself when its time is up.
class StartupOverlay : public QWidget {
    Q_OBJECT

public:
    StartupOverlay(QWidget *parent, bool russian, int durationMs);

    int durationMs() const { return m_durationMs; }
    bool isRussian() const { return m_russian; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_russian = false;
    int m_durationMs = 1;
    QElapsedTimer m_clock;
};

namespace LoadingAnimation {
// Shows a start-up overlay over the parent for the given time; nothing when the parent is null.
StartupOverlay *showStartupOverlay(QWidget *parent, bool russian, int durationMs);
} // namespace LoadingAnimation
