#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CADProject;
class QLabel;

namespace PcbBoardView {

// An object picked in the clean view, handed back to the CAD canvas.
struct Selection {
    QString layerId;
    QString objectId;
    QString kind;
    QString padId;
};

// The read-only board view without photographs. This build keeps what the main window hands it and shows
// that the view is not available yet; the board picture and its issue list arrive with the clean-view
// subsystem.
class Panel : public QWidget {
    Q_OBJECT

public:
    explicit Panel(QWidget *parent = nullptr);

    void setBackgroundMode(int mode);
    int backgroundMode() const { return m_backgroundMode; }
    void setProject(const CADProject *project);
    void setShowElectricalPath(bool show);
    bool showElectricalPath() const { return m_showElectricalPath; }
    void refreshIssues();
    void setOpenInCadCallback(std::function<void(const Selection &)> callback);
    void clear();

private:
    QLabel *m_notice = nullptr;
    const CADProject *m_project = nullptr;
    int m_backgroundMode = 0;
    bool m_showElectricalPath = false;
    std::function<void(const Selection &)> m_openInCad;
};

} // namespace PcbBoardView
