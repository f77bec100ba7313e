/*
 * Two application-modal dialogs that show how far the saving or the opening of a project has come;
 * they only display texts and do no file work themselves. The save dialog is built without texts:
 * prepareSaveProgress fills it and shows phase 0, and showSavePhase changes the phase line
 * afterwards. The opening dialog gets its file name and language in the constructor and then needs
 * only setPhase. Both ignore close events, so the code that opens them must also end them.
 */
#include "projectprogressdialogs.h"

#include "circuitview.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A title bar without a close button.
constexpr Qt::WindowFlags kProgressWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

SaveProgress::SaveProgress(QWidget *parent) : QDialog(parent, kProgressWindowFlags) {
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_phase = new QLabel(this);
    m_phase->setWordWrap(true);
    m_phase->setTextFormat(Qt::PlainText);
    layout->addWidget(m_phase);
    m_bar = new QProgressBar(this);
    // Equal minimum and maximum put a Qt progress bar into its busy mode: it moves without showing
    // a percentage.
    m_bar->setRange(0, 0);
    layout->addWidget(m_bar);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    layout->addWidget(m_note);
}

void SaveProgress::closeEvent(QCloseEvent *event) {
    // Leaving out the close button does not stop a close request from the keyboard or the window
    // system; ignoring the event keeps the dialog up for those too.
    event->ignore();
}

void prepareSaveProgress(SaveProgress &dialog, bool russian) {
    dialog.setObjectName(QStringLiteral("projectSaveProgress"));
    dialog.setWindowTitle(russian ? QStringLiteral("Сохранение проекта") : QStringLiteral("Saving project"));
    dialog.noteLabel()->setText(russian ? QStringLiteral("Дождитесь завершения. Проект записывается безопасно; "
                                                         "повторное сохранение и редактирование временно недоступны.")
                                        : QStringLiteral("Please wait. The project is written safely; editing and "
                                                         "another save are temporarily unavailable."));
    showSavePhase(dialog, 0, russian);
    dialog.resize(480, 170);
}

// Only 1 selects the writing text; 0 and every other number give the checking text. This differs
// from ProjectProgress, where a number above the range shows the last phase.
void showSavePhase(SaveProgress &dialog, int phase, bool russian) {
    if (phase == 1)
        dialog.phaseLabel()->setText(russian ? QStringLiteral("Подготовка и запись файла…")
                                             : QStringLiteral("Preparing and writing the file…"));
    else
        dialog.phaseLabel()->setText(russian ? QStringLiteral("Проверка связей и заливки…")
                                             : QStringLiteral("Checking connectivity and copper fill…"));
}

namespace LoadingAnimation {

ProjectProgress::ProjectProgress(QWidget *parent, const QString &fileName, bool russian)
    : QDialog(parent, kProgressWindowFlags), m_russian(russian) {
    setObjectName(QStringLiteral("projectLoadingAnimation"));
    setWindowTitle(russian ? QStringLiteral("Открытие проекта") : QStringLiteral("Opening project"));
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QStringLiteral("QDialog{background:#0b151d;color:#e8f3f5;}QLabel{color:#e8f3f5;}"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(10);

    auto *heading = new QLabel(russian ? QStringLiteral("Собираем слои вашего проекта")
                                       : QStringLiteral("Assembling your project layers"),
                               this);
    // The label gives out its font read-only, so a copy is changed and then set back.
    QFont headingFont = heading->font();
    headingFont.setPointSize(15);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // A file name is shown as written, never as markup.
    auto *name = new QLabel(this);
    name->setTextFormat(Qt::PlainText);
    name->setText(fileName);
    name->setStyleSheet(QStringLiteral("color:#a8c6cc;"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name);

    layout->addWidget(new CircuitView(this));

    m_phase = new QLabel(this);
    m_phase->setObjectName(QStringLiteral("projectLoadingPhase"));
    m_phase->setTextFormat(Qt::PlainText);
    layout->addWidget(m_phase);

    // Must follow the creation of m_phase, which setPhase uses without a null check.
    setPhase(0);
    resize(610, 350);
}

QString ProjectProgress::phaseText(int phase, bool russian) {
    // After the clamp the default branch stands for exactly 2: a phase of 7 becomes 2 and shows
    // the rebuilding text, while -3 becomes 0 and shows the reading text.
    switch (std::clamp(phase, 0, 2)) {
    case 0:
        return russian ? QStringLiteral("Читаем файл и проверяем структуру…")
                       : QStringLiteral("Reading and validating file…");
    case 1:
        return russian ? QStringLiteral("Подготавливаем изображения и слои…")
                       : QStringLiteral("Preparing images and layers…");
    default:
        return russian ? QStringLiteral("Пересчитываем медь и электрические связи…")
                       : QStringLiteral("Rebuilding copper and electrical connections…");
    }
}

void ProjectProgress::setPhase(int phase) {
    m_phase->setText(phaseText(phase, m_russian));
}

// The label is the only place the phase is kept, so this returns the text in the dialog's language
// and not a number.
QString ProjectProgress::phaseText() const {
    return m_phase->text();
}

void ProjectProgress::closeEvent(QCloseEvent *event) {
    event->ignore();
}

} // namespace LoadingAnimation
