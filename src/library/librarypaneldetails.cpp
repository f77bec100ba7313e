// The second half of the library dock: the detail page of one component or footprint, the Detected tab, the
// placement bar and the entry points through which the main window steers the dock.

#include "librarypanel.h"

#include "catalogassets.h"
#include "catalogfile.h"
#include "desktopopener.h"
#include "uitextcatalog.h"
#include "userprompts.h"
#include "weblink.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace ComponentLibrary {

namespace {

// Shown where there is no value: the title of an empty detail page, the body size of a component
// without a resolved footprint, and the footprint cell of a detected part without candidates.
const QString kNoValue = QStringLiteral("—");

// The pin types in the interface language.
QString pinTypeText(PinElectricalType type, bool russian) {
    // Both texts are UTF-8 literals, so they go through fromUtf8; a Latin-1 conversion would
    // garble the Russian ones.
    const auto pick = [russian](const char *english, const char *inRussian) {
        return QString::fromUtf8(russian ? inRussian : english);
    };
    switch (type) {
    case PinElectricalType::PASSIVE:
        return pick("Passive", "Пассивный");
    case PinElectricalType::POWER_INPUT:
        return pick("Power input", "Вход питания");
    case PinElectricalType::POWER_OUTPUT:
        return pick("Power output", "Выход питания");
    case PinElectricalType::INPUT:
        return pick("Input", "Вход");
    case PinElectricalType::OUTPUT:
        return pick("Output", "Выход");
    case PinElectricalType::BIDIRECTIONAL:
        return pick("Bidirectional", "Двунаправленный");
    case PinElectricalType::GROUND:
        return pick("Ground", "Земля");
    case PinElectricalType::NOT_CONNECTED:
        return pick("Not connected", "Не подключён");
    default:
        return pick("Unspecified", "Не указан");
    }
}

// Leaving out Qt::ItemIsEditable makes the cell read-only, while it can still be selected.
QTableWidgetItem *plainItem(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Rebuilds the whole table, because components and footprints share m_pinsPads with different
// columns: four for pins, five for pads. clear() drops the old cells and headers but keeps the
// dimensions, so both counts are set again before any cell is placed. The table owns the items
// handed to setItem.
void fillTable(QTableWidget *table, const QStringList &headers, const QList<QStringList> &rows) {
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows.at(row).size(); ++column)
            table->setItem(row, column, plainItem(rows.at(row).at(column)));
    }
}

// The first catalog asset of that id and kind, or null.
const CatalogAsset *findAsset(const ComponentCatalog &catalog, const QString &id, CatalogAssetKind kind) {
    for (const CatalogAsset &asset : catalog.assets) {
        if (asset.id == id && asset.kind == kind)
            return &asset;
    }
    // A found asset points into catalog.assets, so the pointer must not be kept across a change of
    // the catalog.
    return nullptr;
}

// A local datasheet copy is handed to the desktop only when it is what it claims to be: a regular file of the
// library whose name ends in ".pdf" and whose bytes start as a PDF does. A script, a desktop entry or any other
// file named in the catalog is never opened.
bool isLocalPdf(const QString &path) {
    const QFileInfo info(path);
    // The suffix is tested twice, on the given name and on the canonical one, because isFile()
    // follows symbolic links: a link "sheet.pdf" that leads to "run.sh" passes the first test and
    // fails the second.
    if (!info.isFile() || !info.fileName().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ||
        !QFileInfo(info.canonicalFilePath()).fileName().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    // Reads just the first five bytes. A file that cannot be opened, or is shorter than that,
    // counts as no PDF.
    return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}

} // namespace

// Three fixed decimals keep the sizes comparable: 1.6 by 0.8 becomes "1.600 x 0.800 mm".
QString Panel::formatSizeMm(const QSizeF &size, int language) {
    const QString pattern = language == kLanguageRussian ? QStringLiteral("%1 x %2 мм") : QStringLiteral("%1 x %2 mm");
    return pattern.arg(size.width(), 0, 'f', 3).arg(size.height(), 0, 'f', 3);
}

// Asks isHidden() and not isVisible(), since a page inside a hidden dock is not visible although
// it was never closed. showComponentDetails and closeDetails test the same flag.
bool Panel::isDetailPageShown() const {
    return !m_detailPage->isHidden();
}

void Panel::setDetailsVisibilityCallback(VisibilityCallback callback) {
    m_detailsVisibility = std::move(callback);
}

// Opens the detail page for the current row of the active tab: 0 is components, 1 footprints, any
// other the detected parts. Each branch first checks that there is something to show; if not, the
// page is emptied and closed instead of keeping the previous entry.
void Panel::showComponentDetails() {
    switch (m_resultTabs->currentIndex()) {
    case 0:
        if (!currentComponent()) {
            clearDetails();
            closeDetails();
            return;
        }
        showCurrentComponent();
        break;
    case 1:
        if (!onFootprintListPage() || !resolveFootprintItem(currentRow(m_footprintList))) {
            clearDetails();
            closeDetails();
            return;
        }
        showCurrentFootprint();
        break;
    default:
        if (!showableMatch(currentDetectedRow())) {
            clearDetails();
            closeDetails();
            return;
        }
        showCurrentDetectedPart();
        break;
    }
    // The splitter sizes and the callback belong to the change from hidden to shown. When the page
    // is already open, only its content changes and the sizes the user dragged stay as they are.
    if (m_detailPage->isHidden()) {
        m_detailPage->show();
        // Without a saved state, or when Qt rejects it, the two halves start from 320 and 420,
        // which the splitter treats as proportions of the space it has.
        if (m_savedSplitterState.isEmpty() || !m_contentSplitter->restoreState(m_savedSplitterState))
            m_contentSplitter->setSizes({320, 420});
        if (m_detailsVisibility)
            m_detailsVisibility(true);
    }
    updateNavigation();
}

void Panel::closeDetails() {
    if (!m_detailPage->isHidden()) {
        // The state is saved before hide(), because hiding the page gives its space to the other
        // half and the user's sizes would be lost.
        m_savedSplitterState = m_contentSplitter->saveState();
        m_detailPage->hide();
        if (m_detailsVisibility)
            m_detailsVisibility(false);
    }
    updateNavigation();
}

// Empties the page without hiding it; callers that also want it gone call closeDetails. Setting
// the row counts to 0 removes the cells but leaves the column headers, and the three null
// arguments select the empty form of datasheets, image and preview.
void Panel::clearDetails() {
    m_shownComponentId.clear();
    m_shownComponentVersion.clear();
    m_selectionTitle->setText(kNoValue);
    m_properties->setRowCount(0);
    m_pinsPads->setRowCount(0);
    fillDatasheets(nullptr);
    showComponentImage(nullptr);
    paintFootprintPreview(nullptr);
    updateActions();
}

// Fills label and value pairs into columns 0 and 1. The column count is not set here, so the table
// must already have both columns.
void Panel::fillProperties(const QList<QPair<QString, QString>> &rows) {
    m_properties->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        QTableWidgetItem *label = plainItem(rows.at(row).first);
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        m_properties->setItem(row, 0, label);
        m_properties->setItem(row, 1, plainItem(rows.at(row).second));
    }
    m_properties->resizeColumnToContents(0);
}

void Panel::showComponent(const ComponentDefinition &component) {
    // Id and version are remembered instead of a pointer, so openDatasheet can look the definition
    // up again even after the catalog has been replaced.
    m_shownComponentId = component.id;
    m_shownComponentVersion = component.version;
    m_selectionTitle->setText(component.display_name);
    // May be null when the default footprint cannot be found. The rows below then fall back to the
    // raw footprint id, a dash for the size and "0" for the pad count.
    const FootprintDefinition *footprint = defaultFootprint(component);
    fillProperties({{catalogText(117), component.id},
                    {catalogText(118), component.version},
                    {catalogText(120), component.manufacturer},
                    {catalogText(121), component.part_number},
                    {catalogText(122), component.category},
                    {catalogText(119), footprint ? footprint->display_name : component.default_footprint_id},
                    {catalogText(124), footprint ? formatSizeMm(footprint->body_size_mm, m_language) : kNoValue},
                    {catalogText(123), footprint ? QString::number(footprint->pads.size()) : QStringLiteral("0")}});
    QList<QStringList> pins;
    for (const ComponentPin &pin : component.pins)
        pins.append(
            {pin.number, pin.name, pinTypeText(pin.electrical_type, m_language == kLanguageRussian), pin.description});
    fillTable(m_pinsPads,
              m_language == kLanguageRussian ? QStringList{QStringLiteral("Номер"), QStringLiteral("Имя"),
                                                           QStringLiteral("Тип"), QStringLiteral("Описание")}
                                             : QStringList{QStringLiteral("Number"), QStringLiteral("Name"),
                                                           QStringLiteral("Type"), QStringLiteral("Description")},
              pins);
    paintFootprintPreview(footprint);
    fillDatasheets(&component);
    showComponentImage(&component);
    updateActions();
}

void Panel::showFootprint(const FootprintDefinition &footprint) {
    // A footprint has no datasheets or image of its own here, so the remembered component is
    // cleared; otherwise it would still name the one shown before.
    m_shownComponentId.clear();
    m_shownComponentVersion.clear();
    m_selectionTitle->setText(footprint.display_name);
    fillProperties({{catalogText(117), footprint.id},
                    {catalogText(118), footprint.version},
                    {catalogText(119), footprint.package_name},
                    {catalogText(124), formatSizeMm(footprint.body_size_mm, m_language)},
                    {catalogText(123), QString::number(footprint.pads.size())},
                    {catalogText(125), footprint.pin_one_pad_id}});
    QList<QStringList> pads;
    for (const FootprintPad &pad : footprint.pads) {
        // One row per pad in the order of the headers below. A pad at (1.27, -0.5) turned by 90
        // gives "1.270, -0.500" and "90.0°".
        pads.append({pad.pin_number, pad.id,
                     QStringLiteral("%1, %2").arg(pad.center_mm.x(), 0, 'f', 3).arg(pad.center_mm.y(), 0, 'f', 3),
                     formatSizeMm(pad.size_mm, m_language),
                     QStringLiteral("%1°").arg(pad.rotation_degrees, 0, 'f', 1)});
    }
    fillTable(m_pinsPads,
              m_language == kLanguageRussian
                  ? QStringList{QStringLiteral("Вывод"), QStringLiteral("PAD ID"), QStringLiteral("Центр (мм)"),
                                QStringLiteral("Размер (мм)"), QStringLiteral("Угол")}
                  : QStringList{QStringLiteral("Pin"), QStringLiteral("PAD ID"), QStringLiteral("Center (mm)"),
                                QStringLiteral("Size (mm)"), QStringLiteral("Angle")},
              pads);
    paintFootprintPreview(&footprint);
    fillDatasheets(nullptr);
    showComponentImage(nullptr);
    updateActions();
}

// Draws the body and pads in millimetres, one scene unit per millimetre, with the body centred on
// the origin. Null leaves an empty scene of 10 by 10 units.
void Panel::paintFootprintPreview(const FootprintDefinition *footprint) {
    // clear() deletes the items of the previous drawing, so no pointer to one may be kept between
    // calls.
    m_previewScene->clear();
    if (!footprint) {
        m_previewScene->setSceneRect(-5.0, -5.0, 10.0, 10.0);
        return;
    }
    const QSizeF body = footprint->body_size_mm;
    m_previewScene->addRect(QRectF(-body.width() / 2.0, -body.height() / 2.0, body.width(), body.height()),
                            QPen(QColor(QStringLiteral("#aab7c4")), 0.05), QColor(QStringLiteral("#303940")));
    const QPen padPen(QColor(QStringLiteral("#fff1c1")), 0.04);
    for (const FootprintPad &pad : footprint->pads) {
        // The outline is centred on the item's own origin, so setPos places the pad by its centre
        // and setRotation turns it about that centre. A 1.0 by 0.6 pad gets the rectangle from
        // (-0.5, -0.3) to (0.5, 0.3).
        const QRectF shape(-pad.size_mm.width() / 2.0, -pad.size_mm.height() / 2.0, pad.size_mm.width(),
                           pad.size_mm.height());
        const QColor fill(pad.id == footprint->pin_one_pad_id ? QStringLiteral("#ffcc33") : QStringLiteral("#d9822b"));
        QAbstractGraphicsShapeItem *item = nullptr;
        // Round and oval pads both become ellipses, and equal sides make a circle. Every other
        // shape is drawn as a rectangle.
        if (pad.shape == PadShape::ROUND || pad.shape == PadShape::OVAL)
            item = m_previewScene->addEllipse(shape, padPen, fill);
        else
            item = m_previewScene->addRect(shape, padPen, fill);
        item->setPos(pad.center_mm);
        item->setRotation(pad.rotation_degrees);
    }
    // Text is laid out in font units, far too large for a scene in millimetres. At this scale a
    // label 20 units high takes up 0.9 mm.
    constexpr double kTextScale = 0.045;
    // The labels get a loop of their own after all pads, because items of equal Z value stack in
    // the order they were added; in one loop a later pad could cover an earlier number.
    for (const FootprintPad &pad : footprint->pads) {
        QGraphicsSimpleTextItem *label = m_previewScene->addSimpleText(pad.pin_number);
        label->setBrush(QColor(QStringLiteral("#ffffff")));
        label->setScale(kTextScale);
        // The scaling keeps the item's top-left origin fixed, so the position is moved back by the
        // scaled half size. With a text centre of (4, 8) the label starts 0.18 left of and 0.36
        // above the pad centre. It does not turn with the pad.
        label->setPos(pad.center_mm - label->boundingRect().center() * kTextScale);
    }
    // Set anew for every drawing, since an explicit scene rectangle no longer follows the items.
    // The margin of 0.6 keeps outlines off the edge.
    m_previewScene->setSceneRect(m_previewScene->itemsBoundingRect().adjusted(-0.6, -0.6, 0.6, 0.6));
    // Fitting waits for the event loop because showComponentDetails paints first and shows the
    // page afterwards. With the view as context object, the call is dropped if the view is
    // destroyed before then.
    QTimer::singleShot(0, m_previewView, [this] { fitPreview(); });
}

void Panel::fillDatasheets(const ComponentDefinition *component) {
    // The list stays silent while it is refilled, so no selection handler sees it half built. That
    // is why updateDatasheetButtons is called explicitly at the end.
    const QSignalBlocker blocker(m_datasheetList);
    m_datasheetList->clear();
    m_openOfficial->setEnabled(false);
    m_openLocal->setEnabled(false);
    if (!component || component->datasheets.isEmpty()) {
        // The placeholder can be neither selected nor enabled and carries no kDatasheetIndexRole,
        // so openDatasheet cannot take it for a datasheet. Both buttons stay disabled from above.
        auto *placeholder = new QListWidgetItem(catalogText(116), m_datasheetList);
        placeholder->setFlags(Qt::NoItemFlags);
        return;
    }
    for (int index = 0; index < component->datasheets.size(); ++index) {
        const DatasheetReference &datasheet = component->datasheets.at(index);
        QString title = datasheet.title;
        if (!datasheet.revision.trimmed().isEmpty())
            title += QStringLiteral(" — ") + datasheet.revision;
        auto *item = new QListWidgetItem(title, m_datasheetList);
        // The item stores its position in component->datasheets, which openDatasheet reads back.
        item->setData(kDatasheetIndexRole, index);
        item->setToolTip(plainToolTip(datasheet.official_url));
    }
    m_datasheetList->setCurrentRow(0);
    updateDatasheetButtons();
}

// Opens the selected datasheet, either the copy in the library or the official page. Both paths
// only fill url; an empty url after them means failure and ends in the warning below.
void Panel::openDatasheet(bool local) {
    const QListWidgetItem *item = m_datasheetList->currentItem();
    // An item without the index role, or no item at all, gives -1. The range check below also
    // covers a definition that now has fewer datasheets than when the list was filled.
    const int index = item && item->data(kDatasheetIndexRole).isValid() ? item->data(kDatasheetIndexRole).toInt() : -1;
    const ComponentDefinition *component = findComponent(m_shownComponentId, m_shownComponentVersion);
    if (!component || index < 0 || index >= component->datasheets.size())
        return;
    const DatasheetReference &datasheet = component->datasheets.at(index);
    QUrl url;
    QString assetError;
    if (local) {
        // The cache key must name a DATASHEET asset, the path must resolve inside the library
        // rules of resolveAssetPath, and the file must pass isLocalPdf. Failing any step leaves
        // url empty.
        if (const CatalogAsset *asset = findAsset(m_catalog, datasheet.local_cache_key, CatalogAssetKind::DATASHEET)) {
            const QString path = resolveAssetPath(libraryRootPath(m_libraryRoot), *asset, &assetError);
            if (!path.isEmpty() && isLocalPdf(path))
                url = QUrl::fromLocalFile(path);
        }
    } else {
        const QUrl official(datasheet.official_url, QUrl::TolerantMode);
        if (isPublicWebLink(official)) {
            // A catalog pack chose the link: the user sees which site it leads to before the browser goes there.
            const QString question = text("The datasheet opens in the browser from the site\n\n%1\n\nOpen it?",
                                          "Даташит откроется в браузере с сайта\n\n%1\n\nОткрыть?")
                                         .arg(displayedHost(official));
            // Declining is a decision and not a failure, so it returns without the warning.
            if (m_prompts->question(this, catalogText(97), question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes) != QMessageBox::Yes)
                return;
            url = official;
        }
    }
    // An empty url never reaches the opener. The message from resolving the asset path, if there
    // is one, takes precedence over the general text.
    if (url.isEmpty() || !m_opener->openUrl(url)) {
        m_prompts->warning(this, catalogText(97),
                           !assetError.isEmpty() ? assetError
                                                 : text("Unable to open the selected datasheet.",
                                                        "Не удалось открыть выбранный даташит."));
    }
}

void Panel::showComponentImage(const ComponentDefinition *component) {
    // A QLabel shows either a pixmap or a text, so each later call replaces the earlier content.
    // The text set here stays for every return that finds no image.
    m_imagePreview->setPixmap(QPixmap());
    m_imagePreview->setText(text("No image attached", "Изображение не прикреплено"));
    if (!component || component->image_asset_keys.isEmpty() || m_libraryRoot.isEmpty())
        return;
    // Only the first image key is used, even if the component lists several.
    const CatalogAsset *asset = findAsset(m_catalog, component->image_asset_keys.first(), CatalogAssetKind::IMAGE);
    if (!asset)
        return;
    QString error;
    const QString path = resolveAssetPath(libraryRootPath(m_libraryRoot), *asset, &error);
    QPixmap picture;
    if (path.isEmpty() || !QFileInfo(path).isFile() || !picture.load(path)) {
        // Here the asset exists but its file does not load, so the text differs from the one for a
        // component without an image.
        m_imagePreview->setText(!error.isEmpty() ? error : text("Image cannot be read", "Изображение не читается"));
        return;
    }
    // Scaled to the label's present size with the proportions kept: an 800 by 400 picture in a 200
    // by 200 label becomes 200 by 100.
    m_imagePreview->setPixmap(picture.scaled(m_imagePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Panel::showCurrentComponent() {
    if (const ComponentDefinition *component = currentComponent())
        showComponent(*component);
    else
        clearDetails();
}

void Panel::showCurrentFootprint() {
    if (const std::optional<FootprintDefinition> footprint = resolveFootprintItem(currentRow(m_footprintList)))
        showFootprint(*footprint);
    else
        clearDetails();
}

// Returns -1 for no current row or one outside m_partMatches. Table rows and matches share their
// index because refreshDetectedParts fills them in the same order.
int Panel::currentDetectedRow() const {
    const int row = m_detectedTable->currentRow();
    return row >= 0 && row < m_partMatches.size() ? row : -1;
}

// Tests only whether the match names a component or has candidates. Whether these can be resolved
// is decided in showCurrentDetectedPart.
bool Panel::showableMatch(int row) const {
    if (row < 0 || row >= m_partMatches.size())
        return false;
    const PartMatch &match = m_partMatches.at(row);
    return !match.matchedComponentId.isEmpty() || !match.candidates.isEmpty();
}

// Prefers the matched component and falls back to the footprint of the first candidate, also when
// the component's id and version are no longer found. If neither resolves, the page is emptied.
void Panel::showCurrentDetectedPart() {
    const int row = currentDetectedRow();
    if (row < 0) {
        clearDetails();
        return;
    }
    const PartMatch &match = m_partMatches.at(row);
    if (!match.matchedComponentId.isEmpty()) {
        if (const ComponentDefinition *component =
                findComponent(match.matchedComponentId, match.matchedComponentVersion)) {
            showComponent(*component);
            return;
        }
    }
    if (const MatchCandidate *candidate = match.firstCandidate()) {
        if (const std::optional<FootprintDefinition> footprint = resolveCandidateFootprint(*candidate)) {
            showFootprint(*footprint);
            return;
        }
    }
    clearDetails();
}

void Panel::setDetectedParts(const QList<DetectedPart> &parts) {
    // The parts are kept so that refreshDetectedParts can match them again after the catalog or
    // the package index has changed.
    m_detectedParts = parts;
    refreshDetectedParts();
}

void Panel::refreshDetectedParts() {
    m_partMatches = matchDetectedParts(m_detectedParts, m_catalog, m_packageIndex);
    // With signals blocked, neither filling the cells nor selecting the first row starts the
    // handlers of the table. The earlier blocking state is restored at the end, so a caller's own
    // block survives.
    const bool wasBlocked = m_detectedTable->blockSignals(true);
    m_detectedTable->setRowCount(int(m_partMatches.size()));
    for (int row = 0; row < m_partMatches.size(); ++row) {
        const PartMatch &match = m_partMatches.at(row);
        const MatchCandidate *best = match.firstCandidate();
        // Red "Not found" is the default; only an exact match or a package hint replaces it.
        QString state = text("Not found", "Не найдено");
        QColor colour(QStringLiteral("#ff6b6b"));
        if (match.status == MatchStatus::ExactMatch) {
            state = text("Ready", "Готово");
            colour = QColor(QStringLiteral("#58d68d"));
        } else if (match.status == MatchStatus::PackageHint) {
            state = text("Select", "Нужен выбор");
            colour = QColor(QStringLiteral("#ffd166"));
        }
        const QStringList cells = {match.reference_designator,
                                   match.component_type + QStringLiteral(" — ") + match.value_or_marking,
                                   best ? best->library + QLatin1Char(':') + best->name : kNoValue, state};
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem *item = plainItem(cells.at(column));
            // match.index identifies the part independently of its table row; showDetectedPart
            // searches for it in column 0.
            item->setData(kDetectedIndexRole, match.index);
            item->setToolTip(plainToolTip(match.statusText));
            if (column == 3)
                item->setForeground(colour);
            m_detectedTable->setItem(row, column, item);
        }
    }
    m_detectedTable->resizeColumnsToContents();
    if (!m_partMatches.isEmpty())
        m_detectedTable->setCurrentCell(0, 0);
    updateResultCount();
    m_detectedTable->blockSignals(wasBlocked);
}

void Panel::revealDetectedPart() {
    const int row = currentDetectedRow();
    if (row < 0)
        return;
    // Copied, because the tab, filter and search changes below run other code of the panel, and a
    // reference would dangle if that code rebuilt m_partMatches.
    const PartMatch match = m_partMatches.at(row);
    if (match.matchedComponentId.isEmpty()) {
        const MatchCandidate *best = match.firstCandidate();
        if (!best)
            return;
        const MatchCandidate candidate = *best;
        m_resultTabs->setCurrentIndex(1);
        m_footprintBrowser->setCurrentIndex(1);
        m_searchEdit->setText(candidate.name);
        // Applies the typed text at once, so the rows searched below already belong to the new
        // filter.
        flushPendingSearch();
        // The key has to match the one stored in the tree: an external library "Resistors" is
        // looked up as "external:Resistors". The tree entry is chosen before the rows are read,
        // since the choice can change the list.
        const QString treeKey =
            (candidate.isExternal() ? QStringLiteral("external:") : QStringLiteral("builtin:")) + candidate.library;
        for (QTreeWidgetItemIterator it(m_libraryTree); *it; ++it) {
            if ((*it)->data(0, kTreeKeyRole).toString() == treeKey) {
                m_libraryTree->setCurrentItem(*it);
                break;
            }
        }
        const QList<LibraryListRow> &rows = m_footprintModel->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // External footprints are identified by externalKey, built-in ones by footprint id. If
            // no row fits, the selection stays untouched.
            const bool same = candidate.isExternal() ? rows.at(i).externalKey == candidate.externalKey
                                                     : rows.at(i).id == candidate.footprintId;
            if (same) {
                m_footprintList->setCurrentIndex(m_footprintModel->index(int(i)));
                break;
            }
        }
        return;
    }
    m_resultTabs->setCurrentIndex(0);
    // Index 0 of the category filter is chosen before searching, so that an earlier category does
    // not hide the component.
    m_categoryFilter->setCurrentIndex(0);
    m_searchEdit->setText(match.value_or_marking);
    flushPendingSearch();
    const QList<LibraryListRow> &rows = m_componentModel->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).id == match.matchedComponentId) {
            m_componentList->setCurrentIndex(m_componentModel->index(int(i)));
            break;
        }
    }
}

void Panel::showComponentBrowser() {
    closeDetails();
    m_resultTabs->setCurrentIndex(0);
    m_componentList->setFocus();
    updateNavigation();
}

void Panel::showFootprintBrowser() {
    closeDetails();
    m_resultTabs->setCurrentIndex(1);
    // Page 0 of the footprint browser holds the library tree, the other the footprint list; the
    // focus goes to the one in view.
    if (m_footprintBrowser->currentIndex() == 0)
        m_libraryTree->setFocus();
    else
        m_footprintList->setFocus();
    updateNavigation();
}

// Selects the part with this detected index and opens its details. The tab and the current cell
// must be set first, because showComponentDetails reads both. An unknown index leaves the Detected
// tab open without details.
void Panel::showDetectedPart(int detectedIndex) {
    closeDetails();
    m_resultTabs->setCurrentIndex(2);
    m_detectedTable->setFocus();
    updateNavigation();
    for (int row = 0; row < m_detectedTable->rowCount(); ++row) {
        const QTableWidgetItem *item = m_detectedTable->item(row, 0);
        if (item && item->data(kDetectedIndexRole).toInt() == detectedIndex) {
            m_detectedTable->setCurrentCell(row, 0);
            showComponentDetails();
            return;
        }
    }
}

void Panel::setPlacementActive(bool active, bool positioned) {
    m_placementActive = active;
    // A position can be fixed only during a placement, so positioned is ignored while active is
    // false.
    m_positionFixed = active && positioned;
    updateActions();
}

void Panel::setPlacementRotation(double degrees) {
    // The blocked box emits no value change, so an angle set from outside does not come back as if
    // the user had typed it.
    const QSignalBlocker blocker(m_rotationAngle);
    m_rotationAngle->setValue(degrees);
}

void Panel::setPlacementButtonCallbacks(ActionCallback rotate, ActionCallback mirror, ActionCallback accept,
                                        ActionCallback cancel) {
    m_rotate = std::move(rotate);
    m_mirror = std::move(mirror);
    m_accept = std::move(accept);
    m_cancel = std::move(cancel);
}

void Panel::setRotationCallbacks(ValueCallback step, ValueCallback angle) {
    m_rotationStepCallback = std::move(step);
    m_rotationAngleCallback = std::move(angle);
    // The step callback is told the current value at once; otherwise its receiver would not know
    // the step until the user changes it. The angle is not reported here.
    if (m_rotationStepCallback)
        m_rotationStepCallback(m_rotationStep->value());
}

void Panel::updatePlacementBar() {
    m_placementBar->setVisible(m_placementActive);
    m_rotateButton->setEnabled(m_placementActive);
    m_mirrorButton->setEnabled(m_placementActive);
    m_cancelButton->setEnabled(m_placementActive);
    // Accepting needs a fixed position as well, while rotating, mirroring and cancelling are
    // possible throughout the placement.
    m_acceptButton->setEnabled(m_placementActive && m_positionFixed);
    m_placementHint->setText(catalogText(m_positionFixed ? 135 : 134));
}

} // namespace ComponentLibrary
