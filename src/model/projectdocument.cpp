/*
 * Converts a CADProject to a JSON tree and back, keeping non-empty image bytes out of the tree on
 * writing. Writing checks the rules and mask settings, lists image bytes against placeholders,
 * builds the records while the VIA links are re-indexed, and sets the format version last because
 * it depends on those links. Reading fills a local project in an order that matters: layers come
 * before the VIA links, which are indexed against them, and both come before the connections,
 * which share their texts. Either way the result is handed over only at the end, so a failure
 * leaves the caller's document or project as it was.
 */
#include "projectdocument.h"

#include "componentjson.h"
#include "layerjson.h"
#include "manufacturerrulesjson.h"
#include "measurementjson.h"
#include "objectkindtext.h"
#include "patternjson.h"
#include "projectjsonfields.h"
#include "projectvalidation.h"
#include "sidebyside.h"
#include "vialinks.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

// Placed components, each with its footprint and definition, written by one task at a time.
constexpr qsizetype kLargeRecordsPerRun = 8;

// Tied by position to passportValues and setPassport: index 4 is the part number in all three. A
// new key needs an entry at the same place in both, and the loop bound of 7 in
// buildProjectDocument raised.
const char *const kPassportKeys[7] = {"name",       "category",        "manufacturer",   "model",
                                      "partNumber", "hardwareVersion", "softwareVersion"};

// The same order is used by connectionValues when writing and by the array that readConnection
// passes to connectionFromTexts. The id has to stay at index 0, since readConnection singles it
// out by that index.
const char *const kConnectionKeys[11] = {
    "id",
    "network_id",
    "kind",
    "first_object_type",
    "first_layer_id",
    "first_object_id",
    "first_terminal",
    "second_object_type",
    "second_layer_id",
    "second_object_id",
    "second_terminal",
};

// The constant false lets a caller set the message and leave in one return statement; a null error
// just drops the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QStringList passportValues(const CADProject &project) {
    return {project.name(),       project.category(),        project.manufacturer(),   project.model(),
            project.partNumber(), project.hardwareVersion(), project.softwareVersion()};
}

void setPassport(CADProject *project, const QJsonObject &passport) {
    const auto field = [&passport](int i) { return ProjectJson::text(passport, kPassportKeys[i]); };
    project->setName(field(0));
    project->setCategory(field(1));
    project->setManufacturer(field(2));
    project->setModel(field(3));
    project->setPartNumber(field(4));
    project->setHardwareVersion(field(5));
    project->setSoftwareVersion(field(6));
}

// The caller provides room for 11 strings, which are filled in the order of kConnectionKeys.
void connectionValues(const ElectricalConnection &c, QString *values) {
    values[0] = c.id;
    values[1] = c.network_id;
    values[2] = connectionKindTextOf(c);
    values[3] = firstObjectTypeText(c);
    values[4] = c.first.layerId;
    values[5] = c.first.objectId;
    values[6] = c.first_terminal;
    values[7] = secondObjectTypeText(c);
    values[8] = c.second.layerId;
    values[9] = c.second.objectId;
    values[10] = c.second_terminal;
}

// One copy of each text of the connection records as they are read: a layer id, an object id, a network id or a
// terminal that many records repeat, and the ids the layers' own objects carry, are held once and shared by every
// record that names them.
class SharedTexts {
public:
    // Starting from the ids that the layers already hold makes later records take over those
    // copies instead of keeping their own. Equal ids collapse into one entry.
    explicit SharedTexts(const QList<ProjectImage> &layers) {
        for (const ProjectImage &layer : layers) {
            m_texts.insert(layer.id());
            for (const CADTrace &trace : layer.traces())
                m_texts.insert(trace.id);
            for (const CADPad &pad : layer.pads())
                m_texts.insert(pad.id);
            for (const CADVia &via : layer.vias()) {
                m_texts.insert(via.id);
                m_texts.insert(via.inter_layer_link_id);
            }
            for (const CopperArea &area : layer.copperAreas())
                m_texts.insert(area.id);
        }
    }
    // Looks the text up by value and returns the stored QString, whose buffer is reference
    // counted. The first caller with a new text supplies the copy for the rest: if 500 connections
    // name the same layer id, all 500 end up on one buffer and their own parsed copies are freed.
    QString shared(const QString &text) {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.cend())
            return *it;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

// The VIA link ids of the layers' VIAs, and every id of the VIA links, share the text of the first that names them: a
// through VIA's link id is repeated on every layer it passes and in its link, whose members name the layers' VIAs.
void shareViaTexts(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, SharedTexts &texts) {
    for (ProjectImage &layer : layers) {
        if (layer.vias().isEmpty())
            continue;
        // Held by this list alone while it changes, so that nothing is copied.
        QList<CADVia> vias = layer.vias();
        layer.setVias({});
        for (CADVia &via : vias)
            via.inter_layer_link_id = texts.shared(via.inter_layer_link_id);
        layer.setVias(vias);
    }
    for (ViaLinking::Link &link : links) {
        // The loop runs over addresses, so the assignment replaces the link's own fields and not
        // copies of them.
        for (QString *text : {&link.id, &link.synchronization_group_id, &link.master_layer_id, &link.master_via_id})
            *text = texts.shared(*text);
        for (ViaLinking::Member &member : link.members) {
            member.layer_id = texts.shared(member.layer_id);
            member.via_id = texts.shared(member.via_id);
        }
        if (link.through_stack) {
            for (ThroughViaStackLayer &stackLayer : link.through_stack->layers)
                stackLayer.layer_id = texts.shared(stackLayer.layer_id);
        }
    }
}

// The record's id is its own; every other text is shared.
ElectricalConnection readConnection(const QJsonObject &object, SharedTexts &texts) {
    QString fields[11];
    for (int i = 0; i < 11; ++i) {
        const QString text = ProjectJson::text(object, kConnectionKeys[i]);
        // Leaving the record's own id out also keeps the set from growing by an entry for every
        // connection.
        fields[i] = i == 0 ? text : texts.shared(text);
    }
    return connectionFromTexts(fields);
}

// All 11 keys are written, even those whose text is empty, so each connection record has the same
// shape.
QJsonObject writeConnection(const ElectricalConnection &connection) {
    QString values[11];
    connectionValues(connection, values);
    QJsonObject object;
    for (int i = 0; i < 11; ++i)
        object.insert(QLatin1String(kConnectionKeys[i]), values[i]);
    return object;
}

QJsonObject writeWorkspace(const CADProject &project) {
    QJsonObject workspace;
    workspace.insert(QStringLiteral("active_image_id"), project.activeImageId());
    workspace.insert(QStringLiteral("active_image_is_layer"), project.activeImageIsLayer());
    workspace.insert(QStringLiteral("cad_display_mode"), project.cadDisplayMode());
    // The scale and centre below are written whether or not this flag is true; readWorkspace looks
    // at them only when it is.
    workspace.insert(QStringLiteral("has_saved_view"), project.hasSavedView());
    workspace.insert(QStringLiteral("view_scale"), project.viewScale());
    workspace.insert(QStringLiteral("view_center_x"), project.viewCenter().x());
    workspace.insert(QStringLiteral("view_center_y"), project.viewCenter().y());
    return workspace;
}

void readWorkspace(const QJsonObject &workspace, CADProject *project) {
    project->setActiveImageId(ProjectJson::text(workspace, "active_image_id"));
    project->setActiveImageIsLayer(ProjectJson::flag(workspace, "active_image_is_layer", false));
    project->setCadDisplayMode(ProjectJson::text(workspace, "cad_display_mode", QStringLiteral("IMAGE_AND_CAD")));
    if (ProjectJson::flag(workspace, "has_saved_view", false)) {
        // A missing scale is passed on as 0.0. Whether the scale is usable is the project's
        // decision, which the hasSavedView test below asks for.
        project->setSavedView(ProjectJson::number(workspace, "view_scale", 0.0),
                              QPointF(ProjectJson::number(workspace, "view_center_x", 0.0),
                                      ProjectJson::number(workspace, "view_center_y", 0.0)));
        // A view without a usable scale is not kept, nor are its values: written back, they would be read as
        // nothing the next time, and the second save would differ from the first.
        if (!project->hasSavedView())
            project->clearSavedView();
    }
}

// The record without its image bytes, which go to the output separately: a record with bytes carries the
// placeholder that stands for them.
template <typename Writer>
QJsonObject writeImageRecord(const ProjectImage &image, Writer write, const QString &placeholder) {
    // An empty placeholder means that the image has no bytes to keep apart, so the record is
    // written as it stands. An image that does have bytes must come with its placeholder, or they
    // are handed to the writer with the rest.
    if (placeholder.isEmpty())
        return write(image);
    ProjectImage withoutData = image;
    // Cleared on a copy and before the writer runs, so the bytes are never turned into JSON and
    // the caller's image keeps them. The placeholder then takes the "data" key.
    withoutData.setImageData(QByteArray());
    QJsonObject object = write(withoutData);
    object.insert(QStringLiteral("data"), placeholder);
    return object;
}

// The placeholder of each image with bytes, numbered in the order the bytes are listed, and the bytes listed.
QStringList listEmbeddedData(const QList<ProjectImage> &images, const QString &recordList, const QString &salt,
                             ProjectDocument *document) {
    QStringList placeholders;
    placeholders.reserve(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const ProjectImage &image = images.at(i);
        if (image.imageData().isEmpty()) {
            // The empty entry keeps the returned list in step with images, so callers can use the
            // record's index for both.
            placeholders.append(QString());
            continue;
        }
        // Control characters are escaped in the output, which keeps the placeholder apart from ordinary text.
        const QString placeholder = embeddedDataPlaceholderPrefix() + salt + QLatin1Char('-') +
                                    QString::number(document->embeddedData.size()) + QChar(0x0001);
        // The list's size before this append is the number used in the placeholder, and it runs on
        // from one call to the next. With photo A (bytes), photo B (none), photo C (bytes) and
        // then layer D (bytes), the numbers are 0, 1 and 2. The record index is separate: C has
        // number 1 but index 2, and D has number 2 but index 0 in "layers".
        document->embeddedData.append(ProjectDocument::EmbeddedData{placeholder, image.imageData(), recordList, i});
        placeholders.append(placeholder);
    }
    return placeholders;
}

// The record without its object lists, which are then left out of it.
template <typename Writer> QJsonObject writeHead(const ProjectImage &image, Writer write, const QString &placeholder) {
    // The lists are emptied on a copy before the writer runs, which spares converting objects that
    // would be thrown away.
    ProjectImage head = image;
    head.setDetectedComponents({});
    head.setTraces({});
    head.setPads({});
    head.setVias({});
    head.setMechanicalHoles({});
    head.setCopperAreas({});
    QJsonObject object = writeImageRecord(head, write, placeholder);
    // The writer may still put an empty list under these keys. Removing them makes the lists
    // absent from the head, not merely empty.
    for (const QString &key : recordObjectListKeys())
        object.remove(key);
    return object;
}

bool hasAreaContact(const CopperArea &area) {
    // Kept in a local because keys() builds a new list on each call, and both iterators must come
    // from the same one. Only the keys are examined, not the override values.
    const auto keys = area.overrides.keys();
    return std::any_of(keys.cbegin(), keys.cend(),
                       [](const QString &key) { return key.startsWith(QLatin1String("area:")); });
}

} // namespace

QString projectFormatVersion(const CADProject &project, const QList<ViaLinking::Link> &viaLinks) {
    // Holds the part after "0." as a number. Since raise only ever moves it up, the order of the
    // tests below does not matter: manufacturer rules (17) together with a ground plane (18) give
    // "0.18", whichever is found first.
    int minor = 14;
    const auto raise = [&minor](int version) { minor = std::max(minor, version); };
    for (const ViaLinking::Link &link : viaLinks) {
        if (!link.through_stack.has_value())
            continue;
        raise(16);
        const ThroughViaStack &stack = *link.through_stack;
        const bool isolated = std::any_of(stack.layers.cbegin(), stack.layers.cend(),
                                          [](const ThroughViaStackLayer &l) { return l.isolate_from_planes; });
        // A through stack alone needs 16. A confirmed net, or a single layer isolated from planes,
        // lifts the same link to 20.
        if (!stack.confirmed_net.isEmpty() || isolated)
            raise(20);
    }
    if (project.manufacturerRules().has_value())
        raise(17);
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.ground_plane)
                raise(18);
            if (area.copper_void)
                raise(19);
            if (area.explicit_copper_rules)
                raise(20);
            if (area.has_copper_contact_rules) {
                raise(22);
                // Asked only of areas with contact rules, so "area:" overrides on an area without
                // them do not raise the version.
                if (hasAreaContact(area))
                    raise(23);
            }
        }
    }
    if (!project.solderMaskSettings().isDefault())
        raise(21);
    for (const ElectricalConnection &connection : project.electricalConnections()) {
        // By its text: a Foreign record that reads as this kind needs the format as much as a typed one.
        if (connectionKindTextOf(connection) == connectionKindText(ConnectionKind::CopperAreaArea))
            raise(23);
    }
    return QStringLiteral("0.%1").arg(minor);
}

// Each placeholder also ends in this control character, so the one numbered 1 is not the beginning
// of the one numbered 12.
QString embeddedDataPlaceholderPrefix() {
    return QChar(0x0001) + QStringLiteral("velmora-embedded-data-");
}

QJsonObject writeProjectConnection(const ElectricalConnection &connection) {
    return writeConnection(connection);
}

// The array must hold at least 11 strings; every one of them is overwritten.
void projectConnectionTexts(const ElectricalConnection &connection, QString *values) {
    connectionValues(connection, values);
}

QJsonObject projectRecord(const CADProject &project, bool layer, qsizetype index, const QString &placeholder,
                          bool runListsEmpty) {
    // A copy, so that emptying lists below leaves the project alone. The index must be valid for
    // the chosen list, as at() does not accept one out of range.
    ProjectImage image = layer ? project.layers().at(index) : project.images().at(index);
    // Only traces, pads and VIAs are emptied. Detected components, mechanical holes and copper
    // areas stay in the record, unlike in writeHead, which drops those lists as well.
    if (runListsEmpty) {
        image.setTraces({});
        image.setPads({});
        image.setVias({});
    }
    return writeImageRecord(image, layer ? writeProjectLayer : writeProjectPhoto, placeholder);
}

bool buildProjectDocument(const CADProject &project, const QString &placeholderSalt, ProjectDocument *document,
                          QString *error, bool headsOnly) {
    if (error)
        error->clear();
    ProjectDocument result;
    QJsonObject &root = result.root;

    QJsonObject passport;
    const QStringList passportTexts = passportValues(project);
    for (int i = 0; i < 7; ++i)
        passport.insert(QLatin1String(kPassportKeys[i]), passportTexts.at(i));
    // Provisional: the insert near the end replaces it once the re-indexed VIA links, which can
    // raise the version, are known.
    root.insert(QStringLiteral("format_version"), QStringLiteral("0.14"));
    root.insert(QStringLiteral("passport"), passport);

    if (project.manufacturerRules().has_value()) {
        // Checked before it is written. On failure the validator has filled in error and the
        // caller's document has not been touched.
        if (!ManufacturingRules::validateProfile(*project.manufacturerRules(), error))
            return false;
        root.insert(QStringLiteral("manufacturer_rules"), writeManufacturerRules(*project.manufacturerRules()));
    }

    const SolderMaskSettings &mask = project.solderMaskSettings();
    // Default settings are left out of the document. The reader takes a missing key to mean that
    // the new project keeps its defaults, so nothing is lost.
    if (!mask.isDefault()) {
        if (!mask.validate(error))
            return false;
        root.insert(QStringLiteral("solder_mask_settings"), mask.toJson());
    }

    root.insert(QStringLiteral("workspace"), writeWorkspace(project));

    const QList<ProjectImage> &photos = project.images();
    // Both calls append to the same list, so they run one after the other, photos first. The
    // parallel part below then only reads the placeholders.
    const QStringList photoData = listEmbeddedData(photos, QStringLiteral("images"), placeholderSalt, &result);
    const QList<ProjectImage> &layers = project.layers();
    const QStringList layerData = listEmbeddedData(layers, QStringLiteral("layers"), placeholderSalt, &result);

    // The VIA links are re-indexed against the layers while the records are written.
    QList<ViaLinking::Link> links;
    QJsonArray connections, instances, patterns, measurements, photoRecords, layerRecords;
    // Part 1 writes only links and part 0 only the arrays, so the two need no lock between them. A
    // new output has to belong to exactly one part, and part 0 must not read links, which may
    // still be changing.
    SideBySide::forEach(2, [&](qsizetype part) {
        if (part == 1) {
            links = rebuildViaLinkIndex(project.layers(), project.viaLinks());
            // Links that are indexed already (those of a project as read) are the project's own: the copy goes.
            if (links == project.viaLinks())
                links = project.viaLinks();
            return;
        }
        const QList<ElectricalConnection> &connectionList = project.electricalConnections();
        // With heads only the array stays empty, but its key is still put in the root further
        // down, so the document keeps the same top-level keys in both modes.
        if (!headsOnly)
            connections = ProjectJson::objectArray(connectionList.size(),
                                                   [&](qsizetype i) { return writeConnection(connectionList.at(i)); });
        const QList<ComponentLibrary::ComponentInstance> &instanceList = project.componentInstances();
        if (!headsOnly)
            instances = ProjectJson::objectArray(
                instanceList.size(),
                [&](qsizetype i) { return ComponentLibrary::writeComponentInstance(instanceList.at(i)); },
                kLargeRecordsPerRun);
        // Patterns and measurements are written in full in both modes; no one makes them apart
        // later.
        for (const PatternTools::Pattern &pattern : project.patterns())
            patterns.append(writePattern(pattern));
        for (const Measurement &measurement : project.measurements())
            measurements.append(writeMeasurement(measurement));
        // Each photo and layer on its own: a layer writes its long lists side by side as well.
        photoRecords = ProjectJson::objectArray(
            photos.size(),
            [&](qsizetype i) {
                return headsOnly ? writeHead(photos.at(i), writeProjectPhoto, photoData.at(i))
                                 : writeImageRecord(photos.at(i), writeProjectPhoto, photoData.at(i));
            },
            1);
        layerRecords = ProjectJson::objectArray(
            layers.size(),
            [&](qsizetype i) {
                return headsOnly ? writeHead(layers.at(i), writeProjectLayer, layerData.at(i))
                                 : writeImageRecord(layers.at(i), writeProjectLayer, layerData.at(i));
            },
            1);
    });
    // The root is filled after both parts have finished, by this thread alone, because a
    // QJsonObject cannot take inserts from two threads at once.
    root.insert(QStringLiteral("electrical_connections"), connections);
    root.insert(QStringLiteral("component_instances"), instances);
    root.insert(QStringLiteral("patterns"), patterns);
    root.insert(QStringLiteral("measurements"), measurements);
    root.insert(QStringLiteral("images"), photoRecords);
    root.insert(QStringLiteral("layers"), layerRecords);
    if (headsOnly)
        root.insert(QStringLiteral("via_links"), QJsonArray());
    else
        root.insert(QStringLiteral("via_links"),
                    ProjectJson::objectArray(links.size(), [&](qsizetype i) { return writeViaLink(links.at(i)); }));
    // Kept with heads only as well: "via_links" is empty in the root then, and its elements are
    // made from this list.
    result.viaLinks = links;

    root.insert(QStringLiteral("format_version"), projectFormatVersion(project, links));
    // With a null document the call still builds everything and reports whether the checks passed.
    if (document)
        *document = result;
    return true;
}

bool readProjectDocument(QJsonObject root, CADProject *project, QString *error, ProjectDocumentApart *apart) {
    if (error)
        error->clear();
    CADProject result;

    std::optional<ManufacturerRules> rules;
    if (!readManufacturerRules(root, &rules, error))
        return false;
    result.setManufacturerRules(rules);

    if (root.contains(QLatin1String("solder_mask_settings"))) {
        SolderMaskSettings mask;
        if (!SolderMaskSettings::fromJson(root.value(QLatin1String("solder_mask_settings")).toObject(), &mask, error))
            return false;
        result.setSolderMaskSettings(mask);
    }

    // A missing or non-object value turns into an empty object here, so the read goes on without
    // the passport texts and does not fail.
    setPassport(&result, root.value(QLatin1String("passport")).toObject());
    readWorkspace(root.value(QLatin1String("workspace")).toObject(), &result);

    // Taken out of the root, each element is the array's alone and is freed once read; false from read stops.
    const auto readEach = [&root](const char *key, auto read) {
        QJsonArray elements = root.take(QLatin1String(key)).toArray();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QJsonValue element = elements.at(i);
            // The slot is overwritten while element still holds the value. From then on the array
            // no longer keeps the record alive, and its memory can go at the end of this pass
            // rather than with the whole list.
            elements.replace(i, QJsonValue());
            if (!read(element))
                return false;
        }
        return true;
    };
    // The elements of a list that the root holds, or that are made apart, one at a time.
    const auto forEachOf = [&root](const char *key, const std::optional<ProjectValidation::ElementSource> &source,
                                   auto read) {
        // Without a source the root's list is walked in place and stays in the root. With one,
        // each element is made by at(i) just before it is read, so the full list never has to
        // exist as JSON.
        if (!source) {
            for (const QJsonValue &element : root.value(QLatin1String(key)).toArray()) {
                if (!read(element))
                    return false;
            }
            return true;
        }
        for (qsizetype i = 0; i < source->count; ++i) {
            if (!read(source->at(i)))
                return false;
        }
        return true;
    };
    // The lists are moved out, so the caller must not count on apart's photos and layers
    // afterwards, even when a later step makes this function return false.
    if (apart && apart->recordsRead) {
        result.images() = std::move(apart->photos);
        result.layers() = std::move(apart->layers);
    } else {
        // Elements that are not objects are skipped rather than refused. The callback never
        // returns false, so the result of readEach can be ignored here and for the layers.
        readEach("images", [&result](const QJsonValue &element) {
            if (element.isObject())
                result.images().append(readProjectPhoto(element.toObject()));
            return true;
        });
        readEach("layers", [&result](const QJsonValue &element) {
            if (element.isObject())
                result.layers().append(readProjectLayer(element.toObject()));
            return true;
        });
    }
    // Stands in for apart->viaLinks when there is no apart, which sends forEachOf to the root's
    // own list.
    const std::optional<ProjectValidation::ElementSource> noSource;

    // The record readers report into this string and not into error, so that fail can put the kind
    // of record in front of their message.
    QString recordError;
    QList<PatternTools::Pattern> patterns;
    for (const QJsonValue &element : root.value(QLatin1String("patterns")).toArray()) {
        PatternTools::Pattern pattern;
        if (!readPattern(element.toObject(), &pattern, &recordError))
            return fail(error, QStringLiteral("Pattern failed after project validation: ") + recordError);
        patterns.append(pattern);
    }
    result.setPatterns(patterns);

    QList<Measurement> measurements;
    for (const QJsonValue &element : root.value(QLatin1String("measurements")).toArray()) {
        Measurement measurement;
        if (!readMeasurement(element.toObject(), &measurement, &recordError))
            return fail(error, QStringLiteral("Measurement failed after project validation: ") + recordError);
        measurements.append(measurement);
    }
    result.setMeasurements(measurements);

    QList<ViaLinking::Link> links;
    const bool linksRead = forEachOf("via_links", apart ? apart->viaLinks : noSource, [&](const QJsonValue &element) {
        ViaLinking::Link link;
        if (!readViaLink(element.toObject(), &link, &recordError))
            return false;
        links.append(link);
        return true;
    });
    if (!linksRead)
        return fail(error, QStringLiteral("VIA link failed after project validation: ") + recordError);
    // The layers must be complete by now, as their ids are the first texts in the set. The same
    // set is used for the connections below, so a connection that names a pad shares the id held
    // by that pad.
    SharedTexts texts(result.layers());
    shareViaTexts(result.layers(), links, texts);
    // The index is built last, from layers and links that already carry the shared texts.
    result.setViaLinks(rebuildViaLinkIndex(result.layers(), links));

    QList<ComponentLibrary::ComponentInstance> instances;
    // Uses readEach, not forEachOf: instances come from the root alone, and each one is released
    // as soon as it has been read.
    const bool instancesRead = readEach("component_instances", [&](const QJsonValue &element) {
        ComponentLibrary::ComponentInstance instance;
        if (!ComponentLibrary::readComponentInstance(element.toObject(), instance, &recordError))
            return false;
        instances.append(instance);
        return true;
    });
    if (!instancesRead)
        return fail(error, QStringLiteral("Component instance failed after project validation: ") + recordError);
    result.setComponentInstances(instances);

    QList<ElectricalConnection> connections;
    // Returns true for every element, so neither branch below has a failure to pass on.
    const auto readOne = [&connections, &texts](const QJsonValue &element) {
        connections.append(readConnection(element.toObject(), texts));
        return true;
    };
    // A source takes precedence over the root, whose list is empty in that case. Otherwise the
    // list is taken out of the root and freed record by record.
    if (apart && apart->connections)
        forEachOf("electrical_connections", apart->connections, readOne);
    else
        readEach("electrical_connections", readOne);
    result.setElectricalConnections(connections);

    // A null project turns the call into a trial read that reports only success or failure.
    if (project)
        *project = result;
    return true;
}
