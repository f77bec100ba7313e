#pragma once

#include "cadproject.h"
#include "projectvalidationstages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The whole project as one JSON document, without the file around it. The project file reads and writes
// through these; nothing else should need them.

// The format version a project needs: the lowest one, from "0.14" up, that can hold its features. The VIA
// links are those that will be written (re-indexed against the layers).
QString projectFormatVersion(const CADProject &project, const QList<ViaLinking::Link> &viaLinks);

// The document of a project, with every image's "data" left out of the tree: each non-empty "data" holds a
// placeholder string instead, and embeddedData lists the placeholder, the bytes and the record ("images" or
// "layers" and the index there) in the order of the records, so that the bytes can be encoded straight into
// the output.
struct ProjectDocument {
    struct EmbeddedData {
        QString placeholder;
        QByteArray bytes;
        QString recordList;
        qsizetype recordIndex = 0;
    };
    QJsonObject root;
    QList<EmbeddedData> embeddedData;
    // The VIA links as written (re-indexed against the layers).
    QList<ViaLinking::Link> viaLinks;
};

// Every placeholder is this text, the salt, "-", the record's number among the placeholders, and U+0001.
QString embeddedDataPlaceholderPrefix();

// Builds the document, checking the manufacturer profile and the solder-mask settings on the way; false with
// the first problem. The caller validates what it finally writes.
// The salt (decimal digits) is part of every placeholder. The writer puts the bytes in by the place of their
// record, so a text of the project that happens to equal a placeholder is written as it is.
// With heads only, every photo and layer record lacks its object lists (recordObjectListKeys), and
// "component_instances", "electrical_connections" and "via_links" are empty: projectRecord,
// ComponentLibrary::writeComponentInstance, writeProjectConnection and writeViaLink (of the document's viaLinks) make
// their elements, one at a time.
bool buildProjectDocument(const CADProject &project, const QString &placeholderSalt, ProjectDocument *document,
                          QString *error = nullptr, bool headsOnly = false);

// Record `index` of "images" (layer false) or "layers" of the project, whole, as buildProjectDocument put it in the
// document with that placeholder for its image bytes ("" for none). With runListsEmpty, its lists that may be written
// apart (ProjectDocumentCheck::runListKeys, RecordListWriter) are empty.
QJsonObject projectRecord(const CADProject &project, bool layer, qsizetype index, const QString &placeholder,
                          bool runListsEmpty = false);

// One element of "electrical_connections".
QJsonObject writeProjectConnection(const ElectricalConnection &connection);
// Its texts, without the object: the values of its members in the order of projectConnectionKeys().
void projectConnectionTexts(const ElectricalConnection &connection, QString *values);

// What a reader that parses a document a piece at a time has read, or will make, apart from the document's tree.
struct ProjectDocumentApart {
    // The photos and layers, read already: the root's "images" and "layers" are not read again.
    bool recordsRead = false;
    QList<ProjectImage> photos;
    QList<ProjectImage> layers;
    // The elements of "via_links" and "electrical_connections" where the root holds them empty.
    std::optional<ProjectValidation::ElementSource> viaLinks;
    std::optional<ProjectValidation::ElementSource> connections;
};

// Builds a project from a document that passed validateProjectDocument. *project changes only on success. Each
// record of the document is let go of once it is read: a document held nowhere else is freed as the project grows.
bool readProjectDocument(QJsonObject root, CADProject *project, QString *error = nullptr,
                         ProjectDocumentApart *apart = nullptr);
