/*
 * Fills a tree widget with a project's photos, layers, PCB outputs and summary lines, and puts
 * their texts into the interface language. A rebuild discards the old items, creates every branch
 * anew and then runs the language pass over the finished tree. Items carry data roles beside their
 * shown text (kind, id, name parts, plain tool tip), and the language pass uses these to decide
 * what to translate and to compose names again. Both entry points block the tree's signals while
 * they work, so changes made here are not reported as if the user had made them.
 */
#include "projecttree.h"

#include "cadproject.h"
#include "layernames.h"
#include "layerstack.h"
#include "originalremovalplan.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

namespace ProjectTree {

namespace {

// The code is compared with a photo's stored slot; the other text is only for display.
struct SlotText {
    const char *code;
    const char *shown;
};

// The array order is the order in the tree. A photo is listed only under a code equal to its slot,
// so a further slot needs a row here before its photos appear.
constexpr SlotText kSlots[] = {
    {"TOP", "TOP"}, {"BOTTOM", "BOTTOM"}, {"MIDDLE_1", "MIDDLE 1"}, {"MIDDLE_2", "MIDDLE 2"}, {"MIDDLE_3", "MIDDLE 3"},
};

const QColor kRemovableColour(80, 190, 120);
const QColor kBlockedColour(230, 165, 65);

// Qt renders a tool tip that looks like markup as rich text, so such a text is converted first: a
// layer named "<b>top</b>" shows its tags instead of bold type. The unconverted text is kept in
// its own role because the language pass must translate plain words, not HTML.
void setPlainToolTip(QTreeWidgetItem *item, const QString &toolTip) {
    item->setData(0, PlainToolTipRole, toolTip);
    item->setToolTip(0,
                     Qt::mightBeRichText(toolTip) ? Qt::convertFromPlainText(toolTip, Qt::WhiteSpaceNormal) : toolTip);
}

// The parent passed to the constructor takes the item as its last child and owns it. An item
// without a kind leaves that role unset, so it reads back as an empty string.
QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &text, const QString &kind = QString(),
                         const QString &toolTip = QString()) {
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    if (!kind.isEmpty())
        item->setData(0, KindRole, kind);
    if (!toolTip.isEmpty())
        setPlainToolTip(item, toolTip);
    return item;
}

// The language pass recognises these lines by two signs, the disabled state and a text starting
// with "(", so a placeholder needs both to be translated.
void addPlaceholder(QTreeWidgetItem *parent, const QString &text) {
    addItem(parent, text)->setDisabled(true);
}

// A colour text that QColor cannot parse gives an invalid colour, and the item then keeps the
// default look.
void paintWithLayerColour(QTreeWidgetItem *item, const QColor &colour, bool withIcon) {
    if (!colour.isValid())
        return;
    item->setForeground(0, QBrush(colour));
    if (withIcon) {
        QPixmap swatch(12, 12);
        swatch.fill(colour);
        item->setIcon(0, QIcon(swatch));
    }
}

// The result can be empty, so both callers have a text of their own to fall back on.
QString layerStackName(const ProjectImage &layer) {
    return layerStackEntryFor(layer.gerberLayerType(), layer.gerberLayerSide(), layer.gerberLayerIndex()).name;
}

// What the photo shows, in words of the interface language, as the item's text begins with it.
QString photoContent(const QString &code) {
    QString text = Localization::photoContentText(code);
    // Indexing the first character needs a text that is not empty, hence the test.
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

void addPhotos(QTreeWidgetItem *top, const CADProject &project) {
    QTreeWidgetItem *images = addItem(top, QStringLiteral("Images"), QStringLiteral("images_root"),
                                      QStringLiteral("Original images — view only"));
    for (const SlotText &slot : kSlots) {
        const QString code = QString::fromLatin1(slot.code);
        QTreeWidgetItem *slotItem = addItem(images, QString::fromLatin1(slot.shown), QStringLiteral("image_slot"));
        slotItem->setData(0, SlotRole, code);
        for (const ProjectImage &photo : project.images()) {
            if (photo.slot() != code)
                continue;
            // The status in the text, the tool tip and the colour all come from this one plan, so
            // they cannot disagree. The plan walks all records for each photo, so its cost counts
            // on every rebuild.
            const OriginalRemovalPlan plan = planOriginalRemoval(project, photo.id());
            const QString file = photo.originalFilename().isEmpty() ? photo.id() : photo.originalFilename();
            // All three values are filled in one pass, so a file name that contains "%3" is shown
            // as it is.
            QTreeWidgetItem *item = addItem(
                slotItem, QStringLiteral("%1 — %2 [%3]").arg(photoContent(photo.content()), file, plan.statusLabel()),
                QStringLiteral("image"), photo.id() + QLatin1Char('\n') + plan.summaryText());
            // Kept apart because a file name may itself contain " — " or brackets, so the shown
            // text cannot be split back reliably.
            item->setData(0, PhotoPartsRole, QStringList{photo.content(), file});
            item->setForeground(0, QBrush(plan.isAllowed() ? kRemovableColour : kBlockedColour));
            item->setData(0, IdRole, photo.id());
            item->setData(0, SlotRole, photo.slot());
        }
    }
}

// The layer's name as stored, or what stands for a missing one.
QString storedLayerName(const ProjectImage &layer) {
    QString name = layer.name().trimmed();
    if (name.isEmpty()) {
        // Files named on Windows keep their backslashes in the project.
        QString file = layer.originalFilename();
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only the last suffix is cut: "scans\board.top.png" becomes "board.top". Without the
        // replacement above, a system that does not treat the backslash as a separator would keep
        // the folder in the name.
        name = QFileInfo(file).completeBaseName();
    }
    if (name.isEmpty())
        name = QStringLiteral("Working layer");
    return name;
}

// The master of a group is the layer whose synchronization reference is its own id; other members
// get the second marker. The leading space lets the result be appended directly to a name.
QString synchronizationMarker(const ProjectImage &layer) {
    if (!layer.hasSynchronizationGroup())
        return QString();
    return layer.synchronizationReferenceLayerId() == layer.id() ? QStringLiteral(" [MASTER]")
                                                                 : QStringLiteral(" [SYNC]");
}

// A layer item shows the name in the interface language and the markers after it; both are kept, so that a switch
// of the language shows the name again.
void setLayerText(QTreeWidgetItem *item, const QString &name, const QString &markers) {
    item->setData(0, LayerNameRole, QStringList{name, markers});
    item->setText(0, Localization::layerNameText(name) + markers);
}

void addCadLayer(QTreeWidgetItem *group, const ProjectImage &layer) {
    const QString name = storedLayerName(layer);
    QString markers = synchronizationMarker(layer);
    // Added after the synchronization marker, so a layer with both reads "name [SYNC] [LOCKED]".
    if (layer.isLocked())
        markers += QStringLiteral(" [LOCKED]");
    const QString text = Localization::layerNameText(name) + markers;
    QString role = layerStackName(layer);
    if (role.isEmpty())
        role = QStringLiteral("CAD %1").arg(layer.slot());
    // One pass of arguments: a role or slot text from the file never takes the place of a later argument.
    const QString toolTip = QStringLiteral("%1 | opacity %2% | %3")
                                .arg(role, QString::number(std::lround(layer.opacity() * 100.0)),
                                     layer.isLocked() ? QStringLiteral("locked") : QStringLiteral("editable"));
    QTreeWidgetItem *item = addItem(group, text, QStringLiteral("cad_layer"), toolTip);
    setLayerText(item, name, markers);
    item->setData(0, IdRole, layer.id());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item shows a check box once it has a check state. Setting it here emits no itemChanged,
    // because rebuild blocks the tree's signals.
    item->setCheckState(0, layer.isVisible() ? Qt::Checked : Qt::Unchecked);
    paintWithLayerColour(item, QColor(layer.color()), true);
}

void addLayers(QTreeWidgetItem *top, const CADProject &project) {
    QTreeWidgetItem *layers = addItem(top, QStringLiteral("Layers"), QStringLiteral("layers_root"));
    QTreeWidgetItem *working = addItem(layers, QStringLiteral("Working copies"), QStringLiteral("working_layers_root"));
    QTreeWidgetItem *crops = addItem(layers, QStringLiteral("Crop layers"), QStringLiteral("crop_layers_root"));
    QTreeWidgetItem *cads = addItem(layers, QStringLiteral("CAD layers"), QStringLiteral("cad_layers_root"));
    // Only CAD and CROP are told apart; a layer of any other kind goes under the working copies.
    // The child counts are tested after this loop, so a branch gets its placeholder only when no
    // layer landed in it.
    for (const ProjectImage &layer : project.layers()) {
        const QString kind = layer.layerKind();
        if (kind == QLatin1String("CAD")) {
            addCadLayer(cads, layer);
            continue;
        }
        const QString text = layerShownName(layer);
        QTreeWidgetItem *item = addItem(kind == QLatin1String("CROP") ? crops : working, text, QStringLiteral("layer"),
                                        QStringLiteral("Working layer: %1").arg(text));
        // Replaces the text with the same name and marker, but also stores the untranslated name,
        // which a later language switch needs.
        setLayerText(item, storedLayerName(layer), synchronizationMarker(layer));
        item->setData(0, IdRole, layer.id());
    }
    if (working->childCount() == 0)
        addPlaceholder(working, QStringLiteral("(no working copies)"));
    if (crops->childCount() == 0)
        addPlaceholder(crops, QStringLiteral("(no crop layers)"));
    if (cads->childCount() == 0)
        addPlaceholder(cads, QStringLiteral("(no CAD layers)"));
}

// The expansion has three fixed decimals, so 0.05 reads "0.050". It is substituted first and holds
// no percent sign, so the count that follows lands in its own place. The default case also covers
// any mode not named above it.
QString solderMaskText(const SolderMaskSettings &mask) {
    const QString expansion = QString::number(mask.expansionMillimeters, 'f', 3);
    switch (mask.viaOpeningMode) {
    case SolderMaskSettings::OPEN_ALL:
        return QStringLiteral("Паяльная маска: расширение %1 мм; все VIA открыты").arg(expansion);
    case SolderMaskSettings::OPEN_SELECTED:
        return QStringLiteral("Паяльная маска: расширение %1 мм; открыто VIA: %2")
            .arg(expansion)
            .arg(mask.openedViaLinkIds.size());
    default:
        return QStringLiteral("Паяльная маска: расширение %1 мм; VIA закрыты").arg(expansion);
    }
}

// Lists the files and commands of an export without producing anything. The project pointer is
// used unchecked here because rebuild has already refused a null one.
void addGerberBranch(QTreeWidgetItem *pcb, const Source &source) {
    const CADProject &project = *source.project;
    QTreeWidgetItem *gerber = addItem(pcb, QStringLiteral("PCB GERBER"), QStringLiteral("pcb_gerber_root"),
                                      QStringLiteral("Производное представление CAD: Gerber, Drill и Gerber Job"));

    QTreeWidgetItem *files = addItem(gerber, QStringLiteral("Layers"), QStringLiteral("gerber_layers_root"));
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        // The entry is named by its place in the stack, then by the layer's name, then by its id.
        // Hidden and locked CAD layers are listed as well.
        QString text = layerStackName(layer);
        if (text.isEmpty())
            text = layer.name().isEmpty() ? layer.id() : layer.name();
        QTreeWidgetItem *entry = addItem(files, text, QStringLiteral("gerber_layer_entry"),
                                         QStringLiteral("Файл создаётся из соответствующего CAD Layer"));
        // This is the same id the CAD layer's own item carries, so an id is not unique within the
        // tree.
        entry->setData(0, IdRole, layer.id());
        paintWithLayerColour(entry, QColor(layer.color()), false);
    }
    if (files->childCount() == 0)
        addPlaceholder(files, QStringLiteral("(no CAD layers)"));

    QTreeWidgetItem *drill = addItem(gerber, QStringLiteral("Drill"), QStringLiteral("gerber_drill_root"));
    addItem(drill, QStringLiteral("PTH.drl"), QStringLiteral("gerber_drill_entry"),
            QStringLiteral("Металлизированные отверстия VIA/PAD"));
    addItem(drill, QStringLiteral("NPTH.drl"), QStringLiteral("gerber_drill_entry"),
            QStringLiteral("Неметаллизированные механические отверстия"));

    addItem(gerber, source.exportBaseName + QStringLiteral(".gbrjob"), QStringLiteral("gerber_job_entry"),
            QStringLiteral("Описание полного производственного комплекта"));
    addItem(gerber, QStringLiteral("Проверить комплект"), QStringLiteral("gerber_validate_action"),
            QStringLiteral("Собрать в памяти и выполнить предпроизводственную проверку"));
    const QString rules = project.manufacturerRules()
                              ? QStringLiteral("Правила изготовителя: ") + project.manufacturerRules()->name
                              : QStringLiteral("Правила изготовителя: не заданы");
    addItem(gerber, rules, QStringLiteral("gerber_manufacturer_rules_action"),
            QStringLiteral("Задать ограничения VIA и дорожек выбранной фабрики для проверки перед экспортом"));
    addItem(gerber, solderMaskText(project.solderMaskSettings()), QStringLiteral("gerber_solder_mask_action"),
            QStringLiteral("Расширение окон, режим VIA и минимальная перемычка маски"));
    addItem(gerber, QStringLiteral("Экспортировать Gerber"), QStringLiteral("gerber_export_action"),
            QStringLiteral("Экспортировать полный комплект в новую папку"));
    addItem(gerber, QStringLiteral("Экспортировать ZIP"), QStringLiteral("gerber_export_zip_action"));
    QTreeWidgetItem *open =
        addItem(gerber, QStringLiteral("Открыть папку экспорта"), QStringLiteral("gerber_open_export_action"));
    // The command stays disabled while no export folder is known. It is still translated, because
    // its kind is listed in translatableKind.
    open->setDisabled(source.lastExportFolder.isEmpty());
}

// Three lines that tell what the project holds; they do nothing when clicked.
void addSummaryLines(QTreeWidgetItem *top, const Source &source) {
    const CADProject &project = *source.project;
    qsizetype cadLayers = 0;
    for (const ProjectImage &layer : project.layers())
        cadLayers += layer.layerKind() == QLatin1String("CAD") ? 1 : 0;
    // The 10 is part of the translated text, not computed; it equals kMaximumOriginalPhotos and
    // has to change together with it.
    addPlaceholder(top, QStringLiteral("(photos: %1 of 10)").arg(project.images().size()));
    addPlaceholder(top,
                   QStringLiteral("(derived layers: %1, CAD layers: %2)").arg(project.layers().size()).arg(cadLayers));
    addPlaceholder(top, source.lastExportFolder.isEmpty()
                            ? QStringLiteral("(no export in this session)")
                            : QStringLiteral("(last export: %1)").arg(source.lastExportFolder));
}

// Branch headings qualify by their suffix and commands by the list. Kinds left out keep their text
// in each language, such as the drill and job entries, which show file names. A new command kind
// must be added here or its text stays untranslated; tool tips do not depend on this test.
bool translatableKind(const QString &kind) {
    static const QStringList commandKinds = {QStringLiteral("pcb_clean_view_action"),
                                             QStringLiteral("gerber_validate_action"),
                                             QStringLiteral("gerber_manufacturer_rules_action"),
                                             QStringLiteral("gerber_solder_mask_action"),
                                             QStringLiteral("gerber_export_action"),
                                             QStringLiteral("gerber_export_zip_action"),
                                             QStringLiteral("gerber_open_export_action"),
                                             QStringLiteral("gerber_layer_entry")};
    return kind.endsWith(QStringLiteral("_root")) || commandKinds.contains(kind);
}

// A photo's text ends with its removal status in square brackets; only that part is the program's.
QString translatePhotoStatus(const QString &text, const Translate &translate) {
    // Searched from the end because the file name before the status may contain " [" too.
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ["));
    if (open < 0 || !text.endsWith(QLatin1Char(']')))
        return text;
    // The 3 stands for the space and the two brackets: in "A [ok]", with size 6 and open at 1, the
    // status starts at 3 and is 6 - 1 - 3 = 2 characters long.
    const QString status = text.mid(open + 2, text.size() - open - 3);
    return text.left(open + 2) + translate(status) + QLatin1Char(']');
}

// A tool tip of several lines (a photo's removal summary) is translated line by line. A line that lists a layer
// ("• id — name") shows a name the program made in the interface language.
QString translateToolTip(const QString &toolTip, const Translate &translate) {
    if (!toolTip.contains(QLatin1Char('\n')))
        return translate(toolTip);
    static const QString bullet = QStringLiteral("• ");
    static const QString dash = QStringLiteral(" — ");
    QStringList lines = toolTip.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QString translated = translate(line);
        const qsizetype name = line.indexOf(dash);
        // The name is handled separately only when translate left the whole line unchanged. For "•
        // layer_1 — Copy" the part up to and including the dash is kept, and "Copy" goes through
        // layerNameText.
        if (translated == line && line.startsWith(bullet) && name > 0)
            line = line.left(name + dash.size()) + Localization::layerNameText(line.mid(name + dash.size()));
        else
            line = translated;
    }
    return lines.join(QLatin1Char('\n'));
}

// The photo's content in words of the interface language, its file name and its removal status in it.
QString translatedPhotoText(const QTreeWidgetItem *item, const Translate &translate) {
    const QString text = translatePhotoStatus(item->text(0), translate);
    const QStringList parts = item->data(0, PhotoPartsRole).toStringList();
    // Only the tail from the last " [" is taken from the translated text; content and file come
    // from the stored parts. A translated status must therefore not contain " [" itself. Without
    // two stored parts, the text with its translated status is returned as it is.
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ["));
    if (parts.size() != 2 || open < 0)
        return text;
    return photoContent(parts.at(0)) + QStringLiteral(" — ") + parts.at(1) + text.mid(open);
}

} // namespace

// Includes the synchronization marker but not the lock marker, which the tree adds for CAD layers
// only.
QString layerShownName(const ProjectImage &layer) {
    return Localization::layerNameText(storedLayerName(layer)) + synchronizationMarker(layer);
}

void rebuild(QTreeWidget *tree, const Source &source) {
    if (!tree || !source.project)
        return;
    const QSignalBlocker blocker(tree);
    // Deletes the items, so item pointers obtained before a rebuild are invalid afterwards, and
    // selection and expansion are lost with them.
    tree->clear();
    const CADProject &project = *source.project;

    auto *top = new QTreeWidgetItem(tree);
    top->setText(0, project.name().isEmpty() ? QStringLiteral("Velmora") : project.name());
    addPhotos(top, project);
    addLayers(top, project);

    QTreeWidgetItem *pcb = addItem(top, QStringLiteral("PCB"), QStringLiteral("pcb_root"));
    addItem(pcb, QStringLiteral("Чистая PCB"), QStringLiteral("pcb_clean_view_action"),
            QStringLiteral("Вид платы без фотографии из тех же CAD-объектов"));
    addGerberBranch(pcb, source);

    addSummaryLines(top, source);
    addItem(top, source.componentLibraryTitle, QStringLiteral("component_library"),
            QStringLiteral("Browse the external component and footprint catalog"));

    // Runs after the last branch is added, since it reaches only items already in the tree.
    // Without a translator the texts stay as built, though photo contents and layer names have
    // already gone through Localization.
    if (source.translate)
        applyLanguage(tree, source.translate, source.componentLibraryTitle);
    // Depth counts from 0 at the project item, so Drill, at depth 3 below PCB and PCB GERBER, is
    // opened and its files are visible.
    tree->expandToDepth(3);
}

// Can run again on a tree that is already translated. Layer names and photo contents are then
// composed from stored values, while headings, commands, placeholders, photo statuses and tool
// tips are passed to translate as the previous run left them.
void applyLanguage(QTreeWidget *tree, const Translate &translate, const QString &componentLibraryTitle) {
    if (!tree || !translate)
        return;
    const QSignalBlocker blocker(tree);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const QString kind = item->data(0, KindRole).toString();
        // Only layer items store this pair, so it is tested before the kind. The project item has
        // neither a kind nor a name pair and keeps its text.
        const QStringList layerName = item->data(0, LayerNameRole).toStringList();
        if (layerName.size() == 2)
            setLayerText(item, layerName.at(0), layerName.at(1));
        else if (kind == QLatin1String("component_library"))
            item->setText(0, componentLibraryTitle);
        else if (kind == QLatin1String("image"))
            item->setText(0, translatedPhotoText(item, translate));
        else if (translatableKind(kind) || (item->isDisabled() && item->text(0).startsWith(QLatin1Char('('))))
            item->setText(0, translate(item->text(0)));
        // The plain text is preferred because toolTip() may return the converted HTML. The
        // fallback serves an item whose tool tip was set without setPlainToolTip.
        const QVariant plain = item->data(0, PlainToolTipRole);
        const QString toolTip = plain.isValid() ? plain.toString() : item->toolTip(0);
        if (!toolTip.isEmpty())
            setPlainToolTip(item, translateToolTip(toolTip, translate));
    }
}

// Returns the first match from the top down. The Layers branch is built before the PCB branch, so
// the id of a CAD layer finds its layer item and not the Gerber entry with the same id. An empty
// id is refused because items without an id also read back as empty.
QTreeWidgetItem *findItemById(QTreeWidget *tree, const QString &id) {
    if (!tree || id.isEmpty())
        return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, IdRole).toString() == id)
            return *it;
    }
    return nullptr;
}

} // namespace ProjectTree
