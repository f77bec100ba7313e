// The browsing half of the library dock: the result lists and their filters, the footprint library tree,
// the result count, the navigation path and the state of the dock's buttons.

#include "librarypanel.h"

#include "applicationmenutranslator.h"
#include "librarysearch.h"
#include "partmatching.h"
#include "uitextcatalog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace ComponentLibrary {

namespace {

// Keys stored under kTreeKeyRole tell refreshComponentList what a tree row stands for: "all" for
// both sources, a prefix plus "*" for a whole branch, a prefix plus a name for one library.
// "external:Sensors" thus limits the footprint list to the KiCad library "Sensors".
const QString kAllKey = QStringLiteral("all");
const QString kBuiltinPrefix = QStringLiteral("builtin:");
const QString kExternalPrefix = QStringLiteral("external:");

// updateNavigation strips this " (12)" suffix again with a regular expression, so the two formats
// must be changed together.
QString withCount(const QString &name, qsizetype count) {
    return name + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

// The item has no parent yet; it belongs to the caller until it is added to the tree or to another
// item.
QTreeWidgetItem *treeItem(const QString &text, const QString &key) {
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kTreeKeyRole, key);
    return item;
}

// A disabled row without id or external key, shown when nothing matches. The disabled flag is what
// the rest of the panel relies on: restoreSelection does not pick it, resolveFootprintItem yields
// nothing for it and updateResultCount counts it as zero.
LibraryListRow placeholderRow(int language) {
    LibraryListRow row;
    row.text = uiText(115, language);
    row.enabled = false;
    return row;
}

} // namespace

// The prefix test ignores case, so "User.Footprint.abc" also lands in User_Footprints. The tree
// and the footprint list both group through this function, which keeps the tree counts and the
// filtered rows in agreement.
QString Panel::footprintLibraryGroup(const QString &footprintId) {
    if (footprintId.toLower().startsWith(QLatin1String("user.footprint.")))
        return QStringLiteral("User_Footprints");
    return packageLibraryCategory(footprintId);
}

// The order lists hold positions in m_catalog, so they are recomputed right after the copy and
// before anything walks them. Filters and tree are refilled before the lists because
// refreshComponentList reads their current values. Pointers obtained earlier from findComponent or
// findFootprint must not be used after this call.
void Panel::setCatalog(const ComponentCatalog &catalog, const QString &libraryRoot) {
    m_catalog = catalog;
    m_componentOrder = componentResultOrder(m_catalog);
    m_footprintOrder = footprintResultOrder(m_catalog);
    m_libraryRoot = libraryRoot;
    m_packageIndex = buildPackageIndex(m_catalog, m_external);
    rebuildFilters();
    rebuildLibraryTree();
    refreshDetectedParts();
    refreshComponentList();
    updateNavigation();
}

// Maps keys to positions in the new entry list; if two entries share a key, the later one wins
// because insert replaces. The filter boxes are left alone, since their contents come from the
// catalog only.
void Panel::setExternalFootprints(const ExternalFootprintLibrary &external) {
    m_external = external;
    m_externalIndex.clear();
    m_externalIndex.reserve(m_external.entries.size());
    for (qsizetype i = 0; i < m_external.entries.size(); ++i)
        m_externalIndex.insert(externalFootprintKey(m_external.entries.at(i)), i);
    // The same key may now stand for a different file or changed contents, so the one cached
    // footprint is dropped and read again on demand.
    m_cachedExternalFootprint = FootprintDefinition();
    m_cachedExternalKey.clear();
    m_packageIndex = buildPackageIndex(m_catalog, m_external);
    rebuildLibraryTree();
    refreshDetectedParts();
    refreshComponentList();
    updateNavigation();
}

// The place button is enabled only while a callback is set, hence the update after the exchange.
void Panel::setPlaceComponentCallback(PlaceComponentCallback callback) {
    m_placeComponent = std::move(callback);
    updateActions();
}

void Panel::setPlaceFootprintCallback(PlaceFootprintCallback callback) {
    m_placeFootprint = std::move(callback);
    updateActions();
}

// Remembers the chosen values, refills the three boxes and selects the values again where they
// still exist. Signals stay blocked throughout, because clearing and adding items changes the
// current index and would announce half-filled boxes. The caller refreshes the lists afterwards.
void Panel::rebuildFilters() {
    const QString category = m_categoryFilter->currentData().toString();
    const QString manufacturer = m_manufacturerFilter->currentData().toString();
    const QVariant technologyData = m_technologyFilter->currentData();
    // A box that has not been filled yet has no current data; -1 then selects the entry without a
    // technology restriction.
    const int technology = technologyData.isValid() ? technologyData.toInt() : -1;
    const QSignalBlocker blockCategory(m_categoryFilter);
    const QSignalBlocker blockManufacturer(m_manufacturerFilter);
    const QSignalBlocker blockTechnology(m_technologyFilter);

    m_categoryFilter->clear();
    m_categoryFilter->addItem(catalogText(99), QString());
    for (const QString &name : componentCategories(m_catalog.components))
        m_categoryFilter->addItem(name, name);

    m_manufacturerFilter->clear();
    m_manufacturerFilter->addItem(catalogText(100), QString());
    QSet<QString> distinct;
    for (const ComponentDefinition &component : std::as_const(m_catalog.components)) {
        const QString name = component.manufacturer.trimmed();
        if (!name.isEmpty())
            distinct.insert(name);
    }
    QStringList manufacturers(distinct.cbegin(), distinct.cend());
    // The set yields its names in no fixed order. Sorting ignores case first and then compares
    // exactly, so names differing only in case keep a stable place: "ACME" comes before "Acme".
    std::sort(manufacturers.begin(), manufacturers.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    for (const QString &name : std::as_const(manufacturers))
        m_manufacturerFilter->addItem(name, name);

    m_technologyFilter->clear();
    m_technologyFilter->addItem(catalogText(101), -1);
    m_technologyFilter->addItem(catalogText(102), 0);
    m_technologyFilter->addItem(catalogText(103), 1);
    m_technologyFilter->addItem(catalogText(104), 2);

    // A value that is gone gives index -1 and falls back to the first, unrestricted entry.
    // Technology 1 is found at index 2 and stays selected.
    const auto restore = [](QComboBox *box, const QVariant &data) {
        const int index = box->findData(data, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        box->setCurrentIndex(index < 1 ? 0 : index);
    };
    restore(m_categoryFilter, category);
    restore(m_manufacturerFilter, manufacturer);
    restore(m_technologyFilter, technology);
}

// Remembers the selection as a key, not as an item pointer, because clear deletes the items. The
// tree's signals are blocked while it is refilled, so a caller that changed the data has to
// refresh the lists itself.
void Panel::rebuildLibraryTree() {
    const QString remembered = currentTreeKey();
    const QSignalBlocker blocker(m_libraryTree);
    m_libraryTree->clear();

    // The maps keep their keys sorted, which gives the child rows their order, and a new key
    // starts counting at zero. Footprints in 3 groups plus entries from 5 KiCad libraries make
    // m_libraryCount 8; a library without entries is not counted.
    QMap<QString, qsizetype> groups;
    for (const FootprintDefinition &footprint : std::as_const(m_catalog.footprints))
        ++groups[footprintLibraryGroup(footprint.id)];
    QMap<QString, qsizetype> externalLibraries;
    for (const ExternalFootprintEntry &entry : std::as_const(m_external.entries))
        ++externalLibraries[entry.library];
    m_libraryCount = groups.size() + externalLibraries.size();
    m_footprintTotal = m_catalog.footprints.size() + m_external.entries.size();

    m_libraryTree->addTopLevelItem(treeItem(text("All libraries", "Все библиотеки"), kAllKey));
    QTreeWidgetItem *builtin =
        treeItem(withCount(text("Velmora built-in", "Встроенная Velmora"), m_catalog.footprints.size()),
                 kBuiltinPrefix + QLatin1Char('*'));
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        builtin->addChild(treeItem(withCount(it.key(), it.value()), kBuiltinPrefix + it.key()));
    m_libraryTree->addTopLevelItem(builtin);

    const QString status = m_external.statusMessage.trimmed();
    // The external branch also appears without entries when there is a status message, so the user
    // can read in its tool tip why nothing is listed.
    if (!m_external.entries.isEmpty() || !status.isEmpty()) {
        const QString source =
            m_external.sourceName.trimmed().isEmpty() ? text("External", "Внешняя") : m_external.sourceName;
        QTreeWidgetItem *external =
            treeItem(withCount(source, m_external.entries.size()), kExternalPrefix + QLatin1Char('*'));
        external->setToolTip(0, plainToolTip(status.isEmpty()
                                                 ? m_external.rootDirectory
                                                 : Localization::translateText(m_external.statusMessage, m_language)));
        for (auto it = externalLibraries.cbegin(); it != externalLibraries.cend(); ++it)
            external->addChild(treeItem(withCount(it.key(), it.value()), kExternalPrefix + it.key()));
        m_libraryTree->addTopLevelItem(external);
    }

    // The "All libraries" row is the fallback when the remembered library no longer exists.
    QTreeWidgetItem *current = m_libraryTree->topLevelItem(0);
    for (QTreeWidgetItemIterator it(m_libraryTree); *it; ++it) {
        if ((*it)->data(0, kTreeKeyRole).toString() == remembered) {
            current = *it;
            break;
        }
    }
    m_libraryTree->setCurrentItem(current);
    builtin->setExpanded(true);
}

// Without a current item, as before the first fill, the tree counts as unrestricted.
QString Panel::currentTreeKey() const {
    const QTreeWidgetItem *item = m_libraryTree->currentItem();
    return item ? item->data(0, kTreeKeyRole).toString() : kAllKey;
}

// Rebuilds both result lists from the search texts, the filter boxes and the tree key, whichever
// tab is shown. Stopping the timer first absorbs a pending search, so it does not run a second
// time. The selections are captured before the models get new rows, since replacing the rows would
// lose them.
void Panel::refreshComponentList() {
    m_searchTimer->stop();
    const ListSelection componentSelection = captureSelection(m_componentList);
    const ListSelection footprintSelection = captureSelection(m_footprintList);

    LibrarySearchQuery componentQuery;
    componentQuery.text = m_componentSearchText;
    componentQuery.category = m_categoryFilter->currentData().toString();
    componentQuery.manufacturer = m_manufacturerFilter->currentData().toString();
    const QVariant technology = m_technologyFilter->currentData();
    // The unrestricted entry carries -1 and switches the filter off, while 0 is a real technology
    // value. The separate flag is therefore needed; the number alone cannot say "no filter".
    componentQuery.technologyFilter = technology.isValid() && technology.toInt() >= 0;
    componentQuery.technology = componentQuery.technologyFilter ? technology.toInt() : 0;
    // Category and manufacturer are not passed on, as those boxes apply to components only; the
    // technology choice applies to both queries.
    LibrarySearchQuery footprintQuery;
    footprintQuery.text = m_footprintSearchText;
    footprintQuery.technologyFilter = componentQuery.technologyFilter;
    footprintQuery.technology = componentQuery.technology;

    // Replacing rows and restoring the selection change the current row. While this flag is set
    // onListCurrentChanged ignores that, and the detail view is brought up to date once at the end
    // instead of opening on intermediate rows.
    m_rebuildingLists = true;

    QList<LibraryListRow> components;
    const QStringList componentWords = searchWords(componentQuery.text);
    for (const qsizetype index : std::as_const(m_componentOrder)) {
        const ComponentDefinition &component = m_catalog.components.at(index);
        if (!componentMatches(m_catalog, component, componentQuery, componentWords))
            continue;
        // Manufacturer "Acme" with part number "X1" gives the second line "Acme — X1". If one of
        // them is missing the dash is left out, and if both are, the row has a single line.
        QString detail = component.manufacturer;
        if (!component.part_number.trimmed().isEmpty())
            detail += (detail.isEmpty() ? QString() : QStringLiteral(" — ")) + component.part_number;
        LibraryListRow row;
        row.text = detail.isEmpty() ? component.display_name : component.display_name + QLatin1Char('\n') + detail;
        row.id = component.id;
        row.version = component.version;
        row.toolTip = component.description;
        components.append(row);
    }
    if (components.isEmpty())
        components.append(placeholderRow(m_language));
    m_componentModel->setRows(std::move(components));

    // With "all" both sources are searched and neither name below is set. "builtin:*" searches the
    // catalog alone, and its group "*" is accepted as any group; "builtin:Name" keeps just that
    // group.
    const QString key = currentTreeKey();
    const bool catalogWanted = key == kAllKey || key.startsWith(kBuiltinPrefix);
    const bool externalWanted = key == kAllKey || key.startsWith(kExternalPrefix);
    const QString wantedGroup = key.startsWith(kBuiltinPrefix) ? key.mid(kBuiltinPrefix.size()) : QString();
    const QString wantedLibrary = key.startsWith(kExternalPrefix) ? key.mid(kExternalPrefix.size()) : QString();
    qsizetype matches = 0;
    QList<LibraryListRow> footprints;
    const QStringList footprintWords = searchWords(m_footprintSearchText);
    if (catalogWanted) {
        for (const qsizetype index : std::as_const(m_footprintOrder)) {
            const FootprintDefinition &footprint = m_catalog.footprints.at(index);
            if (!footprintMatches(footprint, footprintQuery, footprintWords))
                continue;
            const QString group = footprintLibraryGroup(footprint.id);
            if (!wantedGroup.isEmpty() && wantedGroup != QLatin1String("*") && group != wantedGroup)
                continue;
            // Matches are counted before the limit is applied, so the total stays exact: 1000
            // matches give 750 rows and a count of 1000. The limit is shared with the KiCad loop
            // below; 700 catalog rows leave room for 50 KiCad rows.
            ++matches;
            if (footprints.size() >= kFootprintListLimit)
                continue;
            LibraryListRow row;
            row.text = group + QLatin1Char(':') + footprint.display_name + QLatin1Char('\n') + footprint.package_name;
            row.id = footprint.id;
            row.version = footprint.version;
            footprints.append(row);
        }
    }
    if (externalWanted) {
        // KiCad entries are tested against the library and the search words only, using the
        // listing's text without opening the footprint files. With no search words all_of is true
        // and the entry passes.
        for (const ExternalFootprintEntry &entry : std::as_const(m_external.entries)) {
            if (!wantedLibrary.isEmpty() && wantedLibrary != QLatin1String("*") && entry.library != wantedLibrary)
                continue;
            // A word holds no white space, so it occurs in "library name" exactly when it occurs in one of them.
            const bool found =
                std::all_of(footprintWords.cbegin(), footprintWords.cend(), [&entry](const QString &word) {
                    return entry.library.contains(word, Qt::CaseInsensitive) ||
                           entry.footprintName.contains(word, Qt::CaseInsensitive);
                });
            if (!found)
                continue;
            ++matches;
            if (footprints.size() >= kFootprintListLimit)
                continue;
            LibraryListRow row;
            row.text = entry.library + QLatin1Char(':') + entry.footprintName;
            row.externalKey = externalFootprintKey(entry);
            row.toolTip = QDir::toNativeSeparators(entry.filePath);
            footprints.append(row);
        }
    }
    // Carries the number of matches beyond the row limit to updateResultCount, so it must be set
    // before that call.
    m_footprintList->setProperty("totalMatchCount", int(matches));
    if (footprints.isEmpty())
        footprints.append(placeholderRow(m_language));
    m_footprintModel->setRows(std::move(footprints));

    // The order matters: followCurrentEntry works on the restored current rows, and
    // updateNavigation comes after it because the path includes the title of the detail page.
    restoreSelection(m_componentList, componentSelection);
    restoreSelection(m_footprintList, footprintSelection);
    updateResultCount();
    followCurrentEntry();
    updateNavigation();
    m_rebuildingLists = false;
}

// Records what the current entry is instead of its row number, since the same entry may sit on
// another row after the rebuild. Without a current entry the identity fields stay empty and
// restoreSelection falls back to the first row.
Panel::ListSelection Panel::captureSelection(const QListView *view) const {
    ListSelection selection;
    const QModelIndex current = view->currentIndex();
    if (current.isValid()) {
        selection.id = current.data(kDefinitionIdRole).toString();
        selection.version = current.data(kDefinitionVersionRole).toString();
        selection.externalKey = current.data(kExternalKeyRole).toString();
    }
    selection.horizontalScroll = view->horizontalScrollBar()->value();
    selection.verticalScroll = view->verticalScrollBar()->value();
    return selection;
}

// The view must use a LibraryListModel, as the cast is unchecked. An entry is found again only if
// id, version and external key all agree; catalog rows have no external key and KiCad rows no id.
// Otherwise the first row becomes current if it is enabled, and with just the placeholder nothing
// is selected.
void Panel::restoreSelection(QListView *view, const ListSelection &selection) {
    const auto *model = static_cast<const LibraryListModel *>(view->model());
    int found = -1;
    if (!selection.id.isEmpty() || !selection.externalKey.isEmpty()) {
        const QList<LibraryListRow> &rows = model->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const LibraryListRow &row = rows.at(i);
            if (row.id == selection.id && row.version == selection.version &&
                row.externalKey == selection.externalKey) {
                found = int(i);
                break;
            }
        }
    }
    QItemSelectionModel *selectionModel = view->selectionModel();
    const int row = found >= 0 ? found : (model->row(0) && model->row(0)->enabled ? 0 : -1);
    if (row >= 0) {
        selectionModel->setCurrentIndex(model->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel->clearSelection();
        selectionModel->clearCurrentIndex();
    }
    // The layout has to be done before scrolling: a scroll bar limits a value to its present
    // range, which would still be that of the old rows. A selection that was not found again
    // scrolls back to the start.
    view->doItemsLayout();
    view->horizontalScrollBar()->setValue(found >= 0 ? selection.horizontalScroll : 0);
    view->verticalScrollBar()->setValue(found >= 0 ? selection.verticalScroll : 0);
}

int Panel::currentRow(const QListView *view) const {
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// The text is stored at once under its own tab and only the rebuild waits. Starting a running
// timer restarts it, so quick typing ends in one rebuild. On the Detected tab neither text
// changes.
void Panel::onSearchTextChanged(const QString &value) {
    const int tab = m_resultTabs->currentIndex();
    if (tab == 0)
        m_componentSearchText = value;
    else if (tab == 1)
        m_footprintSearchText = value;
    // Typing rebuilds the lists once, after a short pause.
    m_searchTimer->start();
}

// A running timer means that a search text is stored but not yet reflected in the lists.
void Panel::flushPendingSearch() {
    if (m_searchTimer->isActive())
        refreshComponentList();
}

// A pending search is carried out before anything reads the lists. This is correct even though the
// tab has already changed, because the two search texts are kept apart and a refresh rebuilds both
// lists.
void Panel::onResultTabChanged(int index) {
    flushPendingSearch();
    closeDetails();
    {
        // Setting the text emits a change signal; unblocked, it could be taken for typing and
        // start a needless rebuild.
        const QSignalBlocker blocker(m_searchEdit);
        m_searchEdit->setText(index == 0 ? m_componentSearchText : m_footprintSearchText);
    }
    m_categoryFilter->setEnabled(index == 0 && !m_loading);
    m_manufacturerFilter->setEnabled(index == 0 && !m_loading);
    updateResultCount();
    followCurrentEntry();
    updateActions();
    updateNavigation();
}

void Panel::followCurrentEntry() {
    switch (m_resultTabs->currentIndex()) {
    case 0:
        showCurrentComponent();
        break;
    case 1:
        showCurrentFootprint();
        break;
    default:
        showCurrentDetectedPart();
        break;
    }
}

// Reacts only to the list of the visible tab and not to changes made by a rebuild. A row of -1
// means no current entry and empties the details.
void Panel::onListCurrentChanged(int tab, int row) {
    if (m_rebuildingLists || m_resultTabs->currentIndex() != tab)
        return;
    if (row < 0)
        clearDetails();
    else
        showComponentDetails();
}

// Clicking the row that is already current changes no selection, so the click itself has to reopen
// a closed detail page.
void Panel::onListClicked() {
    if (!isDetailPageShown())
        showComponentDetails();
}

// The clicked row is made current first, because the place functions act on the current row and
// not on the click position. The action follows the place button's state, and a dismissed menu
// returns null, which never equals the action.
void Panel::showListContextMenu(QListView *view, const QPoint &position, bool components) {
    const QModelIndex index = view->indexAt(position);
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    view->setCurrentIndex(index);
    QMenu menu(this);
    QAction *place = menu.addAction(catalogText(components ? 128 : 129));
    place->setEnabled(m_placeButton->isEnabled());
    if (menu.exec(view->viewport()->mapToGlobal(position)) == place) {
        if (components)
            placeSelectedComponent();
        else
            placeSelectedFootprint();
    }
}

// Needs an exact match of id and version. The pointer refers into m_catalog, so it must not be
// kept beyond the next setCatalog.
const ComponentDefinition *Panel::findComponent(const QString &id, const QString &version) const {
    for (const ComponentDefinition &component : m_catalog.components) {
        if (component.id == id && component.version == version)
            return &component;
    }
    return nullptr;
}

const FootprintDefinition *Panel::findFootprint(const QString &id, const QString &version) const {
    for (const FootprintDefinition &footprint : m_catalog.footprints) {
        if (footprint.id == id && footprint.version == version)
            return &footprint;
    }
    return nullptr;
}

const FootprintDefinition *Panel::defaultFootprint(const ComponentDefinition &component) const {
    return highestVersionFootprint(m_catalog, component.default_footprint_id);
}

const ComponentDefinition *Panel::currentComponent() const {
    const QModelIndex current = m_componentList->currentIndex();
    if (!current.isValid())
        return nullptr;
    return findComponent(current.data(kDefinitionIdRole).toString(), current.data(kDefinitionVersionRole).toString());
}

// An unknown key returns nothing and leaves the error text untouched; a file that cannot be read
// returns nothing after the reader was given the error pointer.
std::optional<FootprintDefinition> Panel::readExternalFootprint(const QString &key, QString *error) {
    const auto found = m_externalIndex.constFind(key);
    if (found == m_externalIndex.cend())
        return std::nullopt;
    FootprintDefinition footprint;
    if (!readKicadFootprint(m_external.entries.at(found.value()), footprint, error))
        return std::nullopt;
    return footprint;
}

// Catalog rows are looked up by id and version, KiCad rows are read from their file. The last
// KiCad footprint read is cached, which matters because updateActions calls this on each update
// and would otherwise read the file again every time.
std::optional<FootprintDefinition> Panel::resolveFootprintItem(int row) {
    const LibraryListRow *entry = m_footprintModel->row(row);
    if (!entry || !entry->enabled)
        return std::nullopt;
    if (entry->externalKey.isEmpty()) {
        if (const FootprintDefinition *footprint = findFootprint(entry->id, entry->version))
            return *footprint;
        return std::nullopt;
    }
    if (entry->externalKey == m_cachedExternalKey && !m_cachedExternalFootprint.id.isEmpty())
        return m_cachedExternalFootprint;
    if (!m_externalIndex.contains(entry->externalKey))
        return std::nullopt;
    QString error;
    const QString key = entry->externalKey;
    const std::optional<FootprintDefinition> footprint = readExternalFootprint(key, &error);
    // The reason goes into the row's tool tip. The cache is emptied and the failure is not
    // remembered, so the next call tries the file again.
    if (!footprint) {
        m_footprintModel->setToolTip(row, error);
        m_cachedExternalKey.clear();
        m_cachedExternalFootprint = FootprintDefinition();
        return std::nullopt;
    }
    m_cachedExternalFootprint = *footprint;
    m_cachedExternalKey = key;
    return footprint;
}

// Shares the one-entry cache with resolveFootprintItem. There is no list row to carry a tool tip
// here, so the error text is not requested, and a failed read leaves the cached footprint in
// place.
std::optional<FootprintDefinition> Panel::resolveCandidateFootprint(const MatchCandidate &candidate) {
    if (!candidate.isExternal()) {
        if (const FootprintDefinition *footprint = findFootprint(candidate.footprintId, candidate.footprintVersion))
            return *footprint;
        return std::nullopt;
    }
    if (candidate.externalKey == m_cachedExternalKey && !m_cachedExternalFootprint.id.isEmpty())
        return m_cachedExternalFootprint;
    const std::optional<FootprintDefinition> footprint = readExternalFootprint(candidate.externalKey, nullptr);
    if (footprint) {
        m_cachedExternalFootprint = *footprint;
        m_cachedExternalKey = candidate.externalKey;
    }
    return footprint;
}

void Panel::placeSelectedComponent() {
    const ComponentDefinition *component = currentComponent();
    if (!component)
        return;
    const FootprintDefinition *footprint = defaultFootprint(*component);
    if (!footprint || !m_placeComponent || m_placementActive)
        return;
    // Both pointers refer into m_catalog. The snapshot holds its own copies, so the callback's
    // data stays valid even if the catalog is replaced while it runs.
    const DefinitionSnapshot snapshot{*component, *footprint};
    closeDetails();
    m_placeComponent(snapshot);
}

void Panel::placeSelectedFootprint() {
    const std::optional<FootprintDefinition> footprint = resolveFootprintItem(currentRow(m_footprintList));
    if (!footprint || !m_placeFootprint || m_placementActive)
        return;
    const FootprintDefinition copy = *footprint;
    closeDetails();
    m_placeFootprint(copy);
}

// Page 0 of the footprint browser is the tree and page 1 the list. The refresh applies the library
// currently selected in the tree.
void Panel::openSelectedLibrary() {
    if (m_resultTabs->currentIndex() != 1)
        return;
    m_footprintBrowser->setCurrentIndex(1);
    refreshComponentList();
    m_footprintList->setFocus();
    updateNavigation();
}

// Goes back one level per call: from the detail page to the list or table of the current tab, then
// from the footprint list to the library tree. On the tree and on the other tabs' lists it does
// nothing.
void Panel::navigateBack() {
    if (isDetailPageShown()) {
        closeDetails();
        const int tab = m_resultTabs->currentIndex();
        if (tab == 0)
            m_componentList->setFocus();
        else if (tab == 1)
            m_footprintList->setFocus();
        else
            m_detectedTable->setFocus();
    } else if (onFootprintListPage()) {
        m_footprintBrowser->setCurrentIndex(0);
        m_libraryTree->setFocus();
        updateNavigation();
    }
}

bool Panel::onFootprintListPage() const {
    return m_resultTabs->currentIndex() == 1 && m_footprintBrowser->currentIndex() == 1;
}

bool Panel::onFootprintTreePage() const {
    return m_resultTabs->currentIndex() == 1 && m_footprintBrowser->currentIndex() == 0;
}

// Derives the visible controls and the path from the current tab, browser page and detail page. It
// also updates the result count and the buttons, so callers need not do that separately.
void Panel::updateNavigation() {
    const int tab = m_resultTabs->currentIndex();
    const bool details = isDetailPageShown();
    m_backButton->setVisible(details || onFootprintListPage());
    m_searchEdit->setVisible(tab == 0 || onFootprintListPage());
    m_categoryFilter->setVisible(tab == 0);
    m_openDetailsButton->setVisible(!details && !onFootprintTreePage());

    QString path = tab == 0   ? text("Components", "Компоненты")
                   : tab == 1 ? text("Footprints", "Посадочные места")
                              : text("Detected", "Распознано");
    if (onFootprintListPage()) {
        // Removes only the count at the end: "Sensors (12)" becomes "Sensors", and "Old (2) (5)"
        // becomes "Old (2)". The text is a temporary copy, so the tree row keeps its count.
        static const QRegularExpression trailingCount(QStringLiteral("\\s+\\(\\d+\\)$"));
        const QTreeWidgetItem *item = m_libraryTree->currentItem();
        path += QStringLiteral("  /  ") +
                (item ? item->text(0).remove(trailingCount) : text("All libraries", "Все библиотеки"));
    }
    const QString title = m_selectionTitle->text().trimmed();
    if (details && !title.isEmpty() && title != QStringLiteral("—"))
        path += QStringLiteral("  /  ") + m_selectionTitle->text();
    m_navigationPath->setText(path);
    m_navigationPath->setToolTip(plainToolTip(path));
    updateResultCount();
    updateActions();
}

void Panel::updateResultCount() {
    const int tab = m_resultTabs->currentIndex();
    if (tab == 2) {
        qsizetype ready = 0;
        qsizetype select = 0;
        // Other statuses appear in the first number only. With 10 table rows, 6 exact matches and
        // 3 package hints, the text says 10 detected, 6 ready, 3 require selection.
        for (const PartMatch &match : std::as_const(m_partMatches)) {
            if (match.status == MatchStatus::ExactMatch)
                ++ready;
            else if (match.status == MatchStatus::PackageHint)
                ++select;
        }
        m_resultCount->setText(
            text("%1 detected; %2 ready; %3 require selection", "%1 распознано; %2 готово; %3 требуют выбора")
                .arg(m_detectedTable->rowCount())
                .arg(ready)
                .arg(select));
        return;
    }
    if (onFootprintTreePage()) {
        m_resultCount->setText(text("%1 libraries; %2 footprints", "%1 библиотек; %2 посадочных мест")
                                   .arg(m_libraryCount)
                                   .arg(m_footprintTotal));
        return;
    }
    const LibraryListModel *model = tab == 0 ? m_componentModel : m_footprintModel;
    const qsizetype rows = model->rowCount();
    // A single disabled row is the placeholder and counts as zero. Only the footprint list can
    // show fewer rows than it matched: 750 rows of 1000 matches read "750 / 1000", while 20 of 20
    // read "20".
    const qsizetype shown = rows == 1 && !model->row(0)->enabled ? 0 : rows;
    const qsizetype total = tab == 1 ? m_footprintList->property("totalMatchCount").toLongLong() : shown;
    const QString count = shown < total ? QStringLiteral("%1 / %2").arg(shown).arg(total) : QString::number(shown);
    m_resultCount->setText(catalogText(127).arg(count));
}

void Panel::updateActions() {
    const int tab = m_resultTabs->currentIndex();
    m_importButton->setEnabled(!m_loading && !m_placementActive && !m_libraryRoot.isEmpty());

    const ComponentDefinition *component = tab == 0 ? currentComponent() : nullptr;
    // Resolving a KiCad row reads its file, so an unreadable footprint leaves the buttons
    // disabled. On the tree page nothing resolves, even if the hidden list has a current row.
    const bool footprintResolves = onFootprintListPage() && resolveFootprintItem(currentRow(m_footprintList));
    const bool componentPlaceable = component && defaultFootprint(*component) && m_placeComponent;
    // A component is set only on tab 0 and a footprint resolves only on tab 1, so at most one side
    // of the condition applies. A component also needs its default footprint in the catalog. A
    // running placement blocks another one but not the details button below.
    m_placeButton->setEnabled(!m_loading && !m_placementActive &&
                              (componentPlaceable || (footprintResolves && m_placeFootprint)));
    m_placeButton->setText(catalogText(tab == 0 ? 128 : 129));

    const int detectedRow = tab == 2 ? currentDetectedRow() : -1;
    m_openDetailsButton->setEnabled(!m_loading && (component || footprintResolves || showableMatch(detectedRow)));
    updatePlacementBar();
}

} // namespace ComponentLibrary
