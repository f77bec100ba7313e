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

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QJsonArray arrayOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toArray();
}

QJsonObject objectOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toObject();
}

QString textOf(const QJsonObject &object, const QString &key) {
    return object.value(key).toString();
}

bool atLeast(const Indexes &indexes, int minor) {
    return formatVersionAtLeast(indexes.formatVersion, minor);
}

} // namespace ProjectValidation

using namespace ProjectValidation;

namespace {

const QString kNewestFormatVersion = QStringLiteral("0.23");

// Built once, on first use, and only read afterwards.
const QSet<QString> &acceptedFormatVersions() {
    static const QSet<QString> versions = [] {
        QSet<QString> result;
        for (int minor = 1; minor <= 23; ++minor)
            result.insert(QStringLiteral("0.%1").arg(minor));
        return result;
    }();
    return versions;
}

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
constexpr const char *kTracePointLists[] = {"points", "corner_control_points"};
constexpr const char *kAreaPointLists[] = {"outline", "void_points"};

// The index of the first element of the object's list that is not an object, or -1.
qsizetype firstNonObject(const QJsonObject &object, const char *key) {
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

// The reader would take any other element as a record or point of default values: a file of a million
// zeros would open as a million VIAs and grow two hundredfold when saved. The program never writes such
// elements.
bool validateRecordElements(const QJsonObject &record, const QString &label, bool layer, QString *error) {
    for (const ElementList &list : kRecordElementLists) {
        if (list.layersOnly && !layer)
            continue;
        if (const qsizetype index = firstNonObject(record, list.key); index >= 0)
            return failElement(label, list.key, index, error);
    }
    const auto nested = [&](const char *key, const auto &pointLists) {
        const QJsonArray elements = record.value(QLatin1String(key)).toArray();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            for (const char *pointKey : pointLists) {
                if (const qsizetype index = firstNonObject(elements.at(i).toObject(), pointKey); index >= 0)
                    return failElement(QStringLiteral("%1.%2[%3]").arg(label, QLatin1String(key)).arg(i), pointKey,
                                       index, error);
            }
        }
        return true;
    };
    return nested("traces", kTracePointLists) && nested("copper_areas", kAreaPointLists);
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
    indexes->formatVersion = text;
    return true;
}

bool validateSolderMask(const QJsonObject &root, const Indexes &indexes, QString *error) {
    const QString key = QStringLiteral("solder_mask_settings");
    if (root.contains(key)) {
        const QJsonValue value = root.value(key);
        if (!atLeast(indexes, 21) || !value.isObject())
            return fail(error, QStringLiteral("Solder-mask settings require project format 0.21 and an object."));
        SolderMaskSettings scratch;
        return SolderMaskSettings::fromJson(value.toObject(), &scratch, error);
    }
    if (indexes.formatVersion == QLatin1String("0.21"))
        return fail(error, QStringLiteral("Project format 0.21 requires solder_mask_settings."));
    return true;
}

// Below 0.14 a wrong type gets the older wording.
bool requireOptionalArray(const QJsonObject &root, const Indexes &indexes, const QString &key, QString *error) {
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
    explicit ReleaseOnPool(Indexes &indexes) : m_indexes(indexes) {}
    ReleaseOnPool(const ReleaseOnPool &) = delete;
    ReleaseOnPool &operator=(const ReleaseOnPool &) = delete;
    ~ReleaseOnPool() {
        m_indexes.layerObjects.clear();
        try {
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
    std::vector<char> passed(stages.size(), 0);
    std::vector<QString> problems(stages.size());
    SideBySide::forEach(qsizetype(stages.size()),
                        [&](qsizetype i) { passed[size_t(i)] = stages[size_t(i)](&problems[size_t(i)]); });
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
    if (object.contains(key) && !object.value(key).isArray())
        return fail(error, QStringLiteral("Project field '%1' must be an array.").arg(key));
    return true;
}

bool validateImageRecordArray(const QJsonArray &records, const QString &arrayKey, QSet<QString> *recordIds,
                              QList<ProjectRecordReference> *references, QString *error) {
    if (error)
        error->clear();
    // The elements of each record's lists are looked at side by side; a record's problem there counts where the
    // record's own checks end.
    const bool layers = arrayKey == QLatin1String("layers");
    std::vector<char> elementsFine(static_cast<size_t>(records.size()), 1);
    std::vector<QString> elementProblems(static_cast<size_t>(records.size()));
    SideBySide::forEach(records.size(), [&](qsizetype i) {
        const QJsonValue entry = records.at(i);
        if (entry.isObject())
            elementsFine[size_t(i)] = validateRecordElements(
                entry.toObject(), QStringLiteral("%1[%2]").arg(arrayKey).arg(i), layers, &elementProblems[size_t(i)]);
    });
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString label = QStringLiteral("%1[%2]").arg(arrayKey).arg(i);
        const QJsonValue entry = records.at(i);
        if (!entry.isObject())
            return fail(error, QStringLiteral("Project record '%1' must be an object.").arg(label));
        const QJsonObject record = entry.toObject();

        if (record.contains(QLatin1String("directional_calibration"))) {
            const QJsonValue calibration = record.value(QLatin1String("directional_calibration"));
            ProjectImage scratch;
            if (!calibration.isObject() || !readDirectionalCalibration(&scratch, calibration.toObject()))
                return fail(error, QStringLiteral("Invalid directional calibration in ") + label);
        }

        const QJsonValue idValue = record.value(QLatin1String("id"));
        if (!idValue.isString() || idValue.toString().trimmed().isEmpty())
            return fail(error, QStringLiteral("Project record '%1' has no valid ID.").arg(label));
        const QString id = idValue.toString();
        if (recordIds->contains(id))
            return fail(error, QStringLiteral("Project contains duplicate ID '%1'.").arg(id));
        recordIds->insert(id);

        if (record.contains(QLatin1String("data")) && !record.value(QLatin1String("data")).isString())
            return fail(error, QStringLiteral("Project field '%1.data' must be a string.").arg(label));
        for (const QString &key : recordArrayKeys()) {
            if (record.contains(key) && !record.value(key).isArray())
                return fail(error, QStringLiteral("Project field '%1.%2' must be an array.").arg(label, key));
        }
        for (const QString &key : recordReferenceKeys()) {
            if (!record.contains(key))
                continue;
            const QJsonValue value = record.value(key);
            if (!value.isString())
                return fail(error, QStringLiteral("Project field '%1.%2' must be a string.").arg(label, key));
            if (!value.toString().isEmpty())
                references->append(ProjectRecordReference{label + QLatin1Char('.') + key, value.toString()});
        }
        if (!elementsFine[size_t(i)])
            return fail(error, elementProblems[size_t(i)]);
    }
    return true;
}

bool validateProjectDocument(const QJsonObject &root, QString *error) {
    if (error)
        error->clear();
    Indexes indexes;
    const ReleaseOnPool release(indexes);

    if (!validateFormatVersion(root, &indexes, error))
        return false;

    std::optional<ManufacturerRules> rules;
    if (!readManufacturerRules(root, &rules, error))
        return false;

    if (!validateSolderMask(root, indexes, error))
        return false;

    if (!root.value(QLatin1String("passport")).isObject())
        return fail(error, QStringLiteral("Project passport is missing or invalid."));
    if (root.contains(QLatin1String("workspace")) && !root.value(QLatin1String("workspace")).isObject())
        return fail(error, QStringLiteral("Project workspace state must be an object."));

    if (!requireArrayField(root, QStringLiteral("images"), error))
        return false;
    if (!requireOptionalArray(root, indexes, QStringLiteral("layers"), error))
        return false;
    if (!validateImageRecordArray(arrayOf(root, QStringLiteral("images")), QStringLiteral("images"), &indexes.recordIds,
                                  &indexes.references, error) ||
        !validateImageRecordArray(arrayOf(root, QStringLiteral("layers")), QStringLiteral("layers"), &indexes.recordIds,
                                  &indexes.references, error))
        return false;

    for (const ProjectRecordReference &reference : std::as_const(indexes.references)) {
        if (!indexes.recordIds.contains(reference.targetId))
            return fail(error, QStringLiteral("Project reference '%1' points to missing ID '%2'.")
                                   .arg(reference.name, reference.targetId));
    }

    for (const char *key : {"component_instances", "via_links", "patterns", "measurements"}) {
        if (!requireOptionalArray(root, indexes, QLatin1String(key), error))
            return false;
    }

    if (!validateLayerKindsAndUnderlays(root, &indexes, error))
        return false;

    // The placed components and the layer contents write different indexes and read none of each other's, and
    // so do the patterns with the measurements, the VIA links and the connections after them.
    const bool first = runStagesSideBySide(
        {
            [&](QString *problem) { return validateComponentInstances(root, &indexes, problem); },
            [&](QString *problem) {
                if (root.contains(QLatin1String("electrical_connections")) &&
                    !root.value(QLatin1String("electrical_connections")).isArray())
                    return fail(problem, QStringLiteral("Project field 'electrical_connections' must be an array."));
                return true;
            },
            [&](QString *problem) { return validateLayerContents(root, &indexes, problem); },
        },
        error);
    if (!first)
        return false;
    const bool second = runStagesSideBySide(
        {
            [&](QString *problem) {
                return validatePatterns(root, &indexes, problem) && validateMeasurements(root, &indexes, problem);
            },
            [&](QString *problem) { return validateViaLinks(root, &indexes, problem); },
            [&](QString *problem) { return validateElectricalConnections(root, &indexes, problem); },
        },
        error);
    if (!second)
        return false;

    return validateWorkspace(root, indexes, error);
}
