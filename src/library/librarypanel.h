#pragma once

#include "catalogimport.h"
#include "componentcatalog.h"
#include "kicadfootprintreader.h"
#include "librarylistmodel.h"
#include "partmatching.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DesktopOpener;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QComboBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class UserPrompts;

// The widget inside the main window's "Component Library" dock: the user's component library (components,
// footprints, installed KiCad footprints), the parts recognised on the active layer, the detail page of one
// entry and, while a component is being placed, the placement bar. It works on copies of the catalog and of the
// KiCad listing, never writes the library or the project itself, and answers its owner only through the
// callbacks it was given. Pack import and the footprint editor write the library and hand the new catalog back.
namespace ComponentLibrary {

class Panel : public QWidget {
public:
    using PlaceComponentCallback = std::function<void(const DefinitionSnapshot &)>;
    using PlaceFootprintCallback = std::function<void(const FootprintDefinition &)>;
    using VisibilityCallback = std::function<void(bool)>;
    using ActionCallback = std::function<void()>;
    using ValueCallback = std::function<void(double)>;

    // The current entry of a result list, kept across a rebuild of the list.
    struct ListSelection {
        QString id;
        QString version;
        QString externalKey;
        int horizontalScroll = 0;
        int verticalScroll = 0;
    };

    // How long typing in the search field waits before the lists are rebuilt.
    static constexpr int kSearchDelayMs = 250;
    // The footprint list shows at most this many entries; further matches are only counted.
    static constexpr int kFootprintListLimit = 750;

    explicit Panel(QWidget *parent = nullptr);
    ~Panel() override;

    // The prompts and the desktop opener the panel asks through (null: the toolkit's dialogs and the desktop's
    // services), and the application settings store of the dialogs it opens. Not owned.
    void setServices(UserPrompts *prompts, DesktopOpener *opener, const QString &settingsPath = QString());

    // Language and states.
    void setLanguage(int language);
    int language() const { return m_language; }
    void retranslate();
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setStorageWarning(const QString &text);
    QString storageWarning() const { return m_storageWarning; }

    // Import of a catalog pack from the dock, and the footprint editor on the library.
    void promptCatalogImport();
    bool importCatalogDirectory(const QString &packDirectory);
    bool isImportRunning() const;
    void editFootprints();

    // What the owner feeds in.
    void setCatalog(const ComponentCatalog &catalog, const QString &libraryRoot);
    void setExternalFootprints(const ExternalFootprintLibrary &external);
    void setDetectedParts(const QList<DetectedPart> &parts);
    const ComponentCatalog &catalog() const { return m_catalog; }
    const ExternalFootprintLibrary &externalFootprints() const { return m_external; }
    QString libraryRoot() const { return m_libraryRoot; }
    const QList<PartMatch> &partMatches() const { return m_partMatches; }
    const PackageIndex &packageIndex() const { return m_packageIndex; }

    // Callbacks of the owner; each setter replaces the previous one, an empty one disables its action.
    void setPlaceComponentCallback(PlaceComponentCallback callback);
    void setPlaceFootprintCallback(PlaceFootprintCallback callback);
    void setDetailsVisibilityCallback(VisibilityCallback callback);
    void setPlacementButtonCallbacks(ActionCallback rotate, ActionCallback mirror, ActionCallback accept,
                                     ActionCallback cancel);
    // Calls a non-empty step callback at once with the current step.
    void setRotationCallbacks(ValueCallback step, ValueCallback angle);

    // Entry points of the main window.
    void showComponentBrowser();
    void showFootprintBrowser();
    void showDetectedPart(int detectedIndex);
    void setPlacementActive(bool active, bool positioned);
    void setPlacementRotation(double degrees);
    bool isPlacementActive() const { return m_placementActive; }
    bool isPositionFixed() const { return m_positionFixed; }

    // Browsing.
    void rebuildFilters();
    void rebuildLibraryTree();
    void refreshComponentList();
    void placeSelectedComponent();
    void placeSelectedFootprint();
    void openSelectedLibrary();
    void navigateBack();
    void updateNavigation();
    void updateActions();
    void updateResultCount();

    // Lookups.
    const ComponentDefinition *findComponent(const QString &id, const QString &version) const;
    const FootprintDefinition *findFootprint(const QString &id, const QString &version) const;
    // The component's default footprint: of that id, the highest version (numerically by dotted parts).
    const FootprintDefinition *defaultFootprint(const ComponentDefinition &component) const;
    // The footprint of a footprint list row (a KiCad entry is read on demand); none for the placeholder or a
    // KiCad file that cannot be read (the row's tool tip then says why).
    std::optional<FootprintDefinition> resolveFootprintItem(int row);
    std::optional<FootprintDefinition> resolveCandidateFootprint(const MatchCandidate &candidate);

    // The detail page.
    void showComponentDetails();
    void closeDetails();
    bool isDetailPageShown() const;
    void clearDetails();
    void showComponent(const ComponentDefinition &component);
    void showFootprint(const FootprintDefinition &footprint);
    void showCurrentComponent();
    void showCurrentFootprint();
    void showCurrentDetectedPart();
    void openDatasheet(bool local);
    void updateDatasheetButtons();

    // The Detected tab.
    void refreshDetectedParts();
    void revealDetectedPart();

    static QString footprintLibraryGroup(const QString &footprintId);
    // "%1 x %2 mm" with 3 decimals, in the language.
    static QString formatSizeMm(const QSizeF &size, int language = 0);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWidgets();
    void wireWidgets();
    QString text(const char *english, const char *russian) const;
    QString catalogText(int id) const;
    QString storageWarningText() const;

    // Browsing internals.
    ListSelection captureSelection(const QListView *view) const;
    void restoreSelection(QListView *view, const ListSelection &selection);
    int currentRow(const QListView *view) const;
    const ComponentDefinition *currentComponent() const;
    std::optional<FootprintDefinition> readExternalFootprint(const QString &key, QString *error);
    QString currentTreeKey() const;
    bool onFootprintListPage() const;
    bool onFootprintTreePage() const;
    void onSearchTextChanged(const QString &text);
    void flushPendingSearch();
    void onResultTabChanged(int index);
    void onListCurrentChanged(int tab, int row);
    void onListClicked();
    void showListContextMenu(QListView *view, const QPoint &position, bool components);
    void followCurrentEntry();
    void updatePlacementBar();
    void paintFootprintPreview(const FootprintDefinition *footprint);
    void fitPreview();
    void fillProperties(const QList<QPair<QString, QString>> &rows);
    void fillDatasheets(const ComponentDefinition *component);
    void showComponentImage(const ComponentDefinition *component);
    void onImportFinished();
    void onCatalogSaved(const ComponentCatalog &catalog);
    bool showableMatch(int row) const;
    int currentDetectedRow() const;

    ComponentCatalog m_catalog;
    // The catalog's definitions in result order, computed once per catalog so that a search only filters.
    QList<qsizetype> m_componentOrder;
    QList<qsizetype> m_footprintOrder;
    ExternalFootprintLibrary m_external;
    QHash<QString, qsizetype> m_externalIndex; // external key -> index of the entry
    qsizetype m_libraryCount = 0;              // library groups with a footprint plus KiCad libraries
    qsizetype m_footprintTotal = 0;            // catalog footprints plus KiCad entries
    QList<DetectedPart> m_detectedParts;
    QList<PartMatch> m_partMatches;
    PackageIndex m_packageIndex;
    FootprintDefinition m_cachedExternalFootprint;
    QString m_cachedExternalKey;
    QString m_libraryRoot;
    QString m_shownComponentId;
    QString m_shownComponentVersion;
    QString m_storageWarning;
    QString m_componentSearchText;
    QString m_footprintSearchText;
    QByteArray m_savedSplitterState;
    int m_language = 0;

    UserPrompts *m_prompts = nullptr;
    DesktopOpener *m_opener = nullptr;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    std::unique_ptr<DesktopOpener> m_ownOpener;
    QString m_settingsPath;

    QLabel *m_readOnlyHint = nullptr;
    QLabel *m_storageWarningLabel = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QComboBox *m_categoryFilter = nullptr;
    QComboBox *m_manufacturerFilter = nullptr;
    QComboBox *m_technologyFilter = nullptr;
    QLabel *m_resultCount = nullptr;
    QPushButton *m_backButton = nullptr;
    QLabel *m_navigationPath = nullptr;
    QPushButton *m_openDetailsButton = nullptr;
    QPushButton *m_placeButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QLabel *m_importStatus = nullptr;
    QFutureWatcher<CatalogImportResult> *m_importWatcher = nullptr;
    QWidget *m_placementBar = nullptr;
    QDoubleSpinBox *m_rotationStep = nullptr;
    QDoubleSpinBox *m_rotationAngle = nullptr;
    QLabel *m_stepLabel = nullptr;
    QLabel *m_angleLabel = nullptr;
    ValueCallback m_rotationStepCallback;
    ValueCallback m_rotationAngleCallback;
    QLabel *m_placementHint = nullptr;
    QPushButton *m_rotateButton = nullptr;
    QPushButton *m_mirrorButton = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QSplitter *m_contentSplitter = nullptr;
    QWidget *m_detailPage = nullptr;
    QTabWidget *m_resultTabs = nullptr;
    QListView *m_componentList = nullptr;
    QListView *m_footprintList = nullptr;
    LibraryListModel *m_componentModel = nullptr;
    LibraryListModel *m_footprintModel = nullptr;
    QTreeWidget *m_libraryTree = nullptr;
    QStackedWidget *m_footprintBrowser = nullptr;
    QTableWidget *m_detectedTable = nullptr;
    QLabel *m_selectionTitle = nullptr;
    QTabWidget *m_detailTabs = nullptr;
    QWidget *m_detailPages[5] = {};
    QGraphicsView *m_previewView = nullptr;
    QGraphicsScene *m_previewScene = nullptr;
    QTableWidget *m_properties = nullptr;
    QTableWidget *m_pinsPads = nullptr;
    QListWidget *m_datasheetList = nullptr;
    QPushButton *m_openOfficial = nullptr;
    QPushButton *m_openLocal = nullptr;
    QLabel *m_imagePreview = nullptr;

    bool m_placementActive = false;
    bool m_positionFixed = false;
    bool m_loading = false;
    // True while the result lists are rebuilt: their current-row reactions stay silent.
    bool m_rebuildingLists = false;
    QTimer *m_searchTimer = nullptr;

    PlaceComponentCallback m_placeComponent;
    PlaceFootprintCallback m_placeFootprint;
    VisibilityCallback m_detailsVisibility;
    ActionCallback m_rotate;
    ActionCallback m_mirror;
    ActionCallback m_accept;
    ActionCallback m_cancel;
};

} // namespace ComponentLibrary
