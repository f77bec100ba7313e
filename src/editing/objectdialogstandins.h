#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QTextEdit;

// The object dialogs the canvas menus open (least form until the properties work lands). The caller reads the
// results after Accepted.

namespace ObjectAnnotations {

// The function label (editable combo box "annotationFunction") and the comment (plain text "annotationComment")
// of one object.
class Dialog : public QDialog {
public:
    Dialog(const QString &function, const QString &comment, QWidget *parent = nullptr);
    ~Dialog() override;

private:
    QComboBox *m_function = nullptr;
    QTextEdit *m_comment = nullptr;
};

} // namespace ObjectAnnotations
