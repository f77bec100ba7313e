/*
 * Keeps the silkscreen as a list of editable objects built from a layer's strokes and turns it
 * back into strokes through resultStrokes. Grouping rests on markers in the stroke comments, which
 * is how one object's strokes find each other again when a layer is loaded. The editing operations
 * save the object list with pushUndo before changing it, and the returned EditorOutcome tells the
 * caller what to redraw. Trimming and violation marks depend on the mask openings and stay off
 * until setMaskOpenings delivers them with an empty status.
 */
#include "silkscreenobjects.h"

#include "objectidentity.h"

namespace Silkscreen {

namespace {

constexpr int kUndoLimit = 30;

// The order sets the priority: text record, body marker, group marker, then the stroke's own id.
// The body key equals the id that addComponentBodies gives a new body, so a body loaded from the
// layer is recognised and not added twice.
QString keyOf(const CADTrace &stroke, const std::optional<TextRecord> &record) {
    if (record)
        return record->id;
    if (stroke.comment.startsWith(kBodyMarker))
        return QStringLiteral("silk_body_") + stroke.comment.mid(kBodyMarker.size());
    if (stroke.comment.startsWith(kGroupMarker))
        return groupIdOfComment(stroke.comment);
    return stroke.id;
}

// The group marker in front of the stroke's own comment; an older group marker is replaced, not nested.
QString groupComment(const QString &objectId, const QString &comment) {
    QString own = comment;
    // For the new id B, a comment of marker + "A\nnote" becomes marker + "B\nnote"; marker + "A"
    // alone becomes marker + "B".
    if (own.startsWith(kGroupMarker)) {
        const qsizetype lineFeed = own.indexOf(QLatin1Char('\n'));
        own = lineFeed < 0 ? QString() : own.mid(lineFeed + 1);
    }
    QString marked = kGroupMarker + objectId;
    if (!own.isEmpty())
        marked += QLatin1Char('\n') + own;
    return marked;
}

QRectF polylineBounds(const QList<CADTrace> &strokes) {
    QRectF bounds;
    for (const CADTrace &stroke : strokes) {
        const QRectF rect = tracePolygon(stroke).boundingRect();
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    return bounds;
}

// Moves strokes by their offset alone and leaves their points as they are. The delta is in layer
// pixels.
void shiftOffsets(QList<CADTrace> &strokes, const QPointF &delta) {
    for (CADTrace &stroke : strokes)
        stroke.placement_offset_px += delta;
}

} // namespace

QString groupIdOfComment(const QString &comment) {
    // The marker's length is cut off without looking, so the comment must begin with kGroupMarker;
    // keyOf checks that before calling.
    const QString rest = comment.mid(kGroupMarker.size());
    const qsizetype lineFeed = rest.indexOf(QLatin1Char('\n'));
    return lineFeed < 0 ? rest : rest.left(lineFeed);
}

QList<EditorObject> objectsFromLayer(const ProjectImage &silkscreenLayer) {
    QList<EditorObject> objects;
    for (const CADTrace &stroke : silkscreenLayer.traces()) {
        const std::optional<TextRecord> record = parseTextMarker(stroke);
        const QString key = keyOf(stroke, record);
        // Strokes of one object need not be neighbours in the layer, so the whole list is searched
        // for the key.
        qsizetype found = -1;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (objects.at(i).id == key) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            EditorObject object;
            object.id = key;
            // The first stroke of a key sets the label and text for the object. The number counts
            // all objects so far: an outline after two texts is labelled 3.
            object.label = record ? record->text : QStringLiteral("Контур %1").arg(objects.size() + 1);
            object.text = record;
            objects.append(object);
            found = objects.size() - 1;
        }
        objects[found].strokes.append(stroke);
    }
    return objects;
}

TextRecord recordFromFields(const EditorFields &fields, const QPointF &corner) {
    TextRecord record;
    // The random id suits new texts; callers that rebuild an existing text or label a component
    // overwrite it.
    record.id = makeUuidText();
    record.text = fields.text.trimmed().toUpper();
    record.x = corner.x();
    record.y = corner.y();
    record.height = fields.height;
    record.stroke = fields.stroke;
    record.angle = fields.angle;
    return record;
}

QList<CADTrace> bodyOutlineStrokes(const ProjectImage &copperLayer,
                                   const ComponentLibrary::ComponentInstance &component, double lineWidthMm) {
    const QSizeF body = component.definition_snapshot.footprint.body_size_mm;
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(body.width() > 0.0) || !(body.height() > 0.0) || !(copperLayer.millimetersPerPixel() > 0.0))
        return {};
    const double w = body.width() / 2.0;
    const double h = body.height() / 2.0;
    // A 3 x 2 mm body has corners at 1.5 and 1 mm from its centre. The first corner is repeated at
    // the end because polylinePath does not close a line.
    const QPointF corners[] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}, {-w, -h}};
    CADTrace stroke;
    stroke.id = QStringLiteral("silk_body_") + component.id;
    stroke.comment = kBodyMarker + component.id;
    stroke.width_mm = lineWidthMm;
    for (const QPointF &corner : corners) {
        // The component's placement is applied in millimetres before the change to pixels. These
        // are copper-layer pixels which addComponentBodies uses on the silkscreen, so both layers
        // must share one pixel frame.
        const QPointF pixel = copperLayer.mapMillimetersToPixel(mapComponentPointToBoard(component, corner));
        stroke.precise_points.append(pixel);
        stroke.points.append(roundedPixel(pixel));
    }
    return {stroke};
}

QPainterPath strokesPath(const ProjectImage &silkscreenLayer, const QList<CADTrace> &strokes) {
    QPainterPath result;
    // Outlines of crossing strokes overlap; with the default odd-even rule the overlaps could show
    // as holes.
    result.setFillRule(Qt::WindingFill);
    bool invertible = false;
    const QTransform toPixels = silkscreenLayer.pixelToMillimeterTransform().inverted(&invertible);
    if (!invertible)
        return result;
    for (const CADTrace &stroke : strokes) {
        const QPolygonF points = strokePointsMillimeters(silkscreenLayer, stroke);
        if (points.isEmpty())
            continue;
        // The width is in millimetres, so the ink is outlined in that frame first and only the
        // finished shape is mapped to pixels.
        result.addPath(toPixels.map(roundOutline(polylinePath(points), stroke.width_mm)));
    }
    return result;
}

EditorModel::EditorModel(const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
                         const QList<ComponentLibrary::ComponentInstance> &components)
    : m_silkscreen(silkscreenLayer), m_copper(copperLayer), m_components(components),
      m_objects(objectsFromLayer(silkscreenLayer)) {}

// An empty status is what marks the openings as usable, even when the list is empty because the
// side has none. With a reason in the status, trimming is refused and violations reports nothing.
void EditorModel::setMaskOpenings(const QList<QPainterPath> &openings, const QString &status) {
    m_openings = openings;
    m_openingsStatus = status;
}

int EditorModel::indexOf(const QString &id) const {
    for (int i = 0; i < m_objects.size(); ++i)
        if (m_objects.at(i).id == id)
            return i;
    return -1;
}

void EditorModel::pushUndo() {
    // Saves the complete object list, so call it before the change. The 31st entry pushes out the
    // oldest; QList shares its data, so a snapshot costs little until the list is edited.
    m_undo.append(m_objects);
    while (m_undo.size() > kUndoLimit)
        m_undo.removeFirst();
}

EditorOutcome EditorModel::undoStep() {
    if (m_undo.isEmpty())
        return {};
    // Only the object list is restored; the mask openings stay as they are, and the undone state
    // is not kept for a redo.
    m_objects = m_undo.takeLast();
    return {true, -1, {}, false};
}

EditorOutcome EditorModel::deleteObject(int row) {
    if (row < 0 || row >= m_objects.size())
        return {};
    pushUndo();
    m_objects.removeAt(row);
    return {true, -1, {}, false};
}

EditorOutcome EditorModel::addComponentBodies(const EditorFields &fields) {
    // One snapshot before the loop makes the whole batch a single undo step.
    pushUndo();
    int added = 0;
    int withoutSize = 0;
    const Keepout keepout = makeKeepout(m_openings, fields.clearance);
    const double mmPerPixel = m_silkscreen.millimetersPerPixel();
    for (const ComponentLibrary::ComponentInstance &component : std::as_const(m_components)) {
        if (component.layer_id != m_copper.id())
            continue;
        const QString bodyId = QStringLiteral("silk_body_") + component.id;
        // A body that is already present is skipped together with its label, so a label deleted on
        // its own does not come back while its body remains.
        if (indexOf(bodyId) >= 0)
            continue;
        QList<CADTrace> outline = bodyOutlineStrokes(m_copper, component, fields.stroke);
        if (outline.isEmpty()) {
            ++withoutSize;
            continue;
        }
        // Without usable openings the outline is added uncut.
        if (openingsUsable())
            outline = clipStrokesToKeepout(keepout, m_silkscreen, outline);
        const QString designator = component.reference_designator.trimmed();
        m_objects.append({bodyId, QStringLiteral("Корпус ") + component.reference_designator, outline, std::nullopt});
        ++added;
        // The body has been added and counted by now; from here on, a continue only leaves out the
        // label.
        if (designator.isEmpty() || designator == QLatin1String("REF**"))
            continue;
        const QRectF bounds = polylineBounds(outline);
        // Places the label's corner two text heights from the outline's top edge, towards smaller
        // y. At height 1.2 mm and 0.05 mm per pixel that is 48 pixels.
        TextRecord record =
            recordFromFields(fields, QPointF(bounds.left(), bounds.top() - 2.0 * fields.height / mmPerPixel));
        record.text = designator;
        record.id = QStringLiteral("ref_") + component.id;
        if (indexOf(record.id) >= 0)
            continue;
        const QList<CADTrace> strokes = buildTextStrokes(m_silkscreen, record);
        if (strokes.isEmpty())
            continue;
        record.text = record.text.toUpper();
        m_objects.append({record.id, designator, strokes, record});
    }
    return {true, -1, QStringLiteral(" Добавлено корпусов: %1; без размеров: %2.").arg(added).arg(withoutSize), true};
}

EditorOutcome EditorModel::trimGroupAtPads(const EditorFields &fields) {
    if (!openingsUsable())
        return {false, -1, QStringLiteral("Обрезка недоступна: ") + m_openingsStatus, false};
    const Keepout keepout = makeKeepout(m_openings, fields.clearance);
    // All trimming happens on a copy, so a failure on any object leaves the model and its undo
    // history untouched.
    QList<EditorObject> trimmed = m_objects;
    bool changed = false;
    for (EditorObject &object : trimmed) {
        // Texts are never cut, since pieces would no longer match their record; violations still
        // marks them.
        if (object.text || !violatesKeepout(keepout, m_silkscreen, object.strokes))
            continue;
        QList<CADTrace> strokes = object.strokes;
        // Clipping gives the pieces new ids, so each stroke is tagged with the object's id first.
        // Otherwise the pieces of a plain outline would load as separate objects. Body strokes
        // already carry a marker that groups them.
        for (CADTrace &stroke : strokes)
            if (!stroke.comment.startsWith(kBodyMarker))
                stroke.comment = groupComment(object.id, stroke.comment);
        strokes = clipStrokesToKeepout(keepout, m_silkscreen, strokes);
        // The cut strokes must pass the same test that found the violation, or the whole trim is
        // given up.
        if (violatesKeepout(keepout, m_silkscreen, strokes))
            return {false, -1, QStringLiteral("Не удалось получить безопасный зазор. Контуры не изменены."), false};
        object.strokes = strokes;
        changed = true;
    }
    if (changed) {
        pushUndo();
        m_objects = trimmed;
    }
    return {true, -1, {}, false};
}

EditorOutcome EditorModel::placeText(const EditorFields &fields, const QPointF &corner) {
    const TextRecord record = recordFromFields(fields, corner);
    QString error;
    const QList<CADTrace> strokes = buildTextStrokes(m_silkscreen, record, &error);
    // Checked before pushUndo, so a text that cannot be built adds no undo step.
    if (strokes.isEmpty())
        return {false, -1, error, false};
    pushUndo();
    m_objects.append({record.id, record.text, strokes, record});
    return {true, int(m_objects.size()) - 1, {}, false};
}

EditorOutcome EditorModel::updateSelectedText(const EditorFields &fields, int row) {
    if (row < 0 || row >= m_objects.size() || !m_objects.at(row).text)
        return {false, -1, QStringLiteral("Выберите надпись на рисунке или в списке."), false};
    const EditorObject &current = m_objects.at(row);
    // Position and id come from the existing text and everything else from the fields, so the text
    // is changed in place.
    TextRecord record = recordFromFields(fields, QPointF(current.text->x, current.text->y));
    record.id = current.id;
    QString error;
    const QList<CADTrace> strokes = buildTextStrokes(m_silkscreen, record, &error);
    if (strokes.isEmpty())
        return {false, -1, error, false};
    pushUndo();
    // current stays readable here: the snapshot just pushed holds the old list's data while
    // m_objects detaches to a copy of its own.
    m_objects[row] = {current.id, record.text, strokes, record};
    return {true, row, {}, false};
}

EditorOutcome EditorModel::moveObject(int index, const QPointF &delta) {
    if (index < 0 || index >= m_objects.size())
        return {};
    pushUndo();
    // The reference must be taken after pushUndo. Taken earlier, it would point into data shared
    // with the snapshot, and the move would alter the undo state too.
    EditorObject &object = m_objects[index];
    if (object.text) {
        // A text is rebuilt from its record at the new position, which keeps record and strokes in
        // step; the record is replaced only once the strokes exist.
        TextRecord moved = *object.text;
        moved.x += delta.x();
        moved.y += delta.y();
        QString error;
        const QList<CADTrace> strokes = buildTextStrokes(m_silkscreen, moved, &error);
        if (!strokes.isEmpty()) {
            object.text = moved;
            object.strokes = strokes;
            return {true, index, {}, false};
        }
        // A text the font or its record cannot rebuild keeps its strokes; they move like an outline's.
        shiftOffsets(object.strokes, delta);
        return {true, index, QStringLiteral("Надпись не перестроена (%1); её линии сдвинуты без изменений.").arg(error),
                false};
    }
    shiftOffsets(object.strokes, delta);
    return {true, index, {}, false};
}

QList<bool> EditorModel::violations(double clearanceMm) const {
    QList<bool> marked(m_objects.size(), false);
    if (!openingsUsable() || m_openings.isEmpty())
        return marked;
    const Keepout keepout = makeKeepout(m_openings, clearanceMm);
    // The result runs parallel to m_objects, one flag per row, so it has to be computed again
    // after the list changes.
    for (qsizetype i = 0; i < m_objects.size(); ++i)
        marked[i] = violatesKeepout(keepout, m_silkscreen, m_objects.at(i).strokes);
    return marked;
}

QList<CADTrace> EditorModel::resultStrokes() const {
    QList<CADTrace> strokes;
    // Strokes come out object by object, so strokes that were interleaved in the layer are now
    // grouped together.
    for (const EditorObject &object : m_objects)
        strokes.append(object.strokes);
    return strokes;
}

} // namespace Silkscreen
