#pragma once

#include "viapatternpreview.h"

#include <QDialog>
#include <QString>

#include <functional>

class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSpinBox;

// The three modal dialogs of the VIA arrays. Each edits one settings record, asks its preview callback on every
// change (the callback rebuilds the canvas preview and answers an error text, empty when the preview is valid),
// shows how many VIAs will be created or why none can be, and enables OK only for a valid preview.
namespace PatternTools {

// What the three dialogs share: explanation, form, preview label and buttons.
class ViaPatternDialogFrame : public QDialog {
public:
    ~ViaPatternDialogFrame() override;

    QLabel *previewLabel() const { return m_previewLabel; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

protected:
    ViaPatternDialogFrame(const QString &title, int minimumWidth, const QString &explanation, QWidget *parent);
    QSpinBox *addCount(const QString &label, int minimum, int value);
    QDoubleSpinBox *addLength(const QString &label, double value);
    QDoubleSpinBox *addAngle(const QString &label, double value);
    // Shows the count of new VIAs (green, OK enabled) for an empty error, else the error (red, OK disabled).
    void showPreview(const QString &error, qint64 newVias);

private:
    QFormLayout *m_form = nullptr;
    QLabel *m_previewLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

class LinearViaPatternDialog : public ViaPatternDialogFrame {
public:
    using PreviewCallback = std::function<QString(const LinearViaPatternSettings &)>;
    explicit LinearViaPatternDialog(const LinearViaPatternSettings &settings, QWidget *parent = nullptr);
    ~LinearViaPatternDialog() override;

    void setPreviewCallback(PreviewCallback callback) { m_callback = std::move(callback); }
    void updatePreview();
    LinearViaPatternSettings settings() const;

private:
    QSpinBox *m_count = nullptr;
    QDoubleSpinBox *m_spacing = nullptr;
    QDoubleSpinBox *m_angle = nullptr;
    PreviewCallback m_callback;
};

class RectangularViaPatternDialog : public ViaPatternDialogFrame {
public:
    using PreviewCallback = std::function<QString(const RectangularViaPatternSettings &)>;
    explicit RectangularViaPatternDialog(const RectangularViaPatternSettings &settings, QWidget *parent = nullptr);
    ~RectangularViaPatternDialog() override;

    void setPreviewCallback(PreviewCallback callback) { m_callback = std::move(callback); }
    void updatePreview();
    RectangularViaPatternSettings settings() const;

private:
    QSpinBox *m_columns = nullptr;
    QSpinBox *m_rows = nullptr;
    QDoubleSpinBox *m_columnSpacing = nullptr;
    QDoubleSpinBox *m_rowSpacing = nullptr;
    QDoubleSpinBox *m_angle = nullptr;
    PreviewCallback m_callback;
};

class CircularViaPatternDialog : public ViaPatternDialogFrame {
public:
    using PreviewCallback = std::function<QString(const CircularViaPatternSettings &)>;
    explicit CircularViaPatternDialog(const CircularViaPatternSettings &settings, QWidget *parent = nullptr);
    ~CircularViaPatternDialog() override;

    void setPreviewCallback(PreviewCallback callback) { m_callback = std::move(callback); }
    void updatePreview();
    CircularViaPatternSettings settings() const;

private:
    QSpinBox *m_count = nullptr;
    QDoubleSpinBox *m_radius = nullptr;
    QDoubleSpinBox *m_startAngle = nullptr;
    QDoubleSpinBox *m_sweepAngle = nullptr;
    PreviewCallback m_callback;
};

} // namespace PatternTools
