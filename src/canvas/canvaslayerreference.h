#pragma once

#include <QList>
#include <QString>

class ProjectImage;

// Which record of the project a canvas shows: its id and the list it lives in (the photos or the derived
// layers), never a pointer kept across a change of that list. A detach, an append or a removal moves the
// records; every look-up finds the record again by its id, trying its last index first.
//
// A record that is in neither list (a layer a test builds on its own) is held by its address; its owner keeps
// it alive.
class CanvasLayerReference {
public:
    void setLists(QList<ProjectImage> *photos, QList<ProjectImage> *layers);
    void bind(ProjectImage *record);
    void clear() { bind(nullptr); }

    bool isBound() const { return m_home != Home::None; }
    QString id() const { return m_id; }

    // The record, read only: the list is not detached. Null when none is bound or it is gone.
    const ProjectImage *find() const;
    // The project's own record for writing: a list still shared with a copy (a snapshot) is detached first, so
    // that an edit never reaches the copy.
    ProjectImage *findForWriting();

private:
    enum class Home { None, Photos, Layers, Standalone };

    QList<ProjectImage> *listOf(Home home) const;
    qsizetype indexIn(const QList<ProjectImage> &list) const;

    QList<ProjectImage> *m_photos = nullptr;
    QList<ProjectImage> *m_layers = nullptr;
    Home m_home = Home::None;
    ProjectImage *m_standalone = nullptr;
    QString m_id;
    mutable qsizetype m_index = -1;
};
