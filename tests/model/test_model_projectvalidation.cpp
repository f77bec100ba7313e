/*
 * Checks that project documents are accepted or refused with exact messages, whichever way they
 * are checked. The data slots build rows by changing a fixture or a two-key document at given
 * paths. The slots that run them then put each document through the whole-tree check, a check fed
 * record by record, one fed in short runs of list elements, and a read of its JSON text. The
 * helpers that feed the check hand over records last first, so the rows also pin that the message
 * does not depend on that order. The last slots test terminals, island ids and record arrays
 * directly.
 */
#include "projectdocument.h"
#include "projectfixtures.h"
#include "projecttextread.h"
#include "projectvalidation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <optional>

using namespace ProjectFixtures;
using P = QVariantList;

namespace {

// Builds the fixture project anew on each call and applies the changes to its document, so a row
// cannot disturb another. Rows take ids from one call and expect them in the document of another,
// which holds only while the fixture gives the same ids every time.
QJsonObject full(const QList<Change> &changes = {}) {
    return changed(documentOf(fullProject()), changes);
}

// Serves the VIA link rows. Its document is stated as 0.16 and its first link carries an explicit
// through_stack, so a row can lower the version to 0.14 or raise it to 0.19 to meet a single
// version rule, without the newer sections that the full document brings along.
QJsonObject stack(const QList<Change> &changes = {}) {
    return changed(documentOf(stackProject()), changes);
}

// Holds nothing beyond a version and an empty passport. That makes it usable for old versions: the
// full document stated as 0.16 is already refused for its manufacturer rules, before a rule
// further on could be reached.
QJsonObject minimal(const QString &version, const QList<Change> &changes = {}) {
    QJsonObject document{{"format_version", version}, {"passport", QJsonObject()}};
    return changed(document, changes);
}

// The document with every record without its object lists.
QJsonObject headOf(const QJsonObject &document) {
    // Qt's JSON containers hand out copies, so each shortened record is put back into the array
    // and the array back into the head. Without these two steps the lists would still be there.
    QJsonObject head = document;
    for (const char *list : {"images", "layers"}) {
        // A list that is not an array stays as it is, because the check has to see the wrong type
        // in the head to report it. toArray() would turn it into an empty array.
        if (!head.value(QLatin1String(list)).isArray())
            continue;
        QJsonArray records = head.value(QLatin1String(list)).toArray();
        for (qsizetype i = 0; i < records.size(); ++i) {
            // An entry that is not an object keeps its place, so the records after it keep their
            // indexes and a message such as 'images[0]' still names the right one.
            if (!records.at(i).isObject())
                continue;
            QJsonObject record = records.at(i).toObject();
            for (const QString &key : recordObjectListKeys())
                record.remove(key);
            records.replace(i, record);
        }
        head.insert(QLatin1String(list), records);
    }
    return head;
}

// The document checked as the writer checks it: its head (every record without its object lists) first, then each
// record whole, the last first.
bool validRecordByRecord(const QJsonObject &document, QString *error) {
    // The check gets the head at construction, before any whole record. Counts, indexes, ids and
    // whatever lies outside the object lists are therefore known to it from the start.
    ProjectDocumentCheck check(headOf(document));
    // When the check wants no records, none are handed over and finish() alone gives the verdict
    // and the message.
    if (check.readsRecords()) {
        for (const bool layer : {true, false}) {
            const QJsonArray records = document.value(QLatin1String(layer ? "layers" : "images")).toArray();
            // Layers come before images, and both run backwards. With faults in layers 1 and 3 the
            // check meets layer 3 first, yet it must report layer 1, so finish() can give its
            // answer only from all it has seen.
            for (qsizetype i = records.size() - 1; i >= 0; --i) {
                // An entry that is not an object is not handed over; headOf() left it in the head,
                // where the check can find it.
                if (records.at(i).isObject())
                    check.examineRecord(layer, i, records.at(i).toObject());
            }
        }
    }
    return check.finish(error);
}

// Whether a record holds the list `key` as anything but an array of objects.
bool holdsNonObject(const QJsonObject &document, const QString &key) {
    // Looks through images and layers alike. A record that is not an object turns into an empty
    // one through toObject(), so it has no value for the key and is passed over.
    for (const char *list : {"images", "layers"}) {
        for (const QJsonValue &record : document.value(QLatin1String(list)).toArray()) {
            const QJsonValue value = record.toObject().value(key);
            if (value.isUndefined())
                continue;
            const QJsonArray elements = value.toArray();
            // Both halves are needed: toArray() gives an empty array for a wrong type, in which
            // any_of finds nothing. So {} counts through the first half, [5] through the second,
            // and an empty array does not count.
            if (!value.isArray() ||
                std::any_of(elements.begin(), elements.end(), [](const QJsonValue &e) { return !e.isObject(); }))
                return true;
        }
    }
    return false;
}

// The connections as their texts, when every one is an object of texts (a save's always are).
std::optional<QList<QStringList>> connectionTexts(const QJsonObject &document) {
    QList<QStringList> texts;
    // A missing or mistyped list gives no entries and so an empty list of texts, which is still a
    // value and not nullopt.
    for (const QJsonValue &entry : document.value(QLatin1String("electrical_connections")).toArray()) {
        QStringList values;
        for (const QString &key : projectConnectionKeys()) {
            // A single value that is not a text gives up the whole list, since a half converted
            // one would hide the fault. In the row with first_terminal set to 0 the connections
            // therefore stay with the document and are checked there. An entry that is not an
            // object ends here too, as it has no text under the key.
            if (!entry.toObject().value(key).isString())
                return std::nullopt;
            values.append(entry.toObject().value(key).toString());
        }
        texts.append(values);
    }
    return texts;
}

// The document checked as the writer checks it now: its head first, then each record without its long lists, then
// those lists' elements in runs of two; the connections given as their texts where they can be.
bool validInRuns(const QJsonObject &document, QString *error) {
    ProjectDocumentCheck check(headOf(document));
    // Kept in a local that lives until the function returns, because the callback below refers to
    // it. Whether the check calls back at once or not before finish(), the texts are still there.
    const std::optional<QList<QStringList>> connections = connectionTexts(document);
    if (connections)
        check.takeConnectionTextsFrom(connections->size(), [&connections](qsizetype i, QString *values) {
            // Fills the caller's values in the order of projectConnectionKeys(), one text for each
            // key, as connectionTexts() gathered them. The target must have room for that many.
            std::copy(connections->at(i).cbegin(), connections->at(i).cend(), values);
        });
    if (check.readsRecords()) {
        for (const bool layer : {true, false}) {
            const QJsonArray records = document.value(QLatin1String(layer ? "layers" : "images")).toArray();
            for (qsizetype i = records.size() - 1; i >= 0; --i) {
                if (!records.at(i).isObject())
                    continue;
                QJsonObject record = records.at(i).toObject();
                // Keeps the full record, since the loop below takes the run lists out of the copy
                // that is handed to the check, and their elements are still needed for the runs.
                const QJsonObject whole = record;
                for (const QString &key : ProjectDocumentCheck::runListKeys())
                    record.remove(key);
                // The record comes before its runs, so the check knows its own fields, such as its
                // id and scale, when the elements arrive. The same shortened record goes along
                // with each run.
                check.examineRecord(layer, i, record);
                for (const QString &key : ProjectDocumentCheck::runListKeys()) {
                    const QJsonArray elements = whole.value(key).toArray();
                    // The index of the run's first element is passed with it, so that a message
                    // can name an element by its place in the whole list. Five elements give runs
                    // starting at 0, 2 and 4, the last with one element. An empty or missing list
                    // gives no run at all.
                    for (qsizetype first = 0; first < elements.size(); first += 2) {
                        QList<QJsonObject> run;
                        // toObject() turns an element that is no object into an empty one, and the
                        // fault would be lost. messages() therefore leaves this check out for
                        // documents where holdsNonObject() finds such an element.
                        for (qsizetype k = first; k < std::min(first + 2, elements.size()); ++k)
                            run.append(elements.at(k).toObject());
                        check.examineRecordRun(layer, i, record, key, first, run);
                    }
                }
            }
        }
    }
    return check.finish(error);
}

// The document read as the file reader reads its text, a record at a time; the project read, when it was.
ProjectTextRead readAsText(const QJsonObject &document, QString *error, CADProject *project = nullptr) {
    // Reads into a project of its own, so a caller that does not care for the result can leave the
    // pointer out.
    CADProject read;
    const ProjectTextRead outcome =
        readProjectText(QJsonDocument(document).toJson(QJsonDocument::Indented), &read, error);
    // Copied whatever the outcome was. A caller has to look at the returned outcome to know
    // whether the project is a complete one.
    if (project)
        *project = read;
    return outcome;
}

// Turns a project into bytes so that two of them can be compared. The version text passed here is
// the same for both sides and so cancels out; a difference that buildProjectDocument() does not
// write would go unnoticed.
QByteArray writtenDocument(const CADProject &project) {
    ProjectDocument document;
    buildProjectDocument(project, QStringLiteral("0"), &document);
    return QJsonDocument(document.root).toJson();
}

// The four defaults differ from each other, so swapped coordinates would show in the values.
QJsonObject fitPoint(double photoX = 1, double photoY = 2, double cadX = 3, double cadY = 4) {
    return QJsonObject{{"photo_x", photoX}, {"photo_y", photoY}, {"cad_x", cadX}, {"cad_y", cadY}};
}

// Point i has the value i in all four coordinates, so the points are distinct from each other. The
// rows use the counts around both limits: 3 and 65 are refused, 4 and 64 belong to the permitted
// range.
QJsonArray fitPoints(int count) {
    QJsonArray points;
    for (int i = 0; i < count; ++i)
        points.append(fitPoint(i, i, i, i));
    return points;
}

// Uses the project's own writer, so the object has the keys and the form that a save gives it.
// Rows that need a malformed connection change a key of an existing one instead.
QJsonObject connectionObject(const ElectricalConnection &c) {
    return writeProjectConnection(c);
}

// The full document with its first connection replaced.
QJsonObject withConnection(const QString &kind, const QStringList &first, const QStringList &second) {
    // Each side is given as type, layer id, object id and terminal. Because the first connection
    // is replaced, the messages of these rows name 'electrical_connections[0]', and the other
    // connections of the fixture stay as they were.
    return full({{P{"electrical_connections", 0}, connectionObject(connection("c_new", kind, first, second))}});
}

// Copies the first instance with its layer and definition, which are valid, and replaces three
// fields. What a row then reports comes from the id, the designator or the placement content.
QJsonObject secondInstance(const QString &id, const QString &designator, const QString &content) {
    QJsonObject instance = documentOf(fullProject())["component_instances"].toArray().at(0).toObject();
    instance.insert("id", id);
    instance.insert("reference_designator", designator);
    instance.insert("placement_content", content);
    return instance;
}

// Makes the first member the master as well, so the list must not be empty: first() needs an
// element. The master thus agrees with a member in each link built here.
QJsonObject linkObject(const QString &id, const QString &group, const QList<QPair<QString, QString>> &members) {
    QJsonArray array;
    for (const auto &member : members)
        array.append(QJsonObject{{"layer_id", member.first}, {"via_id", member.second}});
    return QJsonObject{{"id", id},
                       {"synchronization_group_id", group},
                       {"master_layer_id", members.first().first},
                       {"master_via_id", members.first().second},
                       {"finished_drill_diameter_mm", 0.3},
                       {"members", array}};
}

} // namespace

// A slot whose name ends in _data fills the rows for the slot named without it, which then runs
// once for each row. The two names have to be changed together, or the slot runs without its data.
class TestModelProjectValidation : public QObject {
    Q_OBJECT

private slots:
    void fixturesAreValid();
    void messages_data();
    void messages();
    void accepted_data();
    void accepted();
    void traceTerminals_data();
    void traceTerminals();
    void islandIds_data();
    void islandIds();
    void recordArrayIndexes();
};

void TestModelProjectValidation::fixturesAreValid() {
    // Starts with a text so that the check of an empty error below means something: a successful
    // validation has to clear what an earlier failure left behind.
    QString error = "stale";
    const QJsonObject document = full();
    // The rows count on these versions. Those that lower the full document by one step to 0.22, or
    // take the stack document to 0.14, would test another rule if the fixtures moved on.
    QCOMPARE(document.value("format_version").toString(), QStringLiteral("0.23"));
    QVERIFY2(validateProjectDocument(document, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // The error pointer may be left out; the result must not depend on it.
    QVERIFY(validateProjectDocument(document));
    QCOMPARE(stack().value("format_version").toString(), QStringLiteral("0.16"));
    QVERIFY2(validateProjectDocument(stack(), &error), qPrintable(error));
}

void TestModelProjectValidation::messages_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("message");
    // Rows address records by index, so the order in the fixtures matters. In the full document
    // layer 0 is crop_top, 1 is cad_top, 3 is cad_bottom and 4 is outline; in the stack document
    // layer 1 is cad_inner and 2 is cad_bottom. A layer inserted into a fixture would shift what
    // the rows change.
    const auto row = [](const char *name, const QJsonObject &document, const QString &message) {
        QTest::newRow(name) << document << message;
    };
    // Source of the ids used in expected messages, so those follow the fixture instead of
    // repeating its ids here.
    const QJsonObject components = full()["component_instances"].toArray().at(0).toObject();
    const QJsonObject linkOne = full()["via_links"].toArray().at(1).toObject();

    // Format version, rules, solder mask, passport and workspace.
    row("version number", full({{P{"format_version"}, 0.2}}), "Project format version is missing or invalid.");
    // A missing version gives the message of a mistyped one, as both leave no text to compare with
    // the supported range.
    row("version missing", full({{P{"format_version"}, QJsonValue::Undefined}}),
        "Project format version is missing or invalid.");
    row("version 0.24", full({{P{"format_version"}, "0.24"}}),
        "Unsupported project format version '0.24'; supported versions are 0.1 through 0.23.");
    // Refused although "0.10" is accepted further down. The text is not read as a number or as two
    // numbers with zeros dropped, since 0.010 would then pass as 0.01 or as minor version 10.
    row("version 0.010", full({{P{"format_version"}, "0.010"}}),
        "Unsupported project format version '0.010'; supported versions are 0.1 through 0.23.");
    // At 0.16 the solder-mask settings are too new as well, as they need 0.21. The message about
    // the rules shows that these are looked at first.
    row("rules before 0.17", full({{P{"format_version"}, "0.16"}}),
        "Manufacturer rules require project format 0.17 or later and an object.");
    row("rules reader", full({{P{"manufacturer_rules", "via_annular_ring_mm"}, "0.15"}}),
        "Manufacturer rule 'via_annular_ring_mm' must be numeric.");
    row("mask before 0.21", full({{P{"format_version"}, "0.20"}}),
        "Solder-mask settings require project format 0.21 and an object.");
    row("mask not object", full({{P{"solder_mask_settings"}, QJsonArray()}}),
        "Solder-mask settings require project format 0.21 and an object.");
    row("mask reader", full({{P{"solder_mask_settings", "via_opening_mode"}, "SOME"}}),
        "Project solder-mask VIA opening mode is invalid.");
    // The settings are demanded of 0.21 itself; "0.22 without mask" among the accepted rows shows
    // that a later version may go without them.
    row("0.21 without mask", full({{P{"format_version"}, "0.21"}, {P{"solder_mask_settings"}, QJsonValue::Undefined}}),
        "Project format 0.21 requires solder_mask_settings.");
    row("passport missing", full({{P{"passport"}, QJsonValue::Undefined}}), "Project passport is missing or invalid.");
    row("passport array", full({{P{"passport"}, QJsonArray()}}), "Project passport is missing or invalid.");
    row("workspace array", full({{P{"workspace"}, QJsonArray()}}), "Project workspace state must be an object.");

    // Record arrays.
    row("images object", full({{P{"images"}, QJsonObject()}}), "Project field 'images' must be an array.");
    row("layers object 0.14", minimal("0.14", {{P{"layers"}, QJsonObject()}}),
        "Project field 'layers' must be an array.");
    // Up to 0.13 the wording has "when present" added, from 0.14 on it has not. The pair of rows
    // holds both sides of that step.
    row("layers object 0.13", minimal("0.13", {{P{"layers"}, QJsonObject()}}),
        "Project field 'layers' must be an array when present.");
    // Four lists at two versions give eight rows, with a text and a number as the wrong type.
    // Electrical connections are not in this loop because their message is the same at 0.1 and
    // later, without "when present".
    for (const char *key : {"component_instances", "via_links", "patterns", "measurements"}) {
        const QString name = QLatin1String(key);
        QTest::newRow(qPrintable(name + " 0.13"))
            << minimal("0.13", {{P{name}, "x"}})
            << QStringLiteral("Project field '%1' must be an array when present.").arg(name);
        QTest::newRow(qPrintable(name + " 0.14"))
            << minimal("0.14", {{P{name}, 7}}) << QStringLiteral("Project field '%1' must be an array.").arg(name);
    }
    row("record not object", full({{P{"images", 0}, 5}}), "Project record 'images[0]' must be an object.");
    row("directional calibration", full({{P{"layers", 1, "directional_calibration"}, QJsonObject{{"base", 0.1}}}}),
        "Invalid directional calibration in layers[1]");
    row("directional calibration type", full({{P{"images", 0, "directional_calibration"}, 3}}),
        "Invalid directional calibration in images[0]");
    // Blanks alone do not make an id. Blanks are still significant when ids are compared: "a" and
    // " a" are accepted as two different ids further down.
    row("blank id", full({{P{"layers", 0, "id"}, "   "}}), "Project record 'layers[0]' has no valid ID.");
    row("id not string", full({{P{"images", 0, "id"}, 1}}), "Project record 'images[0]' has no valid ID.");
    // Photos and layers draw on one set of ids, so a layer cannot take the id of a photo even
    // though the two are stored in different arrays.
    row("photo and layer id", full({{P{"layers", 4, "id"}, "photo_top"}}),
        "Project contains duplicate ID 'photo_top'.");
    row("data not string", full({{P{"images", 0, "data"}, 5}}), "Project field 'images[0].data' must be a string.");
    row("traces object", full({{P{"layers", 1, "traces"}, QJsonObject()}}),
        "Project field 'layers[1].traces' must be an array.");
    row("fit points object", full({{P{"layers", 1, "photo_underlay_fit_points"}, QJsonObject()}}),
        "Project field 'layers[1].photo_underlay_fit_points' must be an array.");
    row("reference not string", full({{P{"layers", 0, "source_image_id"}, true}}),
        "Project field 'layers[0].source_image_id' must be a string.");
    // Only a reference to an id that no record holds is refused. One that points to a later record
    // is fine, as the accepted row "forward reference" shows.
    row("missing reference", full({{P{"layers", 2, "processing_source_layer_id"}, "nowhere"}}),
        "Project reference 'layers[2].processing_source_layer_id' points to missing ID 'nowhere'.");
    row("connections object", full({{P{"electrical_connections"}, QJsonObject()}}),
        "Project field 'electrical_connections' must be an array.");
    row("connections object 0.1", minimal("0.1", {{P{"electrical_connections"}, 1}}),
        "Project field 'electrical_connections' must be an array.");

    // Workspace fields.
    row("active object id", full({{P{"workspace", "active_image_id"}, "trace_1"}}),
        "Project workspace points to missing active ID 'trace_1'.");
    // The measurement exists in the document and still does not count: what the workspace calls
    // active cannot be a measurement, nor a trace as in the row before.
    row("active measurement id", full({{P{"workspace", "active_image_id"}, "measurement_1"}}),
        "Project workspace points to missing active ID 'measurement_1'.");
    row("active flag", full({{P{"workspace", "active_image_is_layer"}, "true"}}),
        "Workspace field 'active_image_is_layer' must be Boolean.");
    row("display mode", full({{P{"workspace", "cad_display_mode"}, 2}}),
        "Workspace field 'cad_display_mode' must be a string.");
    row("view scale", full({{P{"workspace", "view_scale"}, "1.5"}}), "Workspace field 'view_scale' must be numeric.");
    // Null is not taken for a missing field or for zero. The field is there, so it has to be a
    // number.
    row("view centre", full({{P{"workspace", "view_center_y"}, QJsonValue::Null}}),
        "Workspace field 'view_center_y' must be numeric.");

    // Photo underlays.
    row("offset string", full({{P{"layers", 1, "photo_underlay_offset_x"}, "2.5"}}),
        "CAD photo offset 'photo_underlay_offset_x' must be finite.");
    row("offset without crop", full({{P{"layers", 1, "photo_underlay_offset_y"}, 2.5}}),
        "CAD photo offset requires a selected Crop layer.");
    // The Crop is set first so that the angle is the one thing wrong. The limit itself is
    // permitted, as the accepted row with -15 shows, and it holds for the amount of the angle in
    // either direction.
    row("rotation above 15",
        full({{P{"layers", 1, "photo_underlay_layer_id"}, "crop_top"},
              {P{"layers", 1, "photo_underlay_rotation_degrees"}, 15.0001}}),
        "CAD photo rotation or pivot is invalid.");
    // The pivot has to be a whole number up to 4, so 4.5 and 5 are refused and 4 is accepted. No
    // Crop is chosen in these two rows, yet the message is about the pivot: the range is checked
    // before the missing Crop.
    row("pivot 4.5", full({{P{"layers", 1, "photo_underlay_rotation_pivot"}, 4.5}}),
        "CAD photo rotation or pivot is invalid.");
    row("pivot 5", full({{P{"layers", 1, "photo_underlay_rotation_pivot"}, 5}}),
        "CAD photo rotation or pivot is invalid.");
    row("rotation without crop", full({{P{"layers", 1, "photo_underlay_rotation_degrees"}, -3}}),
        "CAD photo rotation requires a selected Crop layer.");
    // A pivot other than the default counts as a rotation setting even when no angle is given, and
    // so needs a Crop too.
    row("pivot without crop", full({{P{"layers", 1, "photo_underlay_rotation_pivot"}, 2}}),
        "CAD photo rotation requires a selected Crop layer.");
    row("three fit points",
        full({{P{"layers", 1, "photo_underlay_layer_id"}, "crop_top"},
              {P{"layers", 1, "photo_underlay_fit_points"}, fitPoints(3)}}),
        "CAD photo fit requires a Crop and 4 to 64 point pairs.");
    row("65 fit points",
        full({{P{"layers", 1, "photo_underlay_layer_id"}, "crop_top"},
              {P{"layers", 1, "photo_underlay_fit_points"}, fitPoints(65)}}),
        "CAD photo fit requires a Crop and 4 to 64 point pairs.");
    row("fit without crop", full({{P{"layers", 1, "photo_underlay_fit_points"}, fitPoints(4)}}),
        "CAD photo fit requires a Crop and 4 to 64 point pairs.");
    // The list goes in before one of its elements is replaced, since the later path leads into it.
    // Four points keep the count valid, so the check gets as far as the single point.
    row("fit point not object",
        full({{P{"layers", 1, "photo_underlay_layer_id"}, "crop_top"},
              {P{"layers", 1, "photo_underlay_fit_points"}, fitPoints(4)},
              {P{"layers", 1, "photo_underlay_fit_points", 2}, 1}}),
        "CAD photo fit point must be an object.");
    row("fit point coordinate",
        full({{P{"layers", 1, "photo_underlay_layer_id"}, "crop_top"},
              {P{"layers", 1, "photo_underlay_fit_points"}, fitPoints(4)},
              {P{"layers", 1, "photo_underlay_fit_points", 3, "cad_y"}, QJsonValue::Undefined}}),
        "CAD photo fit point has invalid coordinates.");
    row("underlay on working copy", full({{P{"layers", 1, "photo_underlay_layer_id"}, "cad_inner"}}),
        "CAD photo underlay 'cad_inner' must reference a Crop layer.");
    row("underlay on photo", full({{P{"layers", 1, "photo_underlay_layer_id"}, "photo_top"}}),
        "CAD photo underlay 'photo_top' must reference a Crop layer.");
    // The layer that refers to crop_top is crop_top itself. Being a Crop layer is not enough for
    // the target; the layer that has the underlay is judged as well.
    row("underlay from crop", full({{P{"layers", 0, "photo_underlay_layer_id"}, "crop_top"}}),
        "CAD photo underlay 'crop_top' must reference a Crop layer.");

    // Mechanical holes and copper areas.
    row("hole too small", full({{P{"layers", 4, "mechanical_holes", 0, "diameter_mm"}, 0.0009}}),
        "Invalid mechanical NPTH hole on layer 'outline'.");
    // Puts a copy of the first hole beside it. The accepted rows use one hole id on two outline
    // layers, so the id has to be unique within its layer and not in the document.
    row("hole duplicate",
        full({{P{"layers", 4, "mechanical_holes", 1}, full()["layers"][4]["mechanical_holes"][0].toObject()}}),
        "Invalid mechanical NPTH hole on layer 'outline'.");
    // The same hole that is valid on the outline layer, now on a copper layer. Its place is the
    // fault, not its values.
    row("hole off outline",
        full({{P{"layers", 3, "mechanical_holes", 0}, full()["layers"][4]["mechanical_holes"][0].toObject()}}),
        "Invalid mechanical NPTH hole on layer 'cad_bottom'.");
    row("copper_void flag", full({{P{"layers", 1, "copper_areas", 0, "copper_void"}, 1}}), "Invalid copper_void flag.");
    // The type must be written in capitals for copper, while the accepted rows show "
    // board_outline " being taken for an outline. This message also covers the geometry and the
    // version, which the next row uses.
    row("void on lower-case copper", full({{P{"layers", 1, "gerber_layer_type"}, "copper"}}),
        "Copper void requires valid geometry, copper layer and format 0.19.");
    // A single point encloses nothing, so the geometry is at fault though the point itself is well
    // formed. A malformed point has a message of its own, in the row after.
    row("void geometry",
        full({{P{"layers", 1, "copper_areas", 0, "void_points"}, QJsonArray{QJsonObject{{"x", 1}, {"y", 1}}}}}),
        "Copper void requires valid geometry, copper layer and format 0.19.");
    row("void point", full({{P{"layers", 1, "copper_areas", 0, "void_points", 0, "x"}, "10"}}),
        "Invalid copper void point.");
    row("ground_plane flag", full({{P{"layers", 1, "copper_areas", 2, "ground_plane"}, "true"}}),
        "Invalid ground_plane flag.");
    row("explicit flag", full({{P{"layers", 1, "copper_areas", 2, "explicit_copper_rules"}, 1}}),
        "Invalid explicit copper rules flag.");
    row("contacts without explicit rules",
        full({{P{"layers", 2, "copper_areas", 0, "copper_contact_rules"}, QJsonObject()}}),
        "Copper contacts require managed copper and format 0.22.");
    row("contact settings", full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "auto_refill"}, "yes"}}),
        "Invalid copper contact settings.");
    // The prefix before the colon is matched by case, so "TRACE:" is not taken for "trace:".
    row("override prefix",
        full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 1, "key"}, "TRACE:trace_1"}}),
        "Invalid or duplicate copper contact override.");
    // Gives the second override the key that the first one holds. An override is found by its key,
    // so each key may stand once within the rules of an area.
    row("override duplicate",
        full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 1, "key"}, "area:area_x"}}),
        "Invalid or duplicate copper contact override.");
    row("override mode",
        full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 1, "mode"}, 1.5}}),
        "Invalid or duplicate copper contact override.");
    row("override line feed",
        full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 1, "key"}, "trace:a\nb"}}),
        "Invalid or duplicate copper contact override.");
    // The rules belong to area_1, so this key would make the area touch itself. The area must be
    // another one than the owner of the rules.
    row("area contact with itself",
        full({{P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 0, "key"}, "area:area_1"}}),
        "Area contacts require another area and format 0.23.");
    // Lowering the version by one step leaves the other sections valid; what is too new for 0.22
    // is the contact between areas.
    row("area contact in 0.22", full({{P{"format_version"}, "0.22"}}),
        "Area contacts require another area and format 0.23.");
    row("net with blank", full({{P{"layers", 1, "copper_areas", 1, "copper_net"}, " GND"}}),
        "Explicit copper rules require format 0.20 and a valid net.");
    row("net of 81", full({{P{"layers", 1, "copper_areas", 1, "copper_net"}, QString(81, 'N')}}),
        "Explicit copper rules require format 0.20 and a valid net.");
    row("plain plane on TOP", full({{P{"layers", 1, "copper_areas", 2, "ground_plane"}, true}}),
        "GND planes require an INNER copper layer and project format 0.18 or later.");
    // Built from the small document because the full one at 0.17 would already be refused for its
    // solder-mask settings. The layer is INNER copper, so the version is the one condition not
    // met.
    row("plane in 0.17",
        minimal("0.17", {{P{"layers"},
                          QJsonArray{QJsonObject{{"id", "l"},
                                                 {"gerber_layer_type", "COPPER"},
                                                 {"gerber_layer_side", "INNER"},
                                                 {"copper_areas", QJsonArray{QJsonObject{{"ground_plane", true}}}}}}}}),
        "GND planes require an INNER copper layer and project format 0.18 or later.");
    // Just beyond the upper limit of 10. A text such as "1" in the next row gets the same message,
    // because it is not read as the number it spells.
    row("clearance 10.01", full({{P{"layers", 2, "copper_areas", 0, "ground_clearance_mm"}, 10.01}}),
        "GND clearance must be between 0.05 and 10 mm.");
    row("clearance string", full({{P{"layers", 2, "copper_areas", 0, "ground_clearance_mm"}, "1"}}),
        "GND clearance must be between 0.05 and 10 mm.");

    // Object ids within one layer, whatever the other layers hold.
    row("duplicate trace id", full({{P{"layers", 1, "traces", 1, "id"}, "trace_1"}}),
        "Project layer 'cad_top' contains duplicate trace ID 'trace_1'.");
    row("duplicate pad id", full({{P{"layers", 1, "pads", 1}, full()["layers"][1]["pads"][0].toObject()}}),
        "Project layer 'cad_top' contains duplicate pad ID 'pad_1'.");
    row("duplicate VIA id", full({{P{"layers", 1, "vias", 1, "id"}, "via_t1"}}),
        "Project layer 'cad_top' contains duplicate VIA ID 'via_t1'.");
    // Voids and copper areas stand in one list and share one set of ids, so an area cannot take
    // the id of a void.
    row("area with the id of a void", full({{P{"layers", 1, "copper_areas", 2, "id"}, "void_1"}}),
        "Project layer 'cad_top' contains duplicate copper area ID 'void_1'.");

    // Sizes against the layer's picture: the layers state none, so the photo's 640 x 480 pixels (800 across) at
    // the 10 pixels per millimetre of an uncalibrated layer: 80 mm.
    row("trace 1 m wide", full({{P{"layers", 1, "traces", 0, "width_mm"}, 1000}}),
        "Trace 'trace_1' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (80 mm across).");
    // A finite number near the upper end of a double. It has to be compared and printed like any
    // other width and not be taken for infinity.
    row("trace 1e308 mm wide", full({{P{"layers", 1, "traces", 1, "width_mm"}, 1e308}}),
        "Trace 'trace_2' on layer 'cad_top' has a width of 1e+308 mm, more than the whole layer (80 mm across).");
    // What no file can widen: a board's size, and the picture behind a layer rather than the one it states.
    row("no picture anywhere, a trace wider than a board",
        minimal("0.14", {{P{"layers"},
                          QJsonArray{QJsonObject{
                              {"id", "l"}, {"traces", QJsonArray{QJsonObject{{"id", "t"}, {"width_mm", 5000}}}}}}}}),
        "Trace 't' on layer 'l' has a width of 5000 mm, more than a board can be (1000 mm).");
    // The Crop is given 640 x 480 pixels, and the layer made from it claims far more. If that
    // claim were believed, the layer's diagonal would grow and nearly every width would pass the
    // size limit, so the claim is refused before it can be used.
    row("a layer stating a picture larger than its Crop's",
        full({{P{"layers", 0, "width"}, 640},
              {P{"layers", 0, "height"}, 480},
              {P{"layers", 1, "width"}, 2147483647},
              {P{"layers", 1, "height"}, 2147483647}}),
        "Layer 'cad_top' states a picture of 2147483647 x 2147483647 pixels, larger than the 640 x 480 pixels of "
        "'crop_top', the layer it was made from.");
    // Infinity exists in the tree but not in JSON text, so for this row the verdict on the text is
    // worked out again in messages() and not taken from the expected message.
    row("trace width not finite", full({{P{"layers", 1, "traces", 1, "width_mm"}, qInf()}}),
        "Trace 'trace_2' on layer 'cad_top' has a width that is not a finite number.");
    // The amount counts, not the sign: -81 is compared and printed as 81, which is more than 80. A
    // negative radius cannot slip under the limit.
    row("trace corner radius", full({{P{"layers", 1, "traces", 0, "corner_radius_mm"}, -81}}),
        "Trace 'trace_1' on layer 'cad_top' has a corner radius of 81 mm, more than the whole layer (80 mm "
        "across).");
    // This field is in pixels. At 10 pixels per millimetre 801 pixels are 80.1 mm, just above the
    // 80 mm across; the row after it uses a field in millimetres, which is compared as it stands.
    row("pad of 801 pixels", full({{P{"layers", 1, "pads", 0, "height"}, 801}}),
        "Pad 'pad_1' on layer 'cad_top' has a height of 80.1 mm, more than the whole layer (80 mm across).");
    row("pad of 1000 mm", full({{P{"layers", 1, "pads", 0, "width_mm"}, 1000}}),
        "Pad 'pad_1' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (80 mm across).");
    row("VIA radius", full({{P{"layers", 3, "vias", 0, "radius_px"}, 1e6}}),
        "VIA 'via_t3' on layer 'cad_bottom' has a radius of 100000 mm, more than the whole layer (80 mm across).");
    row("VIA drill", full({{P{"layers", 3, "vias", 1, "drill_diameter_mm"}, 500}}),
        "VIA 'via_bottom' on layer 'cad_bottom' has a drill diameter of 500 mm, more than the whole layer (80 mm "
        "across).");
    // A placed footprint's pads are bounded as every footprint's are, wherever it came from.
    row("footprint pad of a placed component",
        full({{P{"component_instances", 0, "definition_snapshot", "footprint", "pads", 0, "size_mm", "height"},
               1000.5}}),
        QStringLiteral("Invalid project record 'component_instances[0]': Invalid component instance: Definition: "
                       "Footprint: Pad size must be at most 1000 mm, the largest a board can be: %1")
            .arg(components["definition_snapshot"]["footprint"]["pads"][0]["id"].toString()));
    // 300 x 400 pixels have a diagonal of 500, and 100 pixels for 1 mm make that 5 mm, so 5.01 is
    // too large. The radius of 3 pixels is 0.03 mm and passes, which leaves the copper diameter as
    // the one fault.
    row("the layer's own picture and scale",
        minimal(
            "0.14",
            {{P{"layers"},
              QJsonArray{QJsonObject{
                  {"id", "l"},
                  {"width", 300},
                  {"height", 400},
                  {"calibration_pixels", 100},
                  {"calibration_millimeters", 1},
                  {"vias", QJsonArray{QJsonObject{{"id", "v"}, {"radius_px", 3}, {"copper_diameter_mm", 5.01}}}}}}}}),
        "VIA 'v' on layer 'l' has a copper diameter of 5.01 mm, more than the whole layer (5 mm across).");

    // Component instances.
    row("instance not object", full({{P{"component_instances", 0}, 3}}),
        "Project record 'component_instances[0]' must be an object.");
    row("instance reader", full({{P{"component_instances", 0, "mirrored"}, "no"}}),
        "Invalid project record 'component_instances[0]': Component field 'component_instance.mirrored' must be "
        "Boolean.");
    // Instances join the set of ids that photos and layers use. Patterns and measurements join it
    // too, as their rows below show, while VIA links have a set of their own.
    row("instance id of a layer", full({{P{"component_instances", 0, "id"}, "cad_top"}}),
        "Project contains duplicate ID 'cad_top'.");
    row("instance id twice",
        full({{P{"component_instances", 1}, secondInstance(components["id"].toString(), "Q2", "ASSIGNED_COMPONENT")}}),
        QStringLiteral("Project contains duplicate ID '%1'.").arg(components["id"].toString()));
    // Designators are compared without regard to case and outer blanks, so "q1 " collides with
    // that of the first instance. The message quotes the text as it was stored.
    row("designator twice", full({{P{"component_instances", 1}, secondInstance("other", "q1 ", "ASSIGNED_COMPONENT")}}),
        "Project contains duplicate component reference designator 'q1 '.");
    // REF** is a designator like others when the content is ASSIGNED_COMPONENT. It may repeat for
    // FOOTPRINT_ONLY, which an accepted row covers.
    row("REF** assigned twice",
        full({{P{"component_instances", 0, "reference_designator"}, "REF**"},
              {P{"component_instances", 1}, secondInstance("other", "REF**", "ASSIGNED_COMPONENT")}}),
        "Project contains duplicate component reference designator 'REF**'.");
    row("instance missing layer", full({{P{"component_instances", 0, "layer_id"}, "gone"}}),
        QStringLiteral("Project component '%1' references missing layer 'gone'.").arg(components["id"].toString()));
    row("instance on crop", full({{P{"component_instances", 0, "layer_id"}, "crop_top"}}),
        QStringLiteral("Project component '%1' must reference a CAD layer; 'crop_top' is not CAD.")
            .arg(components["id"].toString()));

    // Patterns and measurements.
    row("pattern not object", full({{P{"patterns", 0}, QJsonArray()}}),
        "Project record 'patterns[0]' must be an object.");
    row("pattern reader", full({{P{"patterns", 0, "revision"}, 0}}),
        "Invalid project record 'patterns[0]': Invalid pattern: Pattern revision must be positive.");
    row("pattern id of a photo", full({{P{"patterns", 0, "id"}, "photo_top"}}),
        "Project contains duplicate ID 'photo_top'.");
    row("pattern id of an instance", full({{P{"patterns", 0, "id"}, components["id"].toString()}}),
        QStringLiteral("Project contains duplicate ID '%1'.").arg(components["id"].toString()));
    row("pattern source layer", full({{P{"patterns", 0, "source_layer_id"}, "crop_top"}}),
        "Project pattern 'pattern_1' references missing CAD source layer 'crop_top'.");
    // pad_1 does exist on cad_top, but as a pad. The source is looked up among the objects of the
    // pattern's own type, so it counts as missing here, and the next row shows the reverse.
    row("pattern source object", full({{P{"patterns", 0, "source_object_id"}, "pad_1"}}),
        "Project pattern 'pattern_1' references missing VIA source 'cad_top/pad_1'.");
    row("pad pattern source", full({{P{"patterns", 0, "source_type"}, "PAD"}}),
        "Project pattern 'pattern_1' references missing PAD source 'cad_top/via_top'.");
    // cad_top is a valid target and comes first, so each target in the list is looked at. A Crop
    // layer is reported as missing because it is no CAD layer, though a layer with that id exists.
    row("pattern target", full({{P{"patterns", 0, "target_layer_ids"}, QJsonArray{"cad_top", "crop_top"}}}),
        "Project pattern 'pattern_1' references missing CAD target layer 'crop_top'.");
    row("pattern generated", full({{P{"patterns", 0, "generated_objects", 0, "object_id"}, "via_none"}}),
        "Project pattern 'pattern_1' references missing generated VIA 'cad_top/via_none'.");
    row("measurement not object", full({{P{"measurements", 0}, "m"}}),
        "Project record 'measurements[0]' must be an object.");
    row("measurement reader", full({{P{"measurements", 0, "value_mm"}, 0}}),
        "Invalid project record 'measurements[0]': Invalid measurement: Measurement value must be greater than zero.");
    row("measurement id of a pattern", full({{P{"measurements", 0, "id"}, "pattern_1"}}),
        "Project contains duplicate ID 'pattern_1'.");
    row("measurement id twice", full({{P{"measurements", 1}, full()["measurements"][0].toObject()}}),
        "Project contains duplicate ID 'measurement_1'.");
    row("measurement layer", full({{P{"measurements", 0, "layer_id"}, "gone"}}),
        "Project measurement 'measurement_1' references missing working layer 'gone'.");

    // VIA links and through stacks.
    row("link not object", full({{P{"via_links", 0}, 1}}), "Project record 'via_links[0]' must be an object.");
    row("link reader", full({{P{"via_links", 1, "members"}, QJsonObject()}}),
        "Invalid project record 'via_links[1]': VIA link members must be an array.");
    // Adds the whole of link_1 once more. The repeated id is reported before the complaint that
    // its VIAs now belong to two links.
    row("link id twice", full({{P{"via_links", 2}, linkOne}}), "Project contains duplicate VIA link ID 'link_1'.");
    // 0.19 knows through stacks, which came with 0.15, but not confirmed nets. The version is
    // chosen between the two so that the stack itself is accepted.
    row("confirmed net in 0.19",
        stack({{P{"format_version"}, "0.19"}, {P{"via_links", 0, "through_stack", "confirmed_net"}, "GND"}}),
        "Confirmed VIA nets require project format 0.20.");
    // Isolation from planes shares the version rule and the message of confirmed nets.
    row("isolation in 0.19",
        stack({{P{"format_version"}, "0.19"},
               {P{"via_links", 0, "through_stack", "layers", 0, "isolate_from_planes"}, true}}),
        "Confirmed VIA nets require project format 0.20.");
    row("stack in 0.14", stack({{P{"format_version"}, "0.14"}}),
        "Explicit through VIA stacks require project format 0.15 or later.");
    row("stack layer of another group", stack({{P{"layers", 1, "synchronization_group_id"}, "other"}}),
        "Through VIA 'through_1' references missing or foreign CAD layer 'cad_inner'.");
    row("stack layer not CAD", stack({{P{"layers", 1, "layer_kind"}, "CROP"}}),
        "Through VIA 'through_1' references missing or foreign CAD layer 'cad_inner'.");
    // The order is judged by the side that the layer itself states, not by the place the stack
    // gives it: the last layer of the stack says INNER where BOTTOM is due.
    row("stack bottom stored inner", stack({{P{"layers", 2, "gerber_layer_side"}, "INNER"}}),
        "Through VIA stack must follow TOP, INNER, BOTTOM copper order.");
    row("stack type lower case", stack({{P{"layers", 0, "gerber_layer_type"}, "copper"}}),
        "Through VIA stack must follow TOP, INNER, BOTTOM copper order.");
    // With a single inner layer there is nothing to compare it with, so this row shows that 0 is
    // already too low for a physical index.
    row("stack inner index 0", stack({{P{"layers", 1, "gerber_layer_index"}, 0}}),
        "Through VIA inner copper layers must have increasing physical indices.");
    row("member outside stack", stack({{P{"via_links", 0, "through_stack", "layers", 1, "layer_id"}, "cad_other"}}),
        "Through VIA 'through_1' references missing or foreign CAD layer 'cad_other'.");
    // The members of a link are its views on CAD layers, and each must lie on a layer that the
    // link's stack lists.
    row("view outside stack", stack({{P{"via_links", 0, "members", 1, "layer_id"}, "cad_elsewhere"}}),
        "VIA view belongs to a layer outside its physical through stack.");
    // The second link is well formed by itself. Its fault is that link_1 already holds its views,
    // and the first of its members is the one named.
    row("view in two links",
        stack(
            {{P{"via_links", 2}, linkObject("link_2", "grp", {{"cad_bottom", "via_bottom"}, {"cad_top", "via_top"}})}}),
        "CAD VIA 'cad_bottom/via_bottom' belongs to more than one physical VIA link.");
    {
        // A VIA id holding the separator of joined keys is still told apart and found twice.
        const QString odd = QStringLiteral("via") + QChar(0x1F) + QStringLiteral("bottom");
        // The new id is put into the layer's VIA and into link_1 as well. Otherwise link_1 would
        // point to a VIA that is gone, and the second link would not be the one fault.
        row("odd view in two links",
            stack({{P{"layers", 2, "vias", 1, "id"}, odd},
                   {P{"via_links", 1, "members", 0, "via_id"}, odd},
                   {P{"via_links", 2}, linkObject("link_2", "grp", {{"cad_bottom", odd}, {"cad_top", "via_top"}})}}),
            QStringLiteral("CAD VIA 'cad_bottom/%1' belongs to more than one physical VIA link.").arg(odd));
    }
    row("link member missing", stack({{P{"via_links", 1, "members", 0, "via_id"}, "via_none"}}),
        "VIA link 'link_1' references missing CAD VIA 'cad_bottom/via_none'.");
    // The VIA id is right and the layer exists, but a Crop layer holds no CAD VIAs, so the pair of
    // layer and VIA is reported as missing.
    row("link member on crop", full({{P{"via_links", 1, "members", 0, "layer_id"}, "crop_top"}}),
        "VIA link 'link_1' references missing CAD VIA 'crop_top/via_bottom'.");
    // Links are recorded on both sides. A link that lists a VIA is refused when that VIA does not
    // name the link in return, so both have to be changed together.
    row("link does not match", stack({{P{"layers", 2, "vias", 1, "inter_layer_link_id"}, ""}}),
        "VIA link 'link_1' does not match CAD VIA 'cad_bottom/via_bottom'.");
    row("link crosses groups", stack({{P{"via_links", 1, "synchronization_group_id"}, "grp2"}}),
        "VIA link 'link_1' crosses synchronization groups.");

    // Electrical connections.
    row("connection not object", full({{P{"electrical_connections", 0}, 2}}),
        "Project record 'electrical_connections[0]' must be an object.");
    row("terminal missing", full({{P{"electrical_connections", 9, "second_terminal"}, QJsonValue::Undefined}}),
        "Project field 'electrical_connections[9].second_terminal' must be a string.");
    row("terminal number", full({{P{"electrical_connections", 0, "first_terminal"}, 0}}),
        "Project field 'electrical_connections[0].first_terminal' must be a string.");
    row("connection id empty", full({{P{"electrical_connections", 1, "id"}, ""}}),
        "Project has an empty or duplicate electrical connection ID at 'electrical_connections[1]'.");
    // Gives the third connection the id of another one. The place named is that of the later
    // connection, where the repetition is met.
    row("connection id twice", full({{P{"electrical_connections", 2, "id"}, "c_trace_via"}}),
        "Project has an empty or duplicate electrical connection ID at 'electrical_connections[2]'.");
    row("no network", full({{P{"electrical_connections", 3, "network_id"}, ""}}),
        "Project record 'electrical_connections[3]' has no network ID.");
    // Both objects exist, but a trace and a VIA can be joined only on one layer. Two traces may
    // lie on different layers, as an accepted row shows.
    row("TRACE_VIA other layer",
        withConnection("TRACE_VIA", {"TRACE", "cad_top", "trace_1", "START"}, {"VIA", "cad_bottom", "via_bottom", ""}),
        "Project TRACE_VIA record 'electrical_connections[0]' references missing or incompatible CAD objects.");
    row("TRACE_VIA link record only",
        withConnection("TRACE_VIA", {"TRACE", "cad_top", "trace_1", "START"}, {"VIA", "", "link_x", ""}),
        "Project TRACE_VIA record 'electrical_connections[0]' references missing or incompatible CAD objects.");
    row("TRACE_PAD segment 2",
        withConnection("TRACE_PAD", {"TRACE", "cad_top", "trace_1", "SEGMENT:2"}, {"PAD", "cad_top", "pad_1", ""}),
        "Project TRACE_PAD record 'electrical_connections[0]' references missing or incompatible CAD objects.");
    // The pad's id is taken from a connection of the fixture that already leads to it, so the
    // object is valid and the empty terminal is the fault.
    row("TRACE_COMPONENT_PAD empty terminal",
        withConnection(
            "TRACE_COMPONENT_PAD", {"TRACE", "cad_top", "trace_1", "START"},
            {"COMPONENT_PAD", "cad_top", full()["electrical_connections"][2]["second_object_id"].toString(), ""}),
        "Project TRACE_COMPONENT_PAD record 'electrical_connections[0]' references missing or incompatible CAD "
        "objects.");
    // START belongs to traces. The VIA side has an empty layer id because it names a link, which
    // spans several layers.
    row("VIA_COMPONENT_PAD start",
        withConnection(
            "VIA_COMPONENT_PAD", {"VIA", "", "link_1", "START"},
            {"COMPONENT_PAD", "cad_top", full()["electrical_connections"][2]["second_object_id"].toString(), "1"}),
        "Project VIA_COMPONENT_PAD record 'electrical_connections[0]' references missing or incompatible CAD "
        "objects.");
    row("TRACE_TRACE lower-case segment",
        withConnection("TRACE_TRACE", {"TRACE", "cad_top", "trace_1", "segment:0"},
                       {"TRACE", "cad_top", "trace_2", "END"}),
        "Project TRACE_TRACE record 'electrical_connections[0]' references missing or incompatible CAD objects.");
    // A void is stored among the copper areas but is an absence of copper, so nothing can be
    // connected to it.
    row("TRACE_COPPER_AREA void",
        withConnection("TRACE_COPPER_AREA", {"TRACE", "cad_top", "trace_1", "END"},
                       {"COPPER_AREA", "cad_top", "void_1", "BODY"}),
        "Project TRACE_COPPER_AREA record 'electrical_connections[0]' references missing or incompatible CAD "
        "objects.");
    row("COPPER_AREA_AREA itself",
        withConnection("COPPER_AREA_AREA", {"COPPER_AREA", "cad_top", "area_1", "BODY"},
                       {"COPPER_AREA", "cad_top", "area_1", "BODY"}),
        "Invalid COPPER_AREA_AREA reference or format (requires 0.23).");
    // Two plain areas on one layer would be a valid pair from 0.23 on. The full document cannot be
    // used at 0.22, because its area contact would be refused first.
    row("COPPER_AREA_AREA in 0.22",
        minimal("0.22",
                {{P{"layers"},
                  QJsonArray{QJsonObject{
                      {"id", "l"}, {"copper_areas", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}}}}}},
                 {P{"electrical_connections"},
                  QJsonArray{connectionObject(connection("c", "COPPER_AREA_AREA", {"COPPER_AREA", "l", "a", "BODY"},
                                                         {"COPPER_AREA", "l", "b", "BODY"}))}}}),
        "Invalid COPPER_AREA_AREA reference or format (requires 0.23).");
    row("COPPER_AREA_PAD terminal",
        withConnection("COPPER_AREA_PAD", {"COPPER_AREA", "cad_top", "area_1", "BODY"},
                       {"PAD", "cad_top", "pad_1", "END"}),
        "Project COPPER_AREA_PAD record 'electrical_connections[0]' references missing or incompatible CAD objects.");
    // The number after the island marker must be in its plain form. islandIds_data() tests the
    // same rule on the function itself.
    row("COPPER_AREA_VIA island 02",
        withConnection("COPPER_AREA_VIA", {"COPPER_AREA", "cad_top", "area_1_island_02", "BODY"},
                       {"VIA", "", "link_1", "BODY"}),
        "Project COPPER_AREA_VIA record 'electrical_connections[0]' references missing or incompatible CAD objects.");

    // Two problems: the one met first from the front of the document is reported, however the records are
    // looked at.
    const QJsonObject outlineHole = full()["layers"][4]["mechanical_holes"][0].toObject();
    // The trace is named first in the changes, but what counts is the order of checks: a record's
    // own fields come before the elements of its lists.
    row("record's own check before its elements",
        full({{P{"layers", 1, "traces", 0}, 5}, {P{"layers", 1, "source_image_id"}, true}}),
        "Project field 'layers[1].source_image_id' must be a string.");
    // Layer 2 is finished, elements included, before layer 3 has its turn, although a blank id
    // would otherwise be found sooner than a faulty element.
    row("elements of an earlier record", full({{P{"layers", 2, "traces", 0}, 5}, {P{"layers", 3, "id"}, " "}}),
        "Project record 'layers[2].traces[0]' must be an object.");
    row("earlier layer",
        full({{P{"layers", 3, "vias", 1, "id"}, "via_t3"}, {P{"layers", 1, "traces", 1, "id"}, "trace_1"}}),
        "Project layer 'cad_top' contains duplicate trace ID 'trace_1'.");
    row("holes before ids",
        full({{P{"layers", 3, "mechanical_holes", 0}, outlineHole}, {P{"layers", 3, "vias", 1, "id"}, "via_t3"}}),
        "Invalid mechanical NPTH hole on layer 'cad_bottom'.");
    // Within one layer, this row and those beside it fix the order: mechanical holes, then
    // duplicate ids, then sizes, then copper areas. Moving one of these steps changes which
    // message a document with two faults gets.
    row("ids before sizes",
        full({{P{"layers", 1, "traces", 0, "width_mm"}, 1000}, {P{"layers", 1, "vias", 1, "id"}, "via_t1"}}),
        "Project layer 'cad_top' contains duplicate VIA ID 'via_t1'.");
    row("sizes before copper areas",
        full({{P{"layers", 1, "copper_areas", 0, "copper_void"}, 1}, {P{"layers", 1, "pads", 0, "width_mm"}, 1000}}),
        "Pad 'pad_1' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (80 mm across).");
    // The fault of the first component lies deep in its footprint, that of the second is plain at
    // once. The first still wins, so an instance is read fully before the next one is looked at.
    row("earlier component",
        full({{P{"component_instances", 0, "definition_snapshot", "footprint", "pads", 0, "size_mm", "height"}, 1000.5},
              {P{"component_instances", 1}, 3}}),
        QStringLiteral("Invalid project record 'component_instances[0]': Invalid component instance: Definition: "
                       "Footprint: Pad size must be at most 1000 mm, the largest a board can be: %1")
            .arg(components["definition_snapshot"]["footprint"]["pads"][0]["id"].toString()));
    row("earlier link", full({{P{"via_links", 1, "members"}, QJsonObject()}, {P{"via_links", 0}, 1}}),
        "Project record 'via_links[0]' must be an object.");
    // The stack of the first link is judged against the version before the second link is read, so
    // the version rule is not put off until all links are known.
    row("stack of an earlier link",
        stack({{P{"format_version"}, "0.14"}, {P{"via_links", 1, "members"}, QJsonObject()}}),
        "Explicit through VIA stacks require project format 0.15 or later.");
    // The later connection is not an object, so connectionTexts() gives nothing and the
    // connections are checked from the document itself. Reading them all in advance must not bring
    // the later fault forward.
    row("connection without network before a later one unread",
        full({{P{"electrical_connections", 3, "network_id"}, ""}, {P{"electrical_connections", 5}, 2}}),
        "Project record 'electrical_connections[3]' has no network ID.");
    row("connection id twice before a later one unread",
        full({{P{"electrical_connections", 2, "id"}, "c_trace_via"},
              {P{"electrical_connections", 4, "first_terminal"}, 0}}),
        "Project has an empty or duplicate electrical connection ID at 'electrical_connections[2]'.");
}

// Runs the four ways of checking on one refused document. The error is set to a stale text before
// each, so a message left over from the call before cannot pass for a new one.
void TestModelProjectValidation::messages() {
    QFETCH(QJsonObject, document);
    QFETCH(QString, message);
    // Guards against a row without a document, which would be refused as well and might hide the
    // mistake in the row.
    QVERIFY(!document.isEmpty());
    QString error = "stale";
    QVERIFY(!validateProjectDocument(document, &error));
    QCOMPARE(error, message);
    QVERIFY(!validateProjectDocument(document));
    error = "stale";
    QVERIFY(!validRecordByRecord(document, &error));
    QCOMPARE(error, message);
    // Its long lists in runs of two, as a save checks them, where the runs' elements are objects (a save's always
    // are): the same first problem.
    if (!std::any_of(ProjectDocumentCheck::runListKeys().cbegin(), ProjectDocumentCheck::runListKeys().cend(),
                     [&](const QString &key) { return holdsNonObject(document, key); })) {
        error = "stale";
        QVERIFY(!validInRuns(document, &error));
        QCOMPARE(error, message);
    }
    // Read from its text a record at a time, the document is refused as its whole tree is (a text the scan leaves to
    // the parser is read whole). The text is compared with what it holds as text: a number that is not finite is
    // written as null.
    const QJsonObject asText = QJsonDocument::fromJson(QJsonDocument(document).toJson()).object();
    QString expected;
    // Judged anew because the text may hold something else than the tree. The expected message is
    // the one for the document read back, and that document may even be valid.
    const bool valid = validateProjectDocument(asText, &expected);
    error = "stale";
    const ProjectTextRead outcome = readAsText(document, &error);
    // When the text is not plain, nothing further is compared, as the record-wise reader has given
    // no verdict on it.
    if (outcome != ProjectTextRead::NotPlain) {
        QCOMPARE(outcome, valid ? ProjectTextRead::Read : ProjectTextRead::Refused);
        QCOMPARE(error, expected);
    }
}

void TestModelProjectValidation::accepted_data() {
    QTest::addColumn<QJsonObject>("document");
    // The kind is written in small letters with blanks around it and still has to count as a Crop
    // layer for the rows that use it as an underlay.
    const QJsonObject crop{{"id", "crop"}, {"layer_kind", " crop "}};
    // Starts from a CAD layer with the Crop chosen and then lays the extra fields over it. A key
    // in extra that is already there replaces the first value.
    const auto cadWith = [](const QJsonObject &extra) {
        QJsonObject layer{{"id", "cad"}, {"layer_kind", "CAD"}, {"photo_underlay_layer_id", "crop"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            layer.insert(it.key(), it.value());
        return layer;
    };
    QTest::newRow("format and passport") << minimal("0.1");
    // Version 0.10 comes after 0.9 and is not the same as 0.1: the part behind the point counts as
    // a whole number.
    QTest::newRow("0.10 with layers") << minimal("0.10", {{P{"layers"}, QJsonArray()}});
    QTest::newRow("0.22 without mask") << minimal("0.22");
    // "a" refers to "b", which comes after it, so references can be resolved only once all ids are
    // known. The empty underlay id of "b" counts as no reference at all.
    QTest::newRow("forward reference") << minimal(
        "0.14", {{P{"layers"}, QJsonArray{QJsonObject{{"id", "a"}, {"source_image_id", "b"}},
                                          QJsonObject{{"id", "b"}, {"photo_underlay_layer_id", ""}}}}});
    QTest::newRow("ids differ by a blank")
        << minimal("0.14", {{P{"layers"}, QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", " a"}}}}});
    // The limits themselves: an angle of 15 degrees, taken here in the negative direction, pivot 4
    // and 64 pairs. Their neighbours beyond the limits are among the refused rows.
    QTest::newRow("rotation 15 and 64 fit points")
        << minimal("0.14", {{P{"layers"}, QJsonArray{crop, cadWith({{"photo_underlay_rotation_degrees", -15},
                                                                    {"photo_underlay_rotation_pivot", 4},
                                                                    {"photo_underlay_fit_points", fitPoints(64)}})}}});
    // 0.001 is the smallest diameter taken; 0.0009 is refused. Both layers have a hole "h", and
    // the first states its type in small letters with blanks around it, so outline types are
    // matched more loosely than copper.
    QTest::newRow("hole 0.001 and hole ids per layer") << minimal(
        "0.14",
        {{P{"layers"},
          QJsonArray{QJsonObject{{"id", "o1"},
                                 {"gerber_layer_type", " board_outline "},
                                 {"mechanical_holes",
                                  QJsonArray{QJsonObject{{"id", "h"}, {"x", 1}, {"y", 2}, {"diameter_mm", 0.001}}}}},
                     QJsonObject{{"id", "o2"},
                                 {"gerber_layer_type", "BOARD_OUTLINE"},
                                 {"mechanical_holes",
                                  QJsonArray{QJsonObject{{"id", "h"}, {"x", 1}, {"y", 2}, {"diameter_mm", 5}}}}}}}});
    QTest::newRow("FOOTPRINT_ONLY REF** twice")
        << full({{P{"component_instances", 0, "reference_designator"}, " ref** "},
                 {P{"component_instances", 0, "placement_content"}, "FOOTPRINT_ONLY"},
                 {P{"component_instances", 1}, secondInstance("other", "REF**", "FOOTPRINT_ONLY")}});
    // A link may share its id with a layer, as link ids are kept apart. The id is also changed in
    // the two VIAs that name the link and in the connection that leads to it, or those would no
    // longer match.
    QTest::newRow("VIA link id of a layer") << full({{P{"via_links", 1, "id"}, "cad_inner"},
                                                     {P{"layers", 1, "vias", 1, "inter_layer_link_id"}, "cad_inner"},
                                                     {P{"layers", 3, "vias", 1, "inter_layer_link_id"}, "cad_inner"},
                                                     {P{"electrical_connections", 3, "first_object_id"}, "cad_inner"}});
    // Kinds are matched by case, so this one is unknown. An unknown kind is let through as long as
    // its fields are texts, and the objects it names are then not judged by the rules of
    // TRACE_VIA.
    QTest::newRow("unknown kind with strings") << full({{P{"electrical_connections", 0, "kind"}, "trace_via"}});
    // The connection names trace_b before the outer change adds it to cad_bottom. That is fine, as
    // the document is validated only when it is complete. Its two points make one segment.
    QTest::newRow("TRACE_TRACE across layers") << changed(
        withConnection("TRACE_TRACE", {"TRACE", "cad_top", "trace_1", "SEGMENT:0"},
                       {"TRACE", "cad_bottom", "trace_b", "END"}),
        {{P{"layers", 3, "traces"}, QJsonArray{QJsonObject{{"id", "trace_b"},
                                                           {"points", QJsonArray{QJsonObject{{"x", 1}, {"y", 1}},
                                                                                 QJsonObject{{"x", 5}, {"y", 1}}}}}}}});
    QTest::newRow("unknown root key") << full({{P{"future_key"}, QJsonArray{1, 2}}});
    QTest::newRow("one trace id on two layers")
        << full({{P{"layers", 3, "traces"}, QJsonArray{full()["layers"][1]["traces"][0].toObject()}}});
    // Empty ids do not count as duplicates of each other. The connections are emptied because some
    // of them name the traces that lose their ids here.
    QTest::newRow("objects without ids") << full({{P{"layers", 1, "traces", 0, "id"}, ""},
                                                  {P{"layers", 1, "traces", 1, "id"}, ""},
                                                  {P{"electrical_connections"}, QJsonArray()}});
    // Exactly as wide as the layer is across: 640 x 480 pixels give a diagonal of 800, which is 80
    // mm. The limit is included, and only more than that is refused.
    QTest::newRow("a trace as wide as the layer") << full({{P{"layers", 1, "traces", 0, "width_mm"}, 80}});
    QTest::newRow("no picture anywhere: sizes only as large as a board") << minimal(
        "0.14",
        {{P{"layers"},
          QJsonArray{QJsonObject{{"id", "l"}, {"traces", QJsonArray{QJsonObject{{"id", "t"}, {"width_mm", 1000}}}}}}}});
}

// Besides being accepted in each of the ways, a document has to yield the same project from its
// text as from its tree. Unlike messages(), this takes no NotPlain outcome: the text of each row
// must be read by records.
void TestModelProjectValidation::accepted() {
    QFETCH(QJsonObject, document);
    QString error = "stale";
    QVERIFY2(validateProjectDocument(document, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY2(validRecordByRecord(document, &error), qPrintable(error));
    QVERIFY2(validInRuns(document, &error), qPrintable(error));
    // Read from its text a record at a time, the document gives the project that reading its tree gives.
    CADProject fromTree;
    QString treeError;
    // Validation and reading are separate steps, so the result is not presumed to be a success.
    // The text has to end as the tree does, with the same error text if the reader refuses.
    const bool treeRead = readProjectDocument(document, &fromTree, &treeError);
    CADProject fromText;
    const ProjectTextRead outcome = readAsText(document, &error, &fromText);
    QCOMPARE(outcome, treeRead ? ProjectTextRead::Read : ProjectTextRead::Refused);
    QCOMPARE(error, treeError);
    // Compared through what each project writes, and after the outcomes have been found equal.
    // Should both readers refuse, what they leave in the project has to agree as well.
    QCOMPARE(writtenDocument(fromText), writtenDocument(fromTree));
}

void TestModelProjectValidation::traceTerminals_data() {
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("segments");
    QTest::addColumn<bool>("valid");
    // The ends of a trace are valid without regard to its segments, which the count of 0 shows.
    QTest::newRow("START") << "START" << 0 << true;
    QTest::newRow("END") << "END" << 0 << true;
    QTest::newRow("segment 0") << "SEGMENT:0" << 2 << true;
    QTest::newRow("segment 1") << "SEGMENT:1" << 2 << true;
    // Segments are counted from 0, so with two of them 0 and 1 exist and 2 is one too many.
    QTest::newRow("segment 2") << "SEGMENT:2" << 2 << false;
    QTest::newRow("negative") << "SEGMENT:-1" << 2 << false;
    QTest::newRow("lower case") << "segment:0" << 2 << false;
    QTest::newRow("no number") << "SEGMENT:" << 2 << false;
    // More than 32 bits can hold, so the number has to be refused as unreadable instead of being
    // cut down to an index that happens to fit.
    QTest::newRow("too large") << "SEGMENT:99999999999" << 2 << false;
    QTest::newRow("body") << "BODY" << 2 << false;
}

void TestModelProjectValidation::traceTerminals() {
    QFETCH(QString, terminal);
    QFETCH(int, segments);
    QFETCH(bool, valid);
    QCOMPARE(isValidTraceTerminal(terminal, segments), valid);
}

void TestModelProjectValidation::islandIds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("known");
    QTest::newRow("area") << "A" << true;
    QTest::newRow("island 2") << "A_island_2" << true;
    QTest::newRow("island 10") << "A_island_10" << true;
    // The number is not held against the islands an area has, so 0 passes as well; what counts is
    // its plain form and a known area before the marker.
    QTest::newRow("island 0") << "A_island_0" << true;
    QTest::newRow("leading zero") << "A_island_02" << false;
    QTest::newRow("no number") << "A_island_" << false;
    QTest::newRow("negative") << "A_island_-1" << false;
    QTest::newRow("plus") << "A_island_+1" << false;
    QTest::newRow("blank") << "A_island_ 1" << false;
    // This is 2 to the power of 32. Cut to 32 bits it would become 0 and pass like island 0 above,
    // so the overflow has to be noticed.
    QTest::newRow("beyond 32 bits") << "A_island_4294967296" << false;
    QTest::newRow("begins with marker") << "_island_1" << false;
    // The id is split at the last marker, which leaves "A_island_1" as the area. That is not in
    // the set, and it is not split a second time.
    QTest::newRow("last marker") << "A_island_1_island_3" << false;
    QTest::newRow("other area") << "B_island_1" << false;
}

void TestModelProjectValidation::islandIds() {
    QFETCH(QString, id);
    QFETCH(bool, known);
    // The second id contains the marker itself, but it must not make "_island_1" known: a shared
    // beginning is not enough.
    const QHash<QString, QSet<QString>> areas{{"layer", {"A", "_island_1x"}}};
    QCOMPARE(isKnownOrIslandId(areas, "layer", id), known);
    // Areas are known per layer. An id that is valid on one layer is not found under another, and
    // a layer missing from the table has no areas.
    QVERIFY(!isKnownOrIslandId(areas, "other layer", "A"));
}

void TestModelProjectValidation::recordArrayIndexes() {
    // The set starts with an id, as if an earlier array had been read. The function adds to it,
    // and this is how ids are kept unique across photos and layers.
    QSet<QString> ids{"x"};
    QList<ProjectRecordReference> references;
    QString error = "stale";
    const QJsonArray records{QJsonObject{{"id", "a"}, {"source_image_id", "x"}, {"processing_source_layer_id", ""}},
                             QJsonObject{{"id", "b"}, {"photo_underlay_layer_id", "a"}}};
    QVERIFY(validateImageRecordArray(records, "layers", &ids, &references, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(ids, (QSet<QString>{"x", "a", "b"}));
    // Three reference fields are given and two are recorded, as the empty one refers to nothing.
    // The function gathers references with their full path, so a message can name the field once
    // the targets are looked up.
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0).name, QStringLiteral("layers[0].source_image_id"));
    QCOMPARE(references.at(1).name, QStringLiteral("layers[1].photo_underlay_layer_id"));
    QCOMPARE(references.at(1).targetId, QStringLiteral("a"));

    // The set still holds the "x" from the start, so a record in a different array collides with
    // it.
    QVERIFY(!validateImageRecordArray(QJsonArray{QJsonObject{{"id", "x"}}}, "images", &ids, &references, &error));
    QCOMPARE(error, QStringLiteral("Project contains duplicate ID 'x'."));
    QVERIFY(requireArrayField(QJsonObject{{"k", QJsonArray()}}, "k", &error));
    // A missing key is accepted, whereas null in the next check is refused: the field is then
    // present and is not an array.
    QVERIFY(requireArrayField(QJsonObject(), "k", &error));
    QVERIFY(!requireArrayField(QJsonObject{{"k", QJsonValue::Null}}, "k", &error));
    QCOMPARE(error, QStringLiteral("Project field 'k' must be an array."));
}

// Runs the slots without creating an application object, so what is tested here must not need one.
// The moc file is included below because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_APPLESS_MAIN(TestModelProjectValidation)
#include "test_model_projectvalidation.moc"
