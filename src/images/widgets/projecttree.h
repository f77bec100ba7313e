#pragma once

#include <QString>

#include <functional>

class CADProject;
class ProjectImage;
class QTreeWidget;
class QTreeWidgetItem;

// The Project Explorer tree: a picture of the project, built anew after every change. Every item carries its
// kind and, where it stands for a record, that record's id, so that handlers act on a clicked item without
// bookkeeping of their own.
namespace ProjectTree {

// Data roles of the items.
constexpr int IdRole = 0x0100;       // Qt::UserRole: the photo or layer id
constexpr int KindRole = 0x0100 + 1; // the item kind ("image", "cad_layer", "gerber_export_action", ...)
constexpr int SlotRole = 0x0100 + 2; // the slot code of a photo slot or photo
// The tool tip as plain text. The tool tip shown is this text, escaped when it could pass for markup, since
// names and file names from the project are shown as written.
constexpr int PlainToolTipRole = 0x0100 + 3;
// A layer item: the layer's name as stored and the markers shown after it (a QStringList of two); the item shows the
// name in the interface language, so that the names the program made follow a switch of the language.
constexpr int LayerNameRole = 0x0100 + 4;
// A photo item: its stored content code and its file name (a QStringList of two); the content is shown in words of
// the interface language.
constexpr int PhotoPartsRole = 0x0100 + 5;

// Gives a text in the interface language; the text itself when it has no translation.
using Translate = std::function<QString(const QString &)>;

// What the tree shows besides the project.
struct Source {
    const CADProject *project = nullptr;
    QString lastExportFolder;      // empty before the first export of the run
    QString exportBaseName;        // the base name of exported packages
    QString componentLibraryTitle; // in the interface language
    Translate translate;           // null: texts as built
};

// Rebuilds every item from the source. The tree's signals are blocked while it is built, so that setting the
// check boxes of CAD layers is not taken for the user's edits. Ends expanded to depth 3.
void rebuild(QTreeWidget *tree, const Source &source);

// Brings the items into the interface language: group and command items, placeholders, the removal status of
// photos, the layer names the program made and every tool tip. Photo, slot and file names and the names the user
// gave stay as they are.
void applyLanguage(QTreeWidget *tree, const Translate &translate, const QString &componentLibraryTitle);

// The name a derived layer is shown under: the name trimmed (a name the program made in the interface language),
// else the complete base name of its original file name, else "Working layer"; then " [MASTER]" or " [SYNC]" for a
// member of a synchronization group.
QString layerShownName(const ProjectImage &layer);

// The first item, in tree order, whose id role is the id; null when none is.
QTreeWidgetItem *findItemById(QTreeWidget *tree, const QString &id);

} // namespace ProjectTree
