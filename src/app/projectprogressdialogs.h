#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The dialogs that keep the program visibly alive while a project is written or read in the background. The
// user cannot close them: Escape and the window frame do nothing; only their owner accepts them.

// A busy bar between a phase line and a note; the owner sets the texts.
class SaveProgress : public QDialog {
    Q_OBJECT

public:
    explicit SaveProgress(QWidget *parent = nullptr);

    QLabel *phaseLabel() const { return m_phase; }
    QLabel *noteLabel() const { return m_note; }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_phase = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_note = nullptr;
};

// The save dialog as the background save shows it: object name, title, note and size in the chosen language,
// and the text of the phase (0 checking, 1 writing).
void prepareSaveProgress(SaveProgress &dialog, bool russian);
void showSavePhase(SaveProgress &dialog, int phase, bool russian);

namespace LoadingAnimation {

// The opening dialog: a heading, the file name, the animated circuit board and the phase of the load.
class ProjectProgress : public QDialog {
    Q_OBJECT

public:
    ProjectProgress(QWidget *parent, const QString &fileName, bool russian);

    // 0 reading, 1 preparing images and layers, 2 rebuilding; clamped to that range.
    void setPhase(int phase);
    QString phaseText() const;

    static QString phaseText(int phase, bool russian);

    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_phase = nullptr;
    bool m_russian = false;
};

} // namespace LoadingAnimation
