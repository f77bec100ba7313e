#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

struct MainWindowContext;
class ProjectImage;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class ViaSearchWidget;

// "Link Via between CAD layers": pairs a VIA of one CAD layer with the VIA of another CAD layer that shows the same
// hole, by giving both one inter-layer link id. It reads the project while open and changes nothing itself.
class ViaLinkDialog : public QDialog {
public:
    // The source VIA (a copy is kept) and the candidate target layers, in project order; `findLayer` finds a
    // derived layer of the project by id.
    ViaLinkDialog(const ProjectImage &source, int viaIndex, const QList<const ProjectImage *> &targets,
                  std::function<const ProjectImage *(const QString &)> findLayer, QWidget *parent = nullptr);

    // The status label: the pair count and what saving the current choice would do.
    void viaPairStatusText();
    // The target layer changed: the VIA search lists its VIAs, preferring the source VIA's link.
    void updateViaPairStatus();

    bool removeRequested() const { return m_remove; }
    QString targetLayerId() const;
    int targetViaIndex() const;

    QComboBox *targetCombo() const { return m_targets; }
    ViaSearchWidget *viaSearch() const { return m_search; }
    QLabel *statusLabel() const { return m_status; }
    QDialogButtonBox *buttons() const { return m_buttons; }

private:
    const ProjectImage *currentTarget() const;

    QString m_sourceLayerId;
    QString m_sourceLinkId;
    std::function<const ProjectImage *(const QString &)> m_findLayer;
    QComboBox *m_targets = nullptr;
    ViaSearchWidget *m_search = nullptr;
    QLabel *m_status = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    bool m_remove = false;
};

// The canvas's "Link Via to layers..." callback: runs the dialog for the VIA and applies its outcome (remove the
// source VIA's link id, or save the pair) as one undo step of the layer, then rebuilds the connectivity.
void linkViaBetweenLayers(MainWindowContext &context, ProjectImage *layer, int viaIndex);
