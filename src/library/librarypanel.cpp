/*
 * Builds and runs the library browser: search and filters above, a splitter with result tabs and a
 * detail page, and a placement bar below. User input arrives through signals, wired once after the
 * widgets exist, and leads to a list refresh, a detail view or a callback set by the owner. A
 * catalog import runs on a worker thread and comes back through a future watcher, with the loading
 * flag barring a second import or an edit in the meantime. Footprint edits run in a modal dialog
 * whose saves replace the shown catalog. Tab and page positions serve as fixed indexes across the
 * code, so their order matters.
 */
#include "librarypanel.h"

#include "applicationmenutranslator.h"
#include "catalogfile.h"
#include "desktopopener.h"
#include "footprinteditordialog.h"
#include "librarydialogservices.h"
#include "qtuserprompts.h"
#include "uitextcatalog.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace ComponentLibrary {

namespace {

// The import task: its own copies of the two folders; an exception becomes a failed result.
CatalogImportResult runImportTask(const QString &packDirectory, const QString &libraryRoot) {
    // Runs on a pool thread, so nothing here may touch a widget. The text for an exception goes
    // into the result's message field, the same field onImportFinished shows after a refused
    // import, so both kinds of failure reach the user the same way.
    return WorkerGuard::run([&] { return importCatalogPack(packDirectory, libraryRoot); },
                            QStringLiteral("Unexpected error while importing the catalog."),
                            WorkerGuard::failedWith(&CatalogImportResult::message));
}

// Plain text is forced because a QLabel guesses the format by default: a library name holding
// something like <b>R1</b> would be rendered as markup instead of being shown as written.
QLabel *plainLabel(QWidget *parent, const QString &objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts without rows. A column count of 0, as for the pins and pads table, leaves the columns to
// be set when the table is filled.
QTableWidget *readOnlyTable(QWidget *parent, const QString &objectName, int columns) {
    auto *table = new QTableWidget(0, columns, parent);
    table->setObjectName(objectName);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The view takes ownership of neither model nor delegate: the model belongs to whoever made it,
// and the delegate is freed with the view because the view is its parent. The model is set here,
// before wireWidgets connects to the selection model, since setting another model later would
// bring a new selection model without those connections.
QListView *resultList(QWidget *parent, const QString &objectName, LibraryListModel *model) {
    auto *view = new QListView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setItemDelegate(new TwoLineDelegate(view));
    // Lets the view measure one row and reuse the size for the rest, which keeps long lists quick.
    // It holds as long as the delegate gives rows the same height.
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setTextElideMode(Qt::ElideRight);
    Localization::keepUserTexts(view);
    return view;
}

} // namespace

// The order matters. The timer and the widgets must exist before wireWidgets connects them, and
// retranslate writes into widgets that buildWidgets made. The package index is built from the
// catalog before the detected parts and the list are refreshed, and the panel starts with its
// details closed.
Panel::Panel(QWidget *parent) : QWidget(parent) {
    m_searchTimer = new QTimer(this);
    m_searchTimer->setObjectName(QStringLiteral("componentLibrarySearchTimer"));
    // Single shot, so one pause in typing leads to one refresh; the Return key bypasses the wait
    // through flushPendingSearch.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    setServices(nullptr, nullptr);
    buildWidgets();
    wireWidgets();
    retranslate();
    rebuildFilters();
    rebuildLibraryTree();
    m_packageIndex = buildPackageIndex(m_catalog, m_external);
    refreshDetectedParts();
    refreshComponentList();
    closeDetails();
}

// Waiting blocks the calling thread until the import ends, because a function started with
// QtConcurrent::run cannot be cancelled. The watcher is a child of the panel and is destroyed
// after this body, so it is still valid here.
Panel::~Panel() {
    // The import task works on its own copies, but its result must not arrive at a panel that is gone.
    if (m_importWatcher && m_importWatcher->isRunning())
        m_importWatcher->waitForFinished();
}

// Services passed in stay owned by the caller and must outlive their use here. A null argument
// selects the panel's own Qt version, created on first need and then kept, so switching back and
// forth makes no second one. The settings path is replaced on each call, also when both services
// are null.
void Panel::setServices(UserPrompts *prompts, DesktopOpener *opener, const QString &settingsPath) {
    if (prompts) {
        m_prompts = prompts;
    } else {
        if (!m_ownPrompts)
            m_ownPrompts = std::make_unique<QtUserPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    if (opener) {
        m_opener = opener;
    } else {
        if (!m_ownOpener)
            m_ownOpener = std::make_unique<QtDesktopOpener>();
        m_opener = m_ownOpener.get();
    }
    m_settingsPath = settingsPath;
}

// Russian is chosen by its language value; any other value falls back to English. Both literals
// are read as UTF-8, which the Cyrillic strings depend on.
QString Panel::text(const char *english, const char *russian) const {
    return QString::fromUtf8(m_language == kLanguageRussian ? russian : english);
}

QString Panel::catalogText(int id) const {
    return uiText(id, m_language);
}

// Translates when asked rather than when the warning is stored, so a language switch can rebuild
// the text from the untouched original. A warning of two lines gives the caption, a colon, the
// first line translated, and the second below it.
QString Panel::storageWarningText() const {
    // The load's own messages are known to the phrase tables; each line follows the language on its own.
    QStringList lines = m_storageWarning.split(QLatin1Char('\n'));
    // Taken by reference so that the translation replaces the entry in the list that is joined
    // below.
    for (QString &line : lines)
        line = Localization::translateText(line, m_language);
    return catalogText(126) + QStringLiteral(": ") + lines.join(QLatin1Char('\n'));
}

// Creates the widgets with their object names and leaves captions to retranslate. It must run once
// and before wireWidgets. Values set here, such as the rotation step of 5, reach no callback
// because nothing is connected yet.
void Panel::buildWidgets() {
    setObjectName(QStringLiteral("componentLibraryPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto *navigation = new QHBoxLayout;
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(4);
    m_backButton = new QPushButton(this);
    m_backButton->setObjectName(QStringLiteral("componentLibraryNavigationBack"));
    m_backButton->setFixedWidth(30);
    navigation->addWidget(m_backButton);
    m_navigationPath = plainLabel(this, QStringLiteral("componentLibraryNavigationPath"));
    m_navigationPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_navigationPath->setWordWrap(true);
    Localization::keepUserTexts(m_navigationPath);
    navigation->addWidget(m_navigationPath, 1);
    layout->addLayout(navigation);

    m_readOnlyHint = plainLabel(this, QStringLiteral("componentLibraryReadOnlyHint"));
    m_readOnlyHint->setWordWrap(true);
    m_readOnlyHint->hide();
    layout->addWidget(m_readOnlyHint);

    m_storageWarningLabel = plainLabel(this, QStringLiteral("componentLibraryStorageWarning"));
    m_storageWarningLabel->setWordWrap(true);
    // The selector limits the border and padding to labels, so a tool tip of this label does not
    // inherit them.
    m_storageWarningLabel->setStyleSheet(
        QStringLiteral("QLabel { color: #ffd166; border: 1px solid #8a6d20; padding: 4px; }"));
    m_storageWarningLabel->hide();
    Localization::keepUserTexts(m_storageWarningLabel);
    layout->addWidget(m_storageWarningLabel);

    m_importButton = new QPushButton(this);
    m_importButton->setObjectName(QStringLiteral("componentLibraryImportCatalog"));
    layout->addWidget(m_importButton);

    m_importStatus = plainLabel(this, QStringLiteral("componentLibraryImportStatus"));
    m_importStatus->setWordWrap(true);
    m_importStatus->hide();
    Localization::keepUserTexts(m_importStatus);
    layout->addWidget(m_importStatus);
    // Made once and reused for each import; importCatalogDirectory only gives it a new future, so
    // the connection made in wireWidgets stays good.
    m_importWatcher = new QFutureWatcher<CatalogImportResult>(this);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("componentLibrarySearchEdit"));
    m_searchEdit->setClearButtonEnabled(true);
    Localization::keepUserTexts(m_searchEdit);
    layout->addWidget(m_searchEdit);

    auto *filters = new QHBoxLayout;
    m_categoryFilter = new QComboBox(this);
    m_categoryFilter->setObjectName(QStringLiteral("componentLibraryCategoryFilter"));
    Localization::keepUserTexts(m_categoryFilter);
    filters->addWidget(m_categoryFilter, 1);
    layout->addLayout(filters);
    // This filter and the technology filter are in no layout and stay hidden, yet they are filled
    // objects like the category filter: wireWidgets connects all three to the same refresh. If one
    // is ever shown, it needs a place in the filter row first, or it would sit at the panel's top
    // left corner.
    m_manufacturerFilter = new QComboBox(this);
    m_manufacturerFilter->setObjectName(QStringLiteral("componentLibraryManufacturerFilter"));
    m_manufacturerFilter->hide();
    Localization::keepUserTexts(m_manufacturerFilter);
    m_technologyFilter = new QComboBox(this);
    m_technologyFilter->setObjectName(QStringLiteral("componentLibraryTechnologyFilter"));
    m_technologyFilter->hide();

    m_resultCount = plainLabel(this, QStringLiteral("componentLibraryResultCount"));
    layout->addWidget(m_resultCount);

    m_contentSplitter = new QSplitter(Qt::Horizontal, this);
    m_contentSplitter->setObjectName(QStringLiteral("componentLibraryContentSplitter"));
    // Keeps the user from dragging either side down to nothing, which would look like a lost page.
    m_contentSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_contentSplitter, 1);

    auto *browserPage = new QWidget(m_contentSplitter);
    browserPage->setObjectName(QStringLiteral("componentLibraryBrowserPage"));
    auto *browserLayout = new QVBoxLayout(browserPage);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    // The order of the tabs added below is a contract: 0 is components, 1 footprints, 2 detected
    // parts. The captions, the place button and the signal handlers compare against these numbers.
    m_resultTabs = new QTabWidget(browserPage);
    m_resultTabs->setObjectName(QStringLiteral("componentLibraryResultTabs"));
    browserLayout->addWidget(m_resultTabs);

    m_componentModel = new LibraryListModel(this);
    m_componentList = resultList(m_resultTabs, QStringLiteral("componentLibraryComponentList"), m_componentModel);
    m_resultTabs->addTab(m_componentList, QString());

    auto *footprintPage = new QWidget(m_resultTabs);
    auto *footprintLayout = new QHBoxLayout(footprintPage);
    footprintLayout->setContentsMargins(0, 0, 0, 0);
    footprintLayout->setSpacing(4);
    // The stack holds the library tree at index 0 and the footprint list at index 1.
    // onCatalogSaved reads this index to decide which of the two gets the focus.
    m_footprintBrowser = new QStackedWidget(footprintPage);
    m_footprintBrowser->setObjectName(QStringLiteral("componentLibraryFootprintBrowserStack"));
    m_libraryTree = new QTreeWidget(m_footprintBrowser);
    m_libraryTree->setObjectName(QStringLiteral("componentLibraryFootprintLibraryTree"));
    m_libraryTree->setHeaderHidden(true);
    m_libraryTree->setRootIsDecorated(true);
    Localization::keepUserTexts(m_libraryTree);
    m_footprintBrowser->addWidget(m_libraryTree);
    m_footprintModel = new LibraryListModel(this);
    m_footprintList = resultList(m_footprintBrowser, QStringLiteral("componentLibraryFootprintList"), m_footprintModel);
    m_footprintBrowser->addWidget(m_footprintList);
    footprintLayout->addWidget(m_footprintBrowser);
    m_resultTabs->addTab(footprintPage, QString());

    m_detectedTable = readOnlyTable(m_resultTabs, QStringLiteral("componentLibraryDetectedPartsTable"), 4);
    m_detectedTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_detectedTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_detectedTable->verticalHeader()->hide();
    Localization::keepUserTexts(m_detectedTable);
    m_resultTabs->addTab(m_detectedTable, QString());

    m_detailPage = new QWidget(m_contentSplitter);
    m_detailPage->setObjectName(QStringLiteral("componentLibraryDetailPage"));
    auto *detailLayout = new QVBoxLayout(m_detailPage);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_selectionTitle = plainLabel(m_detailPage, QStringLiteral("componentLibrarySelectionTitle"));
    QFont titleFont = m_selectionTitle->font();
    titleFont.setWeight(QFont::Bold);
    m_selectionTitle->setFont(titleFont);
    m_selectionTitle->setWordWrap(true);
    Localization::keepUserTexts(m_selectionTitle);
    detailLayout->addWidget(m_selectionTitle);
    m_detailTabs = new QTabWidget(m_detailPage);
    m_detailTabs->setObjectName(QStringLiteral("componentLibraryDetailTabs"));
    detailLayout->addWidget(m_detailTabs, 1);
    // The reference to the pointer is needed: a plain copy would leave the array entries unset.
    // Each page gets its layout here, and the code below relies on it when it adds to layout().
    // The positions are preview, properties, pins and pads, datasheets and image, matching the run
    // of caption numbers in retranslate.
    for (QWidget *&page : m_detailPages) {
        page = new QWidget(m_detailTabs);
        new QVBoxLayout(page);
        m_detailTabs->addTab(page, QString());
    }

    // The view does not own its scene, so the panel is made the parent to free it.
    m_previewScene = new QGraphicsScene(this);
    m_previewView = new QGraphicsView(m_previewScene, m_detailPages[0]);
    m_previewView->setObjectName(QStringLiteral("componentLibraryFootprintPreview"));
    m_previewView->setRenderHint(QPainter::Antialiasing);
    m_previewView->setDragMode(QGraphicsView::ScrollHandDrag);
    m_previewView->setBackgroundBrush(QColor(QStringLiteral("#11171b")));
    m_detailPages[0]->layout()->addWidget(m_previewView);

    m_properties = readOnlyTable(m_detailPages[1], QStringLiteral("componentLibraryProperties"), 2);
    m_properties->horizontalHeader()->hide();
    m_properties->verticalHeader()->hide();
    Localization::keepUserTexts(m_properties);
    m_detailPages[1]->layout()->addWidget(m_properties);

    // No columns yet, unlike the two fixed ones of the property table.
    m_pinsPads = readOnlyTable(m_detailPages[2], QStringLiteral("componentLibraryPinsPads"), 0);
    m_pinsPads->setSelectionBehavior(QAbstractItemView::SelectRows);
    Localization::keepUserTexts(m_pinsPads);
    m_detailPages[2]->layout()->addWidget(m_pinsPads);

    m_datasheetList = new QListWidget(m_detailPages[3]);
    m_datasheetList->setObjectName(QStringLiteral("componentLibraryDatasheetList"));
    Localization::keepUserTexts(m_datasheetList);
    m_detailPages[3]->layout()->addWidget(m_datasheetList);
    auto *datasheetButtons = new QHBoxLayout;
    m_openOfficial = new QPushButton(m_detailPages[3]);
    m_openOfficial->setObjectName(QStringLiteral("componentLibraryOpenOfficial"));
    m_openLocal = new QPushButton(m_detailPages[3]);
    m_openLocal->setObjectName(QStringLiteral("componentLibraryOpenLocal"));
    datasheetButtons->addWidget(m_openOfficial);
    datasheetButtons->addWidget(m_openLocal);
    // layout() returns the base QLayout, which has no addLayout. The cast holds because the loop
    // above gave each detail page a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_detailPages[3]->layout())->addLayout(datasheetButtons);

    m_imagePreview = plainLabel(m_detailPages[4], QStringLiteral("componentLibraryImagePreview"));
    m_imagePreview->setAlignment(Qt::AlignCenter);
    m_imagePreview->setMinimumSize(240, 180);
    m_imagePreview->setWordWrap(true);
    Localization::keepUserTexts(m_imagePreview);
    m_detailPages[4]->layout()->addWidget(m_imagePreview);

    m_contentSplitter->setStretchFactor(0, 1);
    m_contentSplitter->setStretchFactor(1, 1);
    // The sizes are starting widths for when both sides are visible. The detail page is hidden
    // right after, so at first the browser takes the whole width.
    m_contentSplitter->setSizes({320, 420});
    m_detailPage->hide();

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    m_openDetailsButton = new QPushButton(this);
    m_openDetailsButton->setObjectName(QStringLiteral("componentLibraryOpenDetails"));
    actions->addWidget(m_openDetailsButton);
    m_placeButton = new QPushButton(this);
    m_placeButton->setObjectName(QStringLiteral("componentLibraryPlaceComponent"));
    m_placeButton->setEnabled(false);
    actions->addWidget(m_placeButton, 1);
    layout->addLayout(actions);

    m_placementBar = new QWidget(this);
    m_placementBar->setObjectName(QStringLiteral("componentLibraryPlacementBar"));
    // Makes the bar paint the background and border from its style sheet. The selector names this
    // one object, so the buttons and boxes inside keep their normal look.
    m_placementBar->setAttribute(Qt::WA_StyledBackground, true);
    m_placementBar->setStyleSheet(QStringLiteral("QWidget#componentLibraryPlacementBar { background: #17262d; border: "
                                                 "1px solid #3a8996; border-radius: 3px; }"));
    m_placementBar->hide();
    auto *barLayout = new QVBoxLayout(m_placementBar);
    barLayout->setContentsMargins(5, 5, 5, 5);
    barLayout->setSpacing(4);
    m_placementHint = plainLabel(m_placementBar, QStringLiteral("componentLibraryPlacementHint"));
    m_placementHint->setWordWrap(true);
    barLayout->addWidget(m_placementHint);
    auto *rotationRow = new QHBoxLayout;
    m_stepLabel = plainLabel(m_placementBar, QString());
    m_rotationStep = new QDoubleSpinBox(m_placementBar);
    m_rotationStep->setObjectName(QStringLiteral("componentPlacementRotationStep"));
    m_rotationStep->setDecimals(3);
    // The smallest step, 0.001, is the smallest value three decimals can show, so a step can never
    // be zero or negative.
    m_rotationStep->setRange(0.001, 180.0);
    m_rotationStep->setValue(5.0);
    m_rotationStep->setSuffix(QStringLiteral("°"));
    m_angleLabel = plainLabel(m_placementBar, QString());
    m_rotationAngle = new QDoubleSpinBox(m_placementBar);
    m_rotationAngle->setObjectName(QStringLiteral("componentPlacementRotationAngle"));
    m_rotationAngle->setDecimals(3);
    m_rotationAngle->setRange(-360.0, 360.0);
    m_rotationAngle->setValue(0.0);
    m_rotationAngle->setSuffix(QStringLiteral("°"));
    // Without this, typing 90 would report 9 first and then 90, turning the part twice. Now the
    // value is reported once typing is finished; the arrow buttons still report at once.
    m_rotationAngle->setKeyboardTracking(false);
    rotationRow->addWidget(m_stepLabel);
    rotationRow->addWidget(m_rotationStep);
    rotationRow->addWidget(m_angleLabel);
    rotationRow->addWidget(m_rotationAngle);
    barLayout->addLayout(rotationRow);
    auto *buttonRow = new QHBoxLayout;
    const auto barButton = [this](const QString &name) {
        auto *button = new QPushButton(m_placementBar);
        button->setObjectName(name);
        return button;
    };
    m_rotateButton = barButton(QStringLiteral("componentLibraryRotatePlacement"));
    m_mirrorButton = barButton(QStringLiteral("componentLibraryMirrorPlacement"));
    m_acceptButton = barButton(QStringLiteral("componentLibraryAcceptPlacement"));
    m_cancelButton = barButton(QStringLiteral("componentLibraryCancelPlacement"));
    buttonRow->addWidget(m_rotateButton);
    buttonRow->addWidget(m_mirrorButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_acceptButton);
    buttonRow->addWidget(m_cancelButton);
    barLayout->addLayout(buttonRow);
    layout->addWidget(m_placementBar);
}

// Must run once, after buildWidgets: a second run would double each connection and every action
// with it. The panel is the context object throughout, so the connections end with it.
void Panel::wireWidgets() {
    // Connected before any future is set, so even an import that ends at once is not missed.
    connect(m_importWatcher, &QFutureWatcher<CatalogImportResult>::finished, this, [this] { onImportFinished(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { promptCatalogImport(); });
    // The callback is looked up at the time of the change, so the owner may set it after
    // construction or leave it empty. The signal also fires when code changes the value, not just
    // the user, and the same holds for the angle below.
    connect(m_rotationStep, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_rotationStepCallback)
            m_rotationStepCallback(value);
    });
    connect(m_rotationAngle, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_rotationAngleCallback)
            m_rotationAngleCallback(value);
    });
    connect(m_backButton, &QPushButton::clicked, this, [this] { navigateBack(); });
    connect(m_openDetailsButton, &QPushButton::clicked, this, [this] { showComponentDetails(); });

    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &value) { onSearchTextChanged(value); });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { flushPendingSearch(); });
    connect(m_searchTimer, &QTimer::timeout, this, [this] { refreshComponentList(); });
    for (QComboBox *filter : {m_categoryFilter, m_manufacturerFilter, m_technologyFilter})
        connect(filter, &QComboBox::currentIndexChanged, this, [this] { refreshComponentList(); });
    connect(m_resultTabs, &QTabWidget::currentChanged, this, [this](int index) { onResultTabChanged(index); });

    // An invalid index, as after the current row is gone, becomes -1. The first argument is the
    // tab the list belongs to: 0 for components, 1 for footprints.
    connect(m_componentList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onListCurrentChanged(0, current.isValid() ? current.row() : -1); });
    connect(m_footprintList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onListCurrentChanged(1, current.isValid() ? current.row() : -1); });
    // A click on the row that is already current changes no row, so the connections above stay
    // silent; clicked and activated (Enter, for one) cover that case. A double click may deliver
    // both signals, so onListClicked has to bear being called twice.
    for (QListView *list : {m_componentList, m_footprintList}) {
        connect(list, &QListView::clicked, this, [this] { onListClicked(); });
        connect(list, &QListView::activated, this, [this] { onListClicked(); });
    }
    connect(m_componentList, &QListView::customContextMenuRequested, this,
            [this](const QPoint &position) { showListContextMenu(m_componentList, position, true); });
    connect(m_footprintList, &QListView::customContextMenuRequested, this,
            [this](const QPoint &position) { showListContextMenu(m_footprintList, position, false); });
    connect(m_libraryTree, &QTreeWidget::currentItemChanged, this, [this] {
        refreshComponentList();
        updateNavigation();
    });
    // The activated item is made current first because openSelectedLibrary takes no argument and
    // works on the selection.
    connect(m_libraryTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        m_libraryTree->setCurrentItem(item);
        openSelectedLibrary();
    });

    // The table can change its current row while another tab is in front, for instance when it is
    // refilled. The tab check keeps that from replacing the details of what the user is looking
    // at. A row of -1 means nothing is current and clears the details.
    connect(m_detectedTable, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_resultTabs->currentIndex() != 2)
            return;
        updateResultCount();
        if (row < 0)
            clearDetails();
        else
            showComponentDetails();
    });
    // Reopens the details when the user closed them and then clicks the row that is still current,
    // which emits no change. If the page is already shown, the change handler has dealt with it.
    connect(m_detectedTable, &QTableWidget::cellClicked, this, [this] {
        if (!isDetailPageShown())
            showComponentDetails();
    });
    connect(m_detectedTable, &QTableWidget::cellDoubleClicked, this, [this] {
        revealDetectedPart();
        showComponentDetails();
    });

    connect(m_datasheetList, &QListWidget::currentRowChanged, this, [this] { updateDatasheetButtons(); });
    connect(m_openOfficial, &QPushButton::clicked, this, [this] { openDatasheet(false); });
    connect(m_openLocal, &QPushButton::clicked, this, [this] { openDatasheet(true); });
    // Acts on the tab in front at the time of the click. On the detected parts tab a click does
    // nothing.
    connect(m_placeButton, &QPushButton::clicked, this, [this] {
        if (m_resultTabs->currentIndex() == 0)
            placeSelectedComponent();
        else if (m_resultTabs->currentIndex() == 1)
            placeSelectedFootprint();
    });
    // Takes a pointer to the member instead of the callback itself, so the click reads whatever
    // callback is set by then. Copying the function here would freeze it in its empty state from
    // construction.
    const auto forward = [this](QPushButton *button, ActionCallback Panel::*callback) {
        connect(button, &QPushButton::clicked, this, [this, callback] {
            if (this->*callback)
                (this->*callback)();
        });
    };
    forward(m_rotateButton, &Panel::m_rotate);
    forward(m_mirrorButton, &Panel::m_mirror);
    forward(m_acceptButton, &Panel::m_accept);
    forward(m_cancelButton, &Panel::m_cancel);
}

// Rewrites captions in place and can be called repeatedly. Texts that depend on state, such as the
// loading hint, the place button and the storage warning, are chosen again from that state, so a
// switch in the middle of a load shows the right one.
void Panel::retranslate() {
    m_importButton->setText(text("Add catalog...", "Добавить каталог..."));
    m_importButton->setToolTip(
        text("Import a catalog.json pack without rebuilding CAD", "Добавить пакет catalog.json без пересборки CAD"));
    m_backButton->setText(QStringLiteral("←"));
    m_backButton->setToolTip(text("Back", "Назад"));
    m_openDetailsButton->setText(text("Open", "Открыть"));
    m_readOnlyHint->setText(m_loading ? text("Loading component catalog...", "Загрузка каталога компонентов...")
                                      : catalogText(114));
    m_searchEdit->setPlaceholderText(catalogText(98));
    m_resultTabs->setTabText(0, catalogText(105));
    m_resultTabs->setTabText(1, catalogText(106));
    m_resultTabs->setTabText(2, text("Detected", "Распознано"));
    m_detectedTable->setHorizontalHeaderLabels(
        m_language == kLanguageRussian ? QStringList{QStringLiteral("Поз."), QStringLiteral("Распознано"),
                                                     QStringLiteral("Посадочное место"), QStringLiteral("Состояние")}
                                       : QStringList{QStringLiteral("Ref"), QStringLiteral("Detected"),
                                                     QStringLiteral("Footprint"), QStringLiteral("State")});
    // The five captions have consecutive numbers, so page 0 takes 107 and page 4 takes 111. A page
    // added or moved in buildWidgets has to keep step with this.
    for (int page = 0; page < 5; ++page)
        m_detailTabs->setTabText(page, catalogText(107 + page));
    m_openOfficial->setText(catalogText(112));
    m_openLocal->setText(catalogText(113));
    m_placeButton->setText(catalogText(m_resultTabs->currentIndex() == 0 ? 128 : 129));
    m_rotateButton->setText(catalogText(130));
    m_mirrorButton->setText(catalogText(131));
    m_acceptButton->setText(catalogText(132));
    m_cancelButton->setText(catalogText(133));
    // One language at a time: the step and angle captions and the keys of the step box in the interface's own.
    m_stepLabel->setText(text("Step", "Шаг"));
    m_angleLabel->setText(text("Angle", "Угол"));
    m_rotationStep->setToolTip(
        text("Space: +step; Shift+Space: -step (CAD canvas).", "Пробел: +шаг; Shift+Пробел: -шаг (холст CAD)."));
    if (!m_storageWarning.isEmpty())
        m_storageWarningLabel->setText(storageWarningText());
    updateResultCount();
    updateActions();
    updateNavigation();
}

// An unchanged language returns early and spares the rebuild of filters, tree and list. The
// language is stored before retranslate because text and catalogText read it from the member.
void Panel::setLanguage(int language) {
    if (language == m_language)
        return;
    m_language = language;
    retranslate();
    rebuildFilters();
    // The tree's fixed entries are written in the language too; the current entry is kept.
    rebuildLibraryTree();
    refreshComponentList();
}

// Also serves as the lock around an import: while the flag is set, importCatalogDirectory and
// editFootprints refuse to start. The tabs are switched along with the splitter that contains
// them, since a widget disabled on its own stays disabled when its parent is enabled again. Calls
// are not counted, so one call with false ends the loading state.
void Panel::setLoading(bool loading) {
    m_loading = loading;
    for (QWidget *widget : {static_cast<QWidget *>(m_searchEdit), static_cast<QWidget *>(m_categoryFilter),
                            static_cast<QWidget *>(m_resultTabs), static_cast<QWidget *>(m_detailTabs),
                            static_cast<QWidget *>(m_contentSplitter)})
        widget->setEnabled(!loading);
    m_readOnlyHint->setText(loading ? text("Loading component catalog...", "Загрузка каталога компонентов...")
                                    : catalogText(114));
    m_readOnlyHint->setVisible(loading);
    updateActions();
    updateNavigation();
}

// Trimming makes a warning of blanks count as none. An empty text hides the label, which is how a
// successful import clears an earlier warning.
void Panel::setStorageWarning(const QString &warning) {
    m_storageWarning = warning.trimmed();
    m_storageWarningLabel->setText(m_storageWarning.isEmpty() ? QString() : storageWarningText());
    m_storageWarningLabel->setVisible(!m_storageWarning.isEmpty());
}

// The base class goes first. An empty scene is skipped because it holds nothing to scale.
void Panel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!m_previewScene->items().isEmpty())
        fitPreview();
}

void Panel::fitPreview() {
    m_previewView->fitInView(m_previewScene->sceneRect(), Qt::KeepAspectRatio);
}

// Looks the component up again by id and version instead of keeping a pointer, because setCatalog
// may have replaced the records since it was shown. With no component or no current row both
// buttons are disabled.
void Panel::updateDatasheetButtons() {
    const ComponentDefinition *component = findComponent(m_shownComponentId, m_shownComponentVersion);
    const QListWidgetItem *item = m_datasheetList->currentItem();
    const int index = item ? item->data(kDatasheetIndexRole).toInt() : -1;
    // The isValid test matters because toInt on missing data gives 0, so a row without an index
    // would otherwise pass as the first datasheet. With 2 datasheets, indexes 0 and 1 pass and 2
    // fails. The short circuit below then keeps at() from being reached with a bad index.
    const bool valid = component && item && item->data(kDatasheetIndexRole).isValid() && index >= 0 &&
                       index < component->datasheets.size();
    m_openOfficial->setEnabled(valid && !component->datasheets.at(index).official_url.trimmed().isEmpty());
    m_openLocal->setEnabled(valid && !component->datasheets.at(index).local_cache_key.trimmed().isEmpty());
}

bool Panel::isImportRunning() const {
    return m_importWatcher->isRunning();
}

// Each way out before the final Yes leaves the library untouched: a cancelled dialog, a wrong file
// name, or No, which is also the default button.
void Panel::promptCatalogImport() {
    const QString chosen =
        m_prompts->openFileName(this, text("Import component catalog", "Добавить каталог компонентов"), QString(),
                                text("Component catalog (catalog.json)", "Каталог компонентов (catalog.json)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    const QString title = m_importButton->text();
    // The whole name is compared with case, so my-catalog.json and Catalog.json are both refused.
    // The check is needed because the import receives the folder, not the file: another chosen
    // name would be silently ignored.
    if (file.fileName() != QLatin1String("catalog.json")) {
        m_prompts->warning(
            this, title,
            text("Select catalog.json from the pack directory.", "Выберите catalog.json из папки каталога."));
        return;
    }
    const QMessageBox::StandardButton answer = m_prompts->question(
        this, title,
        text("Add definitions from this catalog? Existing definitions will not be replaced. Placed components will not "
             "change. A backup is created before saving.",
             "Добавить записи этого каталога? Существующие записи не заменяются, установленные компоненты не "
             "изменяются. Перед записью создаётся резервная копия."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        importCatalogDirectory(file.absolutePath());
}

// Returns true once the import has started, not when it has succeeded; the outcome arrives in
// onImportFinished. False means nothing was started and no message was shown: a load, placement or
// import is under way, or no library root is set.
bool Panel::importCatalogDirectory(const QString &packDirectory) {
    if (m_loading || m_placementActive || isImportRunning() || m_libraryRoot.isEmpty())
        return false;
    const QString root = libraryRootPath(m_libraryRoot);
    // Set before the task starts. The watcher stops reporting a running import before its finished
    // handler has run, and the loading flag covers that gap until onImportFinished clears it.
    setLoading(true);
    m_importStatus->setText(text("Checking and importing catalog...", "Проверка и добавление каталога..."));
    m_importStatus->setToolTip(QString());
    m_importStatus->show();
    // The two paths are copied into the task, so later changes to the panel's members do not reach
    // it.
    m_importWatcher->setFuture(QtConcurrent::run(workerPool(), runImportTask, packDirectory, root));
    return true;
}

// Runs on the panel's thread, so it may touch widgets. On failure the shown catalog and the
// storage warning stay as they were, and just the status line and its tool tip change.
void Panel::onImportFinished() {
    const QFuture<CatalogImportResult> future = m_importWatcher->future();
    // A future can finish without holding a result, and asking it for one would then be an error;
    // a default result stands in for it.
    const CatalogImportResult result = future.resultCount() > 0 ? future.result() : CatalogImportResult();
    if (result.ok) {
        setCatalog(result.catalog, m_libraryRoot);
        setStorageWarning(QString());
        // The numbers fill the markers in order: 12, 3 and 4 read as 12 components and 3
        // footprints added, 4 already present.
        const QString counts = text("Added: %1 components, %2 footprints. Already present: %3.",
                                    "Добавлено: %1 компонентов, %2 посадочных мест. Уже было: %3.")
                                   .arg(result.componentsAdded)
                                   .arg(result.footprintsAdded)
                                   .arg(result.alreadyPresent);
        m_importStatus->setText(counts);
        // What the import did to the library file: the backup it left, or that nothing had to be written.
        QString detail = counts + QLatin1Char('\n');
        if (!result.backupPath.isEmpty())
            detail += text("Backup of the previous catalog: %1", "Резервная копия прежнего каталога: %1")
                          .arg(QDir::toNativeSeparators(result.backupPath));
        else
            detail += text("Nothing was added; the library file was not changed.",
                           "Ничего не добавлено; файл библиотеки не изменён.");
        m_importStatus->setToolTip(plainToolTip(detail));
    } else {
        m_importStatus->setText(text("Import not applied: ", "Импорт не применён: ") + result.message);
        m_importStatus->setToolTip(plainToolTip(result.message));
    }
    m_importStatus->show();
    // Last on both paths, so the controls stay disabled until the new catalog and the status text
    // are in place. Skipping it on failure would leave the panel locked.
    setLoading(false);
}

// Uses the same conditions as importCatalogDirectory, but tells the user why it refuses. The
// editor gets a catalog read fresh from the library folder rather than the panel's copy, so it
// starts from what is stored; if that read fails, no dialog opens.
void Panel::editFootprints() {
    if (m_loading || m_placementActive || isImportRunning() || m_libraryRoot.isEmpty()) {
        m_prompts->information(this, text("Footprint editor", "Редактор футпринтов"),
                               text("Finish the placement or wait for the library to load or import.",
                                    "Завершите размещение или дождитесь загрузки / импорта библиотеки."));
        return;
    }
    const QString root = libraryRootPath(m_libraryRoot);
    ComponentCatalog catalog;
    QString error;
    if (!readCatalogFile(root, catalog, &error)) {
        m_prompts->warning(this, text("Library unavailable", "Библиотека недоступна"), error);
        return;
    }
    // The panel is the dialog's parent and could be destroyed while exec runs its own event loop,
    // taking the dialog with it. The guarded pointer is then null and the delete below does
    // nothing, where a plain pointer would be freed twice.
    QPointer<FootprintGenerator::EditorDialog> dialog = new FootprintGenerator::EditorDialog(root, catalog, this);
    dialog->setDialogServices(dialogServicesFrom(m_prompts, m_opener, m_settingsPath));
    // Called from within the dialog, so onCatalogSaved refreshes the panel while exec has not yet
    // returned.
    dialog->setCatalogSavedCallback([this](const ComponentCatalog &saved) { onCatalogSaved(saved); });
    dialog->exec();
    delete dialog;
}

// Takes over the saved catalog and leads the user to the library of their own footprints. The
// catalog goes in first, so the searches and the tree below work on the new records.
void Panel::onCatalogSaved(const ComponentCatalog &saved) {
    setCatalog(saved, m_libraryRoot);
    m_footprintSearchText.clear();
    closeDetails();
    m_resultTabs->setCurrentIndex(1);
    if (m_footprintBrowser->currentIndex() == 1)
        m_footprintList->setFocus();
    else
        m_libraryTree->setFocus();
    updateNavigation();
    // Clearing the field goes through the normal text change handling with its delay; the flush
    // applies the empty search at once, so no old filter hides the saved footprint.
    m_searchEdit->clear();
    flushPendingSearch();
    // Walks the tree including nested items and compares the stored key, not the caption, which
    // depends on the language. If no item has the key, the current one stays and is the one opened
    // below.
    for (QTreeWidgetItemIterator it(m_libraryTree); *it; ++it) {
        if ((*it)->data(0, kTreeKeyRole).toString() == QLatin1String("builtin:User_Footprints")) {
            m_libraryTree->setCurrentItem(*it);
            break;
        }
    }
    // Called after the loop because it opens whichever item is current by then.
    openSelectedLibrary();
}

} // namespace ComponentLibrary
