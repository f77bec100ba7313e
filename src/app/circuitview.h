#pragma once

#include <QElapsedTimer>
#include <QWidget>

// The animated circuit board of the opening dialog: traces running into a chip with the product monogram,
// repainted every 25 ms while the dialog lives.
class CircuitView : public QWidget {
    Q_OBJECT

public:
    explicit CircuitView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QElapsedTimer m_clock;
};
