#pragma once

#include "componentrecords.h"
#include "electricalconnection.h"
#include "manufacturerrules.h"
#include "measurement.h"
#include "pattern.h"
#include "projectimage.h"
#include "soldermasksettings.h"
#include "vialink.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// The document of one board: everything the project file holds, in memory. A plain value class: copies are
// cheap (implicitly shared containers) and background work always runs on a copy.
class CADProject {
public:
    // Passport: stored unchanged.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString manufacturer() const { return m_manufacturer; }
    void setManufacturer(const QString &manufacturer) { m_manufacturer = manufacturer; }
    QString category() const { return m_category; }
    void setCategory(const QString &category) { m_category = category; }
    QString model() const { return m_model; }
    void setModel(const QString &model) { m_model = model; }
    QString partNumber() const { return m_partNumber; }
    void setPartNumber(const QString &partNumber) { m_partNumber = partNumber; }
    QString hardwareVersion() const { return m_hardwareVersion; }
    void setHardwareVersion(const QString &version) { m_hardwareVersion = version; }
    QString softwareVersion() const { return m_softwareVersion; }
    void setSoftwareVersion(const QString &version) { m_softwareVersion = version; }

    // Original photos and derived layers, edited in place.
    QList<ProjectImage> &images() { return m_images; }
    const QList<ProjectImage> &images() const { return m_images; }
    QList<ProjectImage> &layers() { return m_layers; }
    const QList<ProjectImage> &layers() const { return m_layers; }

    const QList<ElectricalConnection> &electricalConnections() const { return m_electricalConnections; }
    void setElectricalConnections(const QList<ElectricalConnection> &c) { m_electricalConnections = c; }
    // The writable lists are the ones the layer editor holds for the whole run: opening or closing a project
    // assigns new contents into them, so they stay at the same address.
    QList<ComponentLibrary::ComponentInstance> &componentInstances() { return m_componentInstances; }
    const QList<ComponentLibrary::ComponentInstance> &componentInstances() const { return m_componentInstances; }
    void setComponentInstances(const QList<ComponentLibrary::ComponentInstance> &c) { m_componentInstances = c; }
    QList<ViaLinking::Link> &viaLinks() { return m_viaLinks; }
    const QList<ViaLinking::Link> &viaLinks() const { return m_viaLinks; }
    void setViaLinks(const QList<ViaLinking::Link> &links) { m_viaLinks = links; }
    QList<PatternTools::Pattern> &patterns() { return m_patterns; }
    const QList<PatternTools::Pattern> &patterns() const { return m_patterns; }
    void setPatterns(const QList<PatternTools::Pattern> &patterns) { m_patterns = patterns; }
    QList<Measurement> &measurements() { return m_measurements; }
    const QList<Measurement> &measurements() const { return m_measurements; }
    void setMeasurements(const QList<Measurement> &measurements) { m_measurements = measurements; }

    // An engaged argument stores the profile; an empty one removes a present profile.
    const std::optional<ManufacturerRules> &manufacturerRules() const { return m_manufacturerRules; }
    void setManufacturerRules(const std::optional<ManufacturerRules> &rules) { m_manufacturerRules = rules; }
    const SolderMaskSettings &solderMaskSettings() const { return m_solderMaskSettings; }
    void setSolderMaskSettings(const SolderMaskSettings &settings) { m_solderMaskSettings = settings; }

    // Workspace.
    QString activeImageId() const { return m_activeImageId; }
    void setActiveImageId(const QString &id) { m_activeImageId = id; }
    bool activeImageIsLayer() const { return m_activeImageIsLayer; }
    void setActiveImageIsLayer(bool isLayer) { m_activeImageIsLayer = isLayer; }
    QString cadDisplayMode() const { return m_cadDisplayMode; }
    // "IMAGE_ONLY" or "CAD_ONLY" (trimmed, upper-cased); anything else stores "IMAGE_AND_CAD".
    void setCadDisplayMode(const QString &mode);
    bool hasSavedView() const { return m_hasSavedView; }
    double viewScale() const { return m_viewScale; }
    QPointF viewCenter() const { return m_viewCenter; }
    void setSavedView(double scale, const QPointF &center);
    void clearSavedView();

    // Look-ups by id; null when absent. The pointer is valid only until the list changes.
    ProjectImage *findImage(const QString &id);
    const ProjectImage *findImage(const QString &id) const;
    ProjectImage *findLayer(const QString &id);
    const ProjectImage *findLayer(const QString &id) const;

private:
    QString m_name;
    QString m_manufacturer;
    QString m_category;
    QString m_model;
    QString m_partNumber;
    QString m_hardwareVersion;
    QString m_softwareVersion;
    QList<ProjectImage> m_images;
    QList<ProjectImage> m_layers;
    QList<ElectricalConnection> m_electricalConnections;
    QList<ComponentLibrary::ComponentInstance> m_componentInstances;
    QList<ViaLinking::Link> m_viaLinks;
    QList<PatternTools::Pattern> m_patterns;
    QList<Measurement> m_measurements;
    std::optional<ManufacturerRules> m_manufacturerRules;
    SolderMaskSettings m_solderMaskSettings;
    QString m_activeImageId;
    bool m_activeImageIsLayer = false;
    QString m_cadDisplayMode = QStringLiteral("IMAGE_AND_CAD");
    bool m_hasSavedView = false;
    double m_viewScale = 0.0;
    QPointF m_viewCenter;
};
