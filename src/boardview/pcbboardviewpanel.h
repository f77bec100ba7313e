#pragma once

#include "boardselection.h"
#include "boardsnapshot.h"
#include "boardsnapshotjob.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CADProject;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace PcbBoardView {

class BoardCanvas;

// The clean PCB tab: the board without photographs as it will be made, the choice of overlaid layers, the
// copper-fill problems with what to do about each, the net of a picked object, and the way back to the CAD
// canvas for a picked object or a problem. It reads the open project and never changes it; the picture is built
// on a worker thread, so a refresh never blocks the window.
class Panel : public QWidget {
public:
    explicit Panel(QWidget *parent = nullptr);
    ~Panel() override;

    // The project to show and the job that builds its pictures, both owned by the caller, who points the panel at
    // something else before they go. Nothing is built until the next refresh; a build for another project still
    // running is dropped.
    void setProject(const CADProject *project, std::shared_ptr<BoardSnapshotJob> build);
    void setOpenInCadCallback(std::function<void(const Selection &)> callback);
    bool hasOpenInCadCallback() const { return bool(m_openInCad); }
    // Also show the nets reached through two-pin resistors.
    void setShowElectricalPath(bool show);
    bool showElectricalPath() const { return m_showElectricalPath; }
    void setBackgroundMode(int mode);
    int backgroundMode() const;
    // The picked placed component (also when one of its pads was picked), else empty.
    QString selectedComponentId() const;

    // Starts building the picture from the project as it is now; a newer refresh supersedes a running one.
    void refreshIssues();
    // Back to the no-project state; a build still running is dropped.
    void clear();
    // Shows the texts the panel wrote itself (status, issue rows, net of the picked object) in the interface
    // language after a switch.
    void applyLanguage();

    // A build runs or waits.
    bool isBuilding() const;
    // Replaces the build on the worker (tests), also for the jobs the panel is given later.
    void setSnapshotBuilder(BoardSnapshotBuilder builder);
    BoardCanvas *canvas() const { return m_canvas; }
    const QList<BoardIssue> &issues() const { return m_issues; }
    const QStringList &checkedLayerIds() const { return m_checkedLayerIds; }

private:
    void applySnapshot(const BoardSnapshotResult &result);
    void setStatus(std::function<QString()> status);
    void showIssueRow(QTreeWidgetItem *item, const BoardIssue &issue);
    void resetIssueList();
    void buildLayerOverlayChecks(const BoardSnapshot &snapshot);
    void onOverlayToggled(QCheckBox *box, bool on);
    void selectOverlayLayer(int index);
    void showAllLayers();
    void showIssueDetails(QTreeWidgetItem *current);
    void focusCurrentIssue();
    void openCurrentIssueInCad();
    void openSelectionInCad();
    void showSelectionDetails(const std::optional<Selection> &selection);
    int currentIssueIndex() const;
    void replaceOverlayWidget(QWidget *widget);
    QList<QCheckBox *> overlayBoxes() const;

    const CADProject *m_project = nullptr;
    BoardCanvas *m_canvas = nullptr;
    QScrollArea *m_overlayArea = nullptr;
    QComboBox *m_layerCombo = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_netLabel = nullptr;
    QTreeWidget *m_issuesTree = nullptr;
    QLabel *m_issueDetails = nullptr;
    QPushButton *m_openIssueButton = nullptr;
    QPushButton *m_focusIssueButton = nullptr;
    QList<BoardIssue> m_issues;
    QStringList m_checkedLayerIds;
    bool m_overlayEdited = false;
    std::function<void(const Selection &)> m_openInCad;
    bool m_showElectricalPath = false;
    // The status text in the current interface language.
    std::function<QString()> m_status;
    std::weak_ptr<BoardSnapshotJob> m_build;
    BoardSnapshotBuilder m_builder;
};

} // namespace PcbBoardView
