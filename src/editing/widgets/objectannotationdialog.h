#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QTextEdit;

namespace ObjectAnnotations {

// Edits the two free texts of one trace, pad, VIA or copper area: the function label the canvas shows with the
// object (editable combo box "annotationFunction" with the usual rails, grounds, signals, controls and buses) and
// the comment (plain text "annotationComment"). A live preview ("annotationPreview") shows the label as the canvas
// will draw it. The caller reads the results after Accepted.
class Dialog : public QDialog {
public:
    Dialog(const QString &function, const QString &comment, QWidget *parent = nullptr);
    ~Dialog() override;

    // The combo box's text trimmed of surrounding white space.
    QString functionLabel() const;
    // The comment exactly as typed.
    QString comment() const;
    // The preview as the canvas will show the label.
    QString previewText() const;

    void updateAnnotationPreview();

private:
    QComboBox *m_function = nullptr;
    QTextEdit *m_comment = nullptr;
    QLabel *m_preview = nullptr;
};

} // namespace ObjectAnnotations
