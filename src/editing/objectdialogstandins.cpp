#include "objectdialogstandins.h"

#include "phrasepairs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QDialogButtonBox *okCancel(QDialog *dialog) {
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

namespace ObjectAnnotations {

Dialog::Dialog(const QString &function, const QString &comment, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("objectAnnotationDialog"));
    setWindowTitle(Localization::pick("Properties — function and comment", "Свойства — функция и комментарий"));
    auto *layout = new QVBoxLayout(this);
    m_function = new QComboBox(this);
    m_function->setObjectName(QStringLiteral("annotationFunction"));
    m_function->setEditable(true);
    m_function->addItems({QString(), QStringLiteral("NOTE")});
    m_function->setCurrentText(function);
    m_comment = new QTextEdit(this);
    m_comment->setObjectName(QStringLiteral("annotationComment"));
    m_comment->setAcceptRichText(false);
    m_comment->setPlainText(comment);
    layout->addWidget(m_function);
    layout->addWidget(m_comment);
    layout->addWidget(okCancel(this));
}

Dialog::~Dialog() = default;

} // namespace ObjectAnnotations
