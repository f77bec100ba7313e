/*
 * Decides whether a project document may be read and names the first problem in a fixed order,
 * whichever thread finishes first. The constructor of ProjectDocumentCheck tests the head and
 * makes one slot per record; the examine and run functions fill these slots from records handed in
 * singly. Then finish walks the slots in file order, collects IDs and references, and runs the
 * stages that compare objects with each other. The head, findings and indexes they share live in
 * State. For a document already held as one tree, validateProjectDocument drives the same steps.
 */
#include "projectvalidation.h"

#include "formatversion.h"
#include "layerjson.h"
#include "manufacturerrulesjson.h"
#include "projectimage.h"
#include "projectvalidationstages.h"
#include "sidebyside.h"
#include "soldermasksettings.h"
#include "workerpool.h"

#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ProjectValidation {

// Returns false in every case, so a check can set its message and leave in one statement. With a
// null error the message is dropped.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// A missing key or a value of another type gives an empty array, so the type has to be tested
// separately wherever it matters. The two helpers below behave alike.
QJsonArray arrayOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toArray();
}

QJsonObject objectOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toObject();
}

QString textOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toString();
}

ElementSource elementsOf(const QJsonObject &root, const QString &key) {
    const QJsonArray elements = arrayOf(root, key);
    // The function holds its own copy of the array, which shares its data with the original, so
    // the source stays usable after root is gone.
    return ElementSource{elements.size(), [elements](qsizetype i) { return elements.at(i); }, {}};
}

bool atLeast(const Indexes &indexes, int minor) {
    return formatVersionAtLeast(indexes.formatVersion, minor);
}

} // namespace ProjectValidation

using namespace ProjectValidation;

namespace {

// Only shown in the refusal message. The loop bound in acceptedFormatVersions decides what is
// accepted, so the two must change together.
const QString kNewestFormatVersion = QStringLiteral("0.23");

// Built once, on first use, and only read afterwards.
const QSet<QString> &acceptedFormatVersions() {
    static const QSet<QString> versions = [] {
        QSet<QString> result;
        // Yields the texts 0.1 to 0.23. Versions are matched as exact text, so 0.01 or 0.230 is
        // not among them.
        for (int minor = 1; minor <= 23; ++minor)
            result.insert(QStringLiteral("0.%1").arg(minor));
        return result;
    }();
    return versions;
}

// Only the type of these fields is tested through this list. A record with several wrong types is
// reported under the key that comes first here.
const QStringList &recordArrayKeys() {
    static const QStringList keys = {
        QStringLiteral("detected_components"),
        QStringLiteral("traces"),
        QStringLiteral("pads"),
        QStringLiteral("vias"),
        QStringLiteral("mechanical_holes"),
        QStringLiteral("copper_areas"),
        QStringLiteral("synchronization_points"),
        QStringLiteral("via_calibration_points"),
        QStringLiteral("solder_calibration_points"),
        QStringLiteral("via_calibration_bounds"),
        QStringLiteral("solder_calibration_bounds"),
        QStringLiteral("photo_underlay_fit_points"),
    };
    return keys;
}

// Used twice: examineRecordAlone tests the types of these fields, and collectReferences gathers
// their values for the later look-up.
const QStringList &recordReferenceKeys() {
    static const QStringList keys = {
        QStringLiteral("source_image_id"),
        QStringLiteral("processing_source_layer_id"),
        QStringLiteral("synchronization_reference_layer_id"),
        QStringLiteral("photo_underlay_layer_id"),
    };
    return keys;
}

// Lists whose elements are read as records or points. A photo carries no synchronization points, so the
// reader never looks at them there.
struct ElementList {
    const char *key;
    bool layersOnly;
};
constexpr ElementList kRecordElementLists[] = {
    {"detected_components", false},
    {"traces", false},
    {"pads", false},
    {"vias", false},
    {"copper_areas", false},
    {"synchronization_points", true},
    {"via_calibration_points", false},
    {"solder_calibration_points", false},
    {"via_calibration_bounds", false},
    {"solder_calibration_bounds", false},
};
// Lists one level deeper, inside each element of traces and copper_areas; validateNestedElements
// goes through them.
constexpr const char *kTracePointLists[] = {"points", "corner_control_points"};
constexpr const char *kAreaPointLists[] = {"outline", "void_points"};

// The index of the first element of the object's list that is not an object, or -1.
qsizetype firstNonObject(const QJsonObject &object, const char *key) {
    // A missing list, or a value that is no array, counts as empty and gives -1. The array types
    // must therefore be tested before this is relied on.
    const QJsonArray elements = object.value(QLatin1String(key)).toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (!elements.at(i).isObject())
            return i;
    }
    return -1;
}

bool failElement(const QString &label, const char *key, qsizetype index, QString *error) {
    return fail(
        error,
        QStringLiteral("Project record '%1.%2[%3]' must be an object.").arg(label, QLatin1String(key)).arg(index));
}

QString recordLabel(bool layer, qsizetype index) {
    return QStringLiteral("%1[%2]").arg(layer ? QStringLiteral("layers") : QStringLiteral("images")).arg(index);
}

QString elementLabel(const QString &label, const char *key, qsizetype index) {
    return QStringLiteral("%1.%2[%3]").arg(label, QLatin1String(key)).arg(index);
}

// The reader would take any other element as a record or point of default values: a file of a million
// zeros would open as a million VIAs and grow two hundredfold when saved. The program never writes such
// elements.
bool validateRecordElements(const QJsonObject &record, const QString &label, bool layer, QString *error) {
    for (const ElementList &list : kRecordElementLists) {
        if (list.layersOnly && !layer)
            continue;
        // Index 0 is a valid hit, hence the comparison with 0 instead of a plain truth test.
        if (const qsizetype index = firstNonObject(record, list.key); index >= 0)
            return failElement(label, list.key, index, error);
    }
    return true;
}

// The point lists of one trace or copper area (the element `index` of the record's list `key`).
template <size_t N>
bool validatePointLists(const QJsonObject &element, const QString &label, const char *key, qsizetype index,
                        const char *const (&pointLists)[N], QString *error) {
    for (const char *pointKey : pointLists) {
        // The label grows with each level: a number at place 5 in the points of trace 2 of the
        // first layer is reported as layers[0].traces[2].points[5].
        if (const qsizetype at = firstNonObject(element, pointKey); at >= 0)
            return failElement(elementLabel(label, key, index), pointKey, at, error);
    }
    return true;
}

// The point lists of the elements of the record's list `key`, from the first element on.
template <typename Elements, size_t N>
bool validateNestedElements(const Elements &elements, qsizetype first, const QString &label, const char *key,
                            const char *const (&pointLists)[N], QString *error) {
    // Counting starts at first, so a run taken from the middle of a list reports places in the
    // whole list: with first at 100, the third element of the run is 102.
    qsizetype index = first;
    for (const auto &element : elements) {
        // Elements come either as the values of a JSON array or as the objects of a run;
        // elementObject lets one loop serve both.
        if (!validatePointLists(elementObject(element), label, key, index++, pointLists, error))
            return false;
    }
    return true;
}

bool validateFormatVersion(const QJsonObject &root, Indexes *indexes, QString *error) {
    const QJsonValue version = root.value(QLatin1String("format_version"));
    if (!version.isString())
        return fail(error, QStringLiteral("Project format version is missing or invalid."));
    const QString text = version.toString();
    if (!acceptedFormatVersions().contains(text))
        return fail(error, QStringLiteral("Unsupported project format version '%1'; supported versions are 0.1 "
                                          "through %2.")
                               .arg(text, kNewestFormatVersion));
    // Later checks ask atLeast, which reads this field, so the version has to be accepted before
    // any of them runs.
    indexes->formatVersion = text;
    return true;
}

bool validateSolderMask(const QJsonObject &root, const Indexes &indexes, QString *error) {
    const QString key = QStringLiteral("solder_mask_settings");
    if (root.contains(key)) {
        const QJsonValue value = root.value(key);
        if (!atLeast(indexes, 21) || !value.isObject())
            return fail(error, QStringLiteral("Solder-mask settings require project format 0.21 and an object."));
        // Parsed only for the verdict and its message; the settings themselves are dropped.
        SolderMaskSettings scratch;
        return SolderMaskSettings::fromJson(value.toObject(), &scratch, error);
    }
    // Only 0.21 itself insists on the field. A 0.20 file must not have it, and 0.22 or 0.23 may
    // leave it out.
    if (indexes.formatVersion == QLatin1String("0.21"))
        return fail(error, QStringLiteral("Project format 0.21 requires solder_mask_settings."));
    return true;
}

// Below 0.14 a wrong type gets the older wording.
bool requireOptionalArray(const QJsonObject &root, const Indexes &indexes, const QString &key, QString *error) {
    // A missing field passes in both branches; the version changes only the wording for a wrong
    // type.
    if (atLeast(indexes, 14))
        return requireArrayField(root, key, error);
    if (root.contains(key) && !root.value(key).isArray())
        return fail(error, QStringLiteral("Project field '%1' must be an array when present.").arg(key));
    return true;
}

bool validateWorkspace(const QJsonObject &root, const Indexes &indexes, QString *error) {
    if (!root.contains(QLatin1String("workspace")))
        return true;
    const QJsonObject workspace = objectOf(root, QStringLiteral("workspace"));
    const QString activeId = textOf(workspace, QStringLiteral("active_image_id"));
    // An empty or missing active ID passes. A stated one must be the ID of a photo or layer, so
    // takeRecords must have filled recordIds before this.
    if (!activeId.isEmpty() && !indexes.recordIds.contains(activeId))
        return fail(error, QStringLiteral("Project workspace points to missing active ID '%1'.").arg(activeId));
    if (workspace.contains(QLatin1String("active_image_is_layer")) &&
        !workspace.value(QLatin1String("active_image_is_layer")).isBool())
        return fail(error, QStringLiteral("Workspace field 'active_image_is_layer' must be Boolean."));
    if (workspace.contains(QLatin1String("cad_display_mode")) &&
        !workspace.value(QLatin1String("cad_display_mode")).isString())
        return fail(error, QStringLiteral("Workspace field 'cad_display_mode' must be a string."));
    for (const char *key : {"view_scale", "view_center_x", "view_center_y"}) {
        const QString name = QLatin1String(key);
        // JSON has one number type, so isDouble also holds for whole numbers such as 2.
        if (workspace.contains(name) && !workspace.value(name).isDouble())
            return fail(error, QStringLiteral("Workspace field '%1' must be numeric.").arg(name));
    }
    return true;
}

// The indexes of a large board hold a few hundred thousand texts. They are freed on the pool rather than by the
// caller, who goes on to read or write the document; the layer records they refer to are let go of at once, so
// that the document is freed where its owner frees it.
class ReleaseOnPool {
public:
    // Keeps only a reference, so the indexes must outlive this object.
    explicit ReleaseOnPool(Indexes &indexes) : m_indexes(indexes) {}
    ReleaseOnPool(const ReleaseOnPool &) = delete;
    ReleaseOnPool &operator=(const ReleaseOnPool &) = delete;
    ~ReleaseOnPool() {
        m_indexes.layerObjects.clear();
        // An exception leaving a destructor would end the program, so a failed allocation or start
        // is caught here.
        try {
            // The pool takes a function that can be copied, so the indexes are held through a
            // shared pointer instead of being moved into the lambda.
            auto held = std::make_shared<Indexes>(std::move(m_indexes));
            workerPool()->start([held]() mutable { held.reset(); });
        } catch (...) {
            // Without room for the hand-over, the indexes are freed here.
        }
    }

private:
    Indexes &m_indexes;
};

// Stages run side by side, each with its own problem text; the first that fails, in the order given, is
// reported, as if they had run one after the other.
bool runStagesSideBySide(const std::vector<std::function<bool(QString *)>> &stages, QString *error) {
    // Flags are char because vector<bool> packs several into one word, and threads setting
    // neighbouring flags would then write the same memory.
    std::vector<char> passed(stages.size(), 0);
    std::vector<QString> problems(stages.size());
    SideBySide::forEach(qsizetype(stages.size()),
                        [&](qsizetype i) { passed[size_t(i)] = stages[size_t(i)](&problems[size_t(i)]); });
    // A failure stops none of the other stages. If stages 0 and 2 both fail, the text of stage 0
    // is reported even when stage 2 finished sooner.
    for (size_t i = 0; i < stages.size(); ++i) {
        if (!passed[i])
            return fail(error, problems[i]);
    }
    return true;
}

} // namespace

bool requireArrayField(const QJsonObject &object, const QString &key, QString *error) {
    if (error)
        error->clear();
    // A missing field passes, so a field that must be present needs a test of its own.
    if (object.contains(key) && !object.value(key).isArray())
        return fail(error, QStringLiteral("Project field '%1' must be an array.").arg(key));
    return true;
}

namespace {

// The checks of one photo or layer record that read it alone: those met before its id is compared with the ids of
// the records before it (its calibration and its id), and those met after (its data, the types of its lists and
// references, and the elements of its lists). Empty texts when it passes.
// The elements' point lists come last, those of the traces first, then those of the copper areas.
struct RecordProblems {
    QString beforeIdentity;
    QString afterIdentity;
    QString tracePoints;
    QString areaPoints;
};

// Returns at the first problem of the first two kinds, so at most one of beforeIdentity and
// afterIdentity is set, and then no point lists are looked at. When both are empty, tracePoints
// and areaPoints may each hold a text. It writes only to its own result, so many records can be
// examined at once.
RecordProblems examineRecordAlone(const QJsonObject &record, const QString &label, bool layer) {
    RecordProblems problems;
    if (record.contains(QLatin1String("directional_calibration"))) {
        const QJsonValue calibration = record.value(QLatin1String("directional_calibration"));
        // The calibration is read into a throwaway image just to learn whether it can be read.
        ProjectImage scratch;
        if (!calibration.isObject() || !readDirectionalCalibration(&scratch, calibration.toObject())) {
            problems.beforeIdentity = QStringLiteral("Invalid directional calibration in ") + label;
            return problems;
        }
    }
    const QJsonValue idValue = record.value(QLatin1String("id"));
    // Trimming serves this test alone: an ID of blanks is refused, while takeRecords compares and
    // stores IDs as written.
    if (!idValue.isString() || idValue.toString().trimmed().isEmpty()) {
        problems.beforeIdentity = QStringLiteral("Project record '%1' has no valid ID.").arg(label);
        return problems;
    }

    QString *after = &problems.afterIdentity;
    if (record.contains(QLatin1String("data")) && !record.value(QLatin1String("data")).isString()) {
        fail(after, QStringLiteral("Project field '%1.data' must be a string.").arg(label));
        return problems;
    }
    for (const QString &key : recordArrayKeys()) {
        if (record.contains(key) && !record.value(key).isArray()) {
            fail(after, QStringLiteral("Project field '%1.%2' must be an array.").arg(label, key));
            return problems;
        }
    }
    for (const QString &key : recordReferenceKeys()) {
        if (record.contains(key) && !record.value(key).isString()) {
            fail(after, QStringLiteral("Project field '%1.%2' must be a string.").arg(label, key));
            return problems;
        }
    }
    if (!validateRecordElements(record, label, layer, after))
        return problems;
    // The return values are not needed, since the texts carry the outcome. Traces have a text of
    // their own because takeRun can also fill it from runs examined separately.
    validateNestedElements(arrayOf(record, QStringLiteral("traces")), 0, label, "traces", kTracePointLists,
                           &problems.tracePoints);
    validateNestedElements(arrayOf(record, QStringLiteral("copper_areas")), 0, label, "copper_areas", kAreaPointLists,
                           &problems.areaPoints);
    return problems;
}

// The references of a record that name another one.
void collectReferences(const QJsonObject &record, const QString &label, QList<ProjectRecordReference> *references) {
    for (const QString &key : recordReferenceKeys()) {
        const QJsonValue value = record.value(key);
        // Kept under a name such as layers[1].source_image_id and looked up only after all records
        // are taken, so a record may refer to one that comes later. An empty text counts as no
        // reference.
        if (value.isString() && !value.toString().isEmpty())
            references->append(ProjectRecordReference{label + QLatin1Char('.') + key, value.toString()});
    }
}

// The records of one array in order, with what each showed on its own: the first problem of all.
bool takeRecords(const QJsonArray &records, const QString &arrayKey, const std::vector<RecordProblems> &problems,
                 QSet<QString> *recordIds, QList<ProjectRecordReference> *references, QString *error) {
    // Goes through the records on one thread, because every ID is compared with those before it.
    // Photos and layers share one recordIds over two calls, so an ID used in both arrays is a
    // duplicate. The problems vector must hold an entry for each record.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString label = QStringLiteral("%1[%2]").arg(arrayKey).arg(i);
        const QJsonValue entry = records.at(i);
        if (!entry.isObject())
            return fail(error, QStringLiteral("Project record '%1' must be an object.").arg(label));
        const RecordProblems &found = problems[size_t(i)];
        if (!found.beforeIdentity.isEmpty())
            return fail(error, found.beforeIdentity);
        const QJsonObject record = entry.toObject();
        const QString id = record.value(QLatin1String("id")).toString();
        // Placed between the two groups of findings to keep the order of a plain walk: if a second
        // record repeats an ID and also has a wrong list type, the duplicate is reported.
        if (recordIds->contains(id))
            return fail(error, QStringLiteral("Project contains duplicate ID '%1'.").arg(id));
        recordIds->insert(id);
        for (const QString *problem : {&found.afterIdentity, &found.tracePoints, &found.areaPoints}) {
            if (!problem->isEmpty())
                return fail(error, *problem);
        }
        collectReferences(record, label, references);
    }
    return true;
}

} // namespace

// The records in the head built by projecttextread.cpp lack these lists. A check that works on the
// head sees them as missing, so their contents can be judged only on whole records.
const QStringList &recordObjectListKeys() {
    static const QStringList keys = {
        QStringLiteral("copper_areas"),     QStringLiteral("detected_components"),
        QStringLiteral("mechanical_holes"), QStringLiteral("pads"),
        QStringLiteral("traces"),           QStringLiteral("vias"),
    };
    return keys;
}

bool validateImageRecordArray(const QJsonArray &records, const QString &arrayKey, QSet<QString> *recordIds,
                              QList<ProjectRecordReference> *references, QString *error) {
    if (error)
        error->clear();
    // Decides whether the elements of synchronization_points are looked at, which is done for
    // layers alone.
    const bool layers = arrayKey == QLatin1String("layers");
    // All slots exist before the threads start, and each thread writes only the slot of its own
    // record, so no lock is needed.
    std::vector<RecordProblems> problems(static_cast<size_t>(records.size()));
    SideBySide::forEach(records.size(), [&](qsizetype i) {
        const QJsonValue entry = records.at(i);
        // An element that is no object leaves its slot empty; takeRecords refuses it before
        // looking at the slot.
        if (entry.isObject())
            problems[size_t(i)] =
                examineRecordAlone(entry.toObject(), QStringLiteral("%1[%2]").arg(arrayKey).arg(i), layers);
    });
    return takeRecords(records, arrayKey, problems, recordIds, references, error);
}

// The per-record vectors follow the order of the head's arrays and get their size once, in the
// constructor. Threads may therefore fill different records at the same time without moving each
// other's slots.
struct ProjectDocumentCheck::State {
    QJsonObject head;
    Indexes indexes;
    bool headFine = false;
    QString headProblem;
    std::vector<RecordProblems> photoProblems;
    std::vector<RecordProblems> layerProblems;
    // Empty until the head has passed; each use follows a test of headFine.
    std::optional<PictureExtents> pictures;
    std::vector<LayerFindings> layerContents;
    // Lists that are kept outside the head, by field name.
    QHash<QString, ElementSource> lists;
    bool beforeContentsChecked = false;
    bool beforeContentsFine = false;
    QString beforeContentsProblem;
    // Declared last, so that it hands the indexes over before anything else is freed.
    ReleaseOnPool release{indexes};
};

ProjectDocumentCheck::ProjectDocumentCheck(const QJsonObject &head) : m(std::make_unique<State>()) {
    m->head = head;
    Indexes &indexes = m->indexes;
    QString *error = &m->headProblem;
    // The lambda is called at once. Its returns end the checks at the first problem, with the text
    // in headProblem, without leaving the constructor.
    m->headFine = [&] {
        if (!validateFormatVersion(head, &indexes, error))
            return false;
        std::optional<ManufacturerRules> rules;
        if (!readManufacturerRules(head, &rules, error))
            return false;
        if (!validateSolderMask(head, indexes, error))
            return false;
        if (!head.value(QLatin1String("passport")).isObject())
            return fail(error, QStringLiteral("Project passport is missing or invalid."));
        if (head.contains(QLatin1String("workspace")) && !head.value(QLatin1String("workspace")).isObject())
            return fail(error, QStringLiteral("Project workspace state must be an object."));
        return requireArrayField(head, QStringLiteral("images"), error) &&
               requireOptionalArray(head, indexes, QStringLiteral("layers"), error);
    }();
    if (!m->headFine)
        return;
    // The number of slots comes from the head, so the head needs an entry for every record even
    // when the record is shortened. Records with an index beyond that are ignored later.
    m->photoProblems.resize(size_t(arrayOf(head, QStringLiteral("images")).size()));
    const qsizetype layers = arrayOf(head, QStringLiteral("layers")).size();
    m->layerProblems.resize(size_t(layers));
    m->layerContents.resize(size_t(layers));
    m->pictures.emplace(head);
}

// Defaulted here and not in the class, because the unique pointer can destroy State only where its
// definition is known.
ProjectDocumentCheck::~ProjectDocumentCheck() = default;

void ProjectDocumentCheck::takeListFrom(const QString &key, qsizetype count,
                                        const std::function<QJsonValue(qsizetype)> &element) {
    // The element function is first called in finish, so whatever it refers to must live until
    // then. A later list under the same key replaces the earlier one.
    m->lists.insert(key, ElementSource{count, element, {}});
}

const QStringList &projectConnectionKeys() {
    return connectionKeys();
}

void ProjectDocumentCheck::takeConnectionTextsFrom(qsizetype count,
                                                   const std::function<void(qsizetype, QString *)> &texts) {
    // The element function is left empty here: the connections are available only as texts, so
    // their check has to go by the text function.
    m->lists.insert(QStringLiteral("electrical_connections"), ElementSource{count, {}, texts});
}

bool ProjectDocumentCheck::readsRecords() const {
    // When false, the record slots were not made, so there is no point in handing in records;
    // finish reports the head's problem.
    return m->headFine;
}

int ProjectDocumentCheck::recordParts(bool layer) {
    // Part 0 is the record examined on its own. Parts 1 to kLayerPartCount, found on layers only,
    // examine the layer's contents.
    return layer ? 1 + kLayerPartCount : 1;
}

void ProjectDocumentCheck::examineRecordPart(bool layer, qsizetype index, int part, const QJsonObject &record) {
    std::vector<RecordProblems> &problems = layer ? m->layerProblems : m->photoProblems;
    // A refused head, an unknown record or a part out of range is passed over without a message.
    if (!m->headFine || index < 0 || index >= qsizetype(problems.size()) || part < 0 || part >= recordParts(layer))
        return;
    if (part == 0) {
        const QString label = recordLabel(layer, index);
        // Replaces the whole slot, tracePoints included, so part 0 must be done before runs of the
        // same record are taken.
        problems[size_t(index)] = examineRecordAlone(record, label, layer);
        return;
    }
    // Part 1 is LayerPart 0, and so on. When readProjectText calls this, the indexes hold the
    // format version but no record IDs yet, since takeRecords runs later, in finish; the parts
    // must not count on those IDs.
    examineLayerPart(record, LayerPart(part - 1), *m->pictures, m->indexes, &m->layerContents[size_t(index)]);
}

const QStringList &ProjectDocumentCheck::runListKeys() {
    return ProjectValidation::runListKeys();
}

// What one stretch of a record's list showed, held outside State. Stretches can thus be examined
// without writing to the check, and takeRun merges them afterwards.
struct ProjectDocumentCheck::RunFindings {
    QString tracePoints; // the first trace in the run whose point lists are refused
    LayerRunFindings layer;
};

std::shared_ptr<ProjectDocumentCheck::RunFindings>
ProjectDocumentCheck::examineRunAlone(bool layer, qsizetype index, const QJsonObject &record, const QString &key,
                                      qsizetype first, const QList<QJsonObject> &run) const {
    // Made before the tests, so a refused head or an unknown key gives empty findings and not a
    // null pointer; examineRecordRun dereferences the result without asking.
    auto found = std::make_shared<RunFindings>();
    if (!m->headFine || !runListKeys().contains(key))
        return found;
    if (key == QLatin1String("traces"))
        validateNestedElements(run, first, recordLabel(layer, index), "traces", kTracePointLists, &found->tracePoints);
    if (layer)
        examineLayerRunAlone(record, key, run, *m->pictures, &found->layer);
    return found;
}

void ProjectDocumentCheck::shareRunTexts(RunFindings &found,
                                         const std::function<const QString &(qsizetype, bool)> &own) {
    // Texts equal to the caller's are replaced by the caller's own string. QString copies share
    // their data, so the characters are then held once, and the findings keep the same content.
    // The flag asks for the IDs when false and for the links when true.
    for (const bool link : {false, true}) {
        QStringList &texts = link ? found.layer.links : found.layer.ids;
        for (qsizetype k = 0; k < texts.size(); ++k) {
            const QString &same = own(k, link);
            if (same == texts.at(k))
                texts[k] = same;
        }
    }
}

void ProjectDocumentCheck::takeRun(bool layer, qsizetype index, const QJsonObject &record, const QString &key,
                                   const RunFindings &found) {
    std::vector<RecordProblems> &problems = layer ? m->layerProblems : m->photoProblems;
    if (!m->headFine || index < 0 || index >= qsizetype(problems.size()) || !runListKeys().contains(key))
        return;
    QString &tracePoints = problems[size_t(index)].tracePoints;
    // The first text kept stays, so runs must be taken in list order to report the first bad
    // trace. With runs starting at 0 and 100 and bad traces at 7 and 130, that order keeps the
    // message for 7.
    if (tracePoints.isEmpty())
        tracePoints = found.tracePoints;
    if (layer)
        takeLayerRun(record, key, found.layer, &m->layerContents[size_t(index)]);
}

void ProjectDocumentCheck::examineRecordRun(bool layer, qsizetype index, const QJsonObject &record, const QString &key,
                                            qsizetype first, const QList<QJsonObject> &run) {
    takeRun(layer, index, record, key, *examineRunAlone(layer, index, record, key, first, run));
}

void ProjectDocumentCheck::examineRecord(bool layer, qsizetype index, const QJsonObject &record) {
    SideBySide::forEach(recordParts(layer),
                        [&](qsizetype part) { examineRecordPart(layer, index, int(part), record); });
}

bool ProjectDocumentCheck::passesBeforeLayerContents(QString *error) {
    if (!m->headFine)
        return fail(error, m->headProblem);
    // The walk is made once and its outcome kept. A second walk over the same indexes would find
    // every ID already present and call it a duplicate. Later calls return the kept answer with
    // the same text, so finish can follow an earlier call.
    if (!m->beforeContentsChecked) {
        m->beforeContentsChecked = true;
        const QJsonObject &root = m->head;
        Indexes &indexes = m->indexes;
        QString *problem = &m->beforeContentsProblem;
        m->beforeContentsFine = [&] {
            if (!takeRecords(arrayOf(root, QStringLiteral("images")), QStringLiteral("images"), m->photoProblems,
                             &indexes.recordIds, &indexes.references, problem) ||
                !takeRecords(arrayOf(root, QStringLiteral("layers")), QStringLiteral("layers"), m->layerProblems,
                             &indexes.recordIds, &indexes.references, problem))
                return false;
            // An ID from either array satisfies a reference; whether it names a photo or a layer
            // is not tested in this loop.
            for (const ProjectRecordReference &reference : std::as_const(indexes.references)) {
                if (!indexes.recordIds.contains(reference.targetId))
                    return fail(problem, QStringLiteral("Project reference '%1' points to missing ID '%2'.")
                                             .arg(reference.name, reference.targetId));
            }
            // Wrong types must be caught before finish uses these lists, since arrayOf would turn
            // them into empty ones.
            for (const char *key : {"component_instances", "via_links", "patterns", "measurements"}) {
                if (!requireOptionalArray(root, indexes, QLatin1String(key), problem))
                    return false;
            }
            return validateLayerKindsAndUnderlays(root, &indexes, problem);
        }();
    }
    return m->beforeContentsFine || fail(error, m->beforeContentsProblem);
}

bool ProjectDocumentCheck::finish(QString *error) {
    if (error)
        error->clear();
    if (!passesBeforeLayerContents(error))
        return false;
    const QJsonObject &root = m->head;
    Indexes &indexes = m->indexes;
    const auto list = [&](const QString &key) {
        const auto given = m->lists.constFind(key);
        // A list handed in goes before the one in the head, which documentHead leaves empty for
        // VIA links and connections.
        return given != m->lists.cend() ? given.value() : elementsOf(root, key);
    };

    // The placed components and the layer contents write different indexes and read none of each other's, and
    // so do the patterns with the measurements, the VIA links and the connections after them.
    const bool first = runStagesSideBySide(
        {
            [&](QString *problem) {
                return validateComponentInstances(list(QStringLiteral("component_instances")), &indexes, problem);
            },
            [&](QString *problem) {
                // Only the type is tested here, since the second round would otherwise see a wrong
                // type as an empty list. Its place in the list ranks the message after those of
                // the placed components and before those of the layer contents.
                if (root.contains(QLatin1String("electrical_connections")) &&
                    !root.value(QLatin1String("electrical_connections")).isArray())
                    return fail(problem, QStringLiteral("Project field 'electrical_connections' must be an array."));
                return true;
            },
            [&](QString *problem) {
                // Works from the findings gathered in layerContents, so all parts and runs of the
                // layers must have been examined before finish is called.
                return takeLayerContents(root, *m->pictures, m->layerContents, &indexes, problem);
            },
        },
        error);
    if (!first)
        return false;
    // Starts only after every stage of the first round has ended and passed, so these stages can
    // rely on indexes that are complete.
    const bool second = runStagesSideBySide(
        {
            [&](QString *problem) {
                // Patterns and measurements form one stage, one after the other: a pattern problem
                // is reported first, and the measurements are then not looked at.
                return validatePatterns(root, &indexes, problem) && validateMeasurements(root, &indexes, problem);
            },
            [&](QString *problem) { return validateViaLinks(list(QStringLiteral("via_links")), &indexes, problem); },
            [&](QString *problem) {
                return validateElectricalConnections(list(QStringLiteral("electrical_connections")), &indexes, problem);
            },
        },
        error);
    if (!second)
        return false;

    // Comes last, so a workspace problem is named only when everything else in the document
    // passed.
    return validateWorkspace(root, indexes, error);
}

bool validateProjectDocument(const QJsonObject &root, QString *error) {
    if (error)
        error->clear();
    ProjectDocumentCheck check(root);
    if (check.readsRecords()) {
        const QJsonArray photos = arrayOf(root, QStringLiteral("images"));
        const QJsonArray layers = arrayOf(root, QStringLiteral("layers"));
        // Each record on its own first, side by side; the contents of the layers only once every record and
        // reference passed.
        SideBySide::forEach(photos.size() + layers.size(), [&](qsizetype i) {
            // One range of tasks covers both arrays. With 3 photos, tasks 0 to 2 are photos and
            // task 4 is layers[1].
            const bool layer = i >= photos.size();
            const qsizetype index = layer ? i - photos.size() : i;
            const QJsonValue entry = layer ? layers.at(index) : photos.at(index);
            if (entry.isObject())
                check.examineRecordPart(layer, index, 0, entry.toObject());
        });
        // Asked only whether to go on, hence the null error; finish reports the kept problem.
        // Skipping the contents after a failure is harmless, because finish stops at that same
        // problem before it needs them.
        if (check.passesBeforeLayerContents(nullptr)) {
            SideBySide::forEach(layers.size() * kLayerPartCount, [&](qsizetype task) {
                // Each layer takes kLayerPartCount tasks in a row. If there were 4 parts, task 9
                // would be part 2 of layers[2]: 9 / 4 is 2, and 1 + 9 % 4 is 2. Part 0 was done in
                // the round above, hence the 1.
                check.examineRecordPart(true, task / kLayerPartCount, 1 + int(task % kLayerPartCount),
                                        layers.at(task / kLayerPartCount).toObject());
            });
        }
    }
    return check.finish(error);
}
