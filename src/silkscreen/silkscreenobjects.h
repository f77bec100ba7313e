#pragma once

#include "componentrecords.h"
#include "silkscreenkeepout.h"
#include "silkscreentext.h"

#include <QList>
#include <QPainterPath>
#include <QString>

#include <optional>

// The silkscreen editor works on objects, not single strokes: one text, one component body, one trimmed group
// or one plain outline. This is the object list with its operations and undo; the dialog shows it.
namespace Silkscreen {

struct EditorObject {
    QString id; // grouping key, unique in the list
    QString label;
    QList<CADTrace> strokes;
    std::optional<TextRecord> text;
};

// The values of the editor's fields.
struct EditorFields {
    QString text = QStringLiteral("U1");
    double height = 1.2;
    double stroke = 0.15;
    double angle = 0.0;
    double clearance = 0.15;
};

// The objects of a layer's strokes, grouped by their markers, in order of first appearance.
QList<EditorObject> objectsFromLayer(const ProjectImage &silkscreenLayer);

// The id that groups a trimmed stroke: the text after the group marker up to the first line feed.
QString groupIdOfComment(const QString &comment);

// A new text record (random id) at the corner, from the fields.
TextRecord recordFromFields(const EditorFields &fields, const QPointF &corner);

// The body rectangle of a placed component as one closed stroke; empty without a usable body size.
QList<CADTrace> bodyOutlineStrokes(const ProjectImage &copperLayer,
                                   const ComponentLibrary::ComponentInstance &component, double lineWidthMm);

// The outline of strokes as the ink covers it, in the layer's pixels.
QPainterPath strokesPath(const ProjectImage &silkscreenLayer, const QList<CADTrace> &strokes);

// What the editor does after an operation: rebuild its scene and list with a row selected (-1: none) and then
// show the status (replacing the refresh's own text, or appended to it), or only show the status.
struct EditorOutcome {
    bool refresh = false;
    int row = -1;
    QString status;
    bool appendStatus = false;
};

class EditorModel {
public:
    EditorModel(const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
                const QList<ComponentLibrary::ComponentInstance> &components);

    const ProjectImage &silkscreenLayer() const { return m_silkscreen; }
    const ProjectImage &copperLayer() const { return m_copper; }
    const QList<ComponentLibrary::ComponentInstance> &components() const { return m_components; }
    const QList<EditorObject> &objects() const { return m_objects; }
    int undoDepth() const { return int(m_undo.size()); }

    void setMaskOpenings(const QList<QPainterPath> &openings, const QString &status);
    const QList<QPainterPath> &maskOpenings() const { return m_openings; }
    QString openingsStatus() const { return m_openingsStatus; }
    bool openingsUsable() const { return m_openingsStatus.isEmpty(); }

    EditorOutcome addComponentBodies(const EditorFields &fields);
    EditorOutcome trimGroupAtPads(const EditorFields &fields);
    EditorOutcome placeText(const EditorFields &fields, const QPointF &corner);
    EditorOutcome updateSelectedText(const EditorFields &fields, int row);
    EditorOutcome moveObject(int index, const QPointF &delta);
    EditorOutcome deleteObject(int row);
    EditorOutcome undoStep();
    void pushUndo();

    // Which objects come closer to an opening than the clearance (all false while the openings are unusable).
    QList<bool> violations(double clearanceMm) const;

    QList<CADTrace> resultStrokes() const;

private:
    int indexOf(const QString &id) const;

    ProjectImage m_silkscreen;
    ProjectImage m_copper;
    QList<ComponentLibrary::ComponentInstance> m_components;
    QList<EditorObject> m_objects;
    QList<QList<EditorObject>> m_undo;
    QList<QPainterPath> m_openings;
    QString m_openingsStatus = QStringLiteral("Проверка окон маски не загружена.");
};

} // namespace Silkscreen
