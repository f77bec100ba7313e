/*
 * Sends pictures of components to the recognition service, stores the frames it returns on photos
 * and layers, and keeps the frame table in step with them. One analyzer recognizes a frame drawn
 * by the user, a second then searches the same picture for identical parts, and a third analyzes a
 * TOP layer. Each request notes its target id in the session before it is sent, and the answer
 * handlers look that id up again, since the layer or project may be gone by then. Frames are
 * written through storeFrames, and fillingTable marks the table's own writes so they are not taken
 * for edits. The running flags belong to the window, not the project.
 */
#include "componentrecognitioncommands.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "componentframes.h"
#include "componentlibrarycommands.h"
#include "imagedecoding.h"
#include "librarylistmodel.h"
#include "librarypanel.h"
#include "mainwindowcontext.h"
#include "openaicomponentanalyzer.h"
#include "phrasepairs.h"
#include "recognitionprotocol.h"
#include "workspace.h"

#include <QAction>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <utility>

using namespace ComponentRecognition;

namespace {

const QString kFrameTitle = QStringLiteral("AI component frame");
const QString kTopTitle = QStringLiteral("Analyze TOP components");
const QString kDeleteTitle = QStringLiteral("Delete component frame");

// A line of the engineering console: the program's own words in the interface language, then the parts that
// came from elsewhere (names, the service's texts) as they are.
void log(MainWindowContext &context, const QString &text) {
    appendConsoleLine(context, Localization::interfaceText(text));
}

// The phrase is translated before the values go in. Several strings are put in by one arg call,
// which replaces the markers in a single pass, so a "%2" inside a service text stays as it is.
// Several parts must therefore be strings: with two numbers, arg would read the second as a field
// width.
template <typename... Parts> void log(MainWindowContext &context, const QString &text, const Parts &...parts) {
    appendConsoleLine(context, Localization::interfaceText(text).arg(parts...));
}

void warn(MainWindowContext &context, const QString &title, const QString &text) {
    context.prompts->warning(context.window.get(), title, text);
}

// The requests of the open project (none without a project: an answer for a closed one finds nothing to go to).
ComponentRecognitionRequests *openRequests(MainWindowContext &context) {
    // The pointer belongs to the session, so it must not be kept across anything that can close or
    // replace the project.
    return context.session ? &context.session->recognition : nullptr;
}

// The photo or layer of the open project with this id, if it is still there.
const ProjectImage *findTarget(const MainWindowContext &context, const QString &imageId) {
    // An empty id counts as no target. Cleared or unknown requests carry an empty id and so end
    // here.
    if (!context.project || imageId.isEmpty())
        return nullptr;
    const CADProject &project = *context.project;
    // Layers come before photos, in the same order as in storeFrames, so both functions settle on
    // the same picture for an id.
    if (const ProjectImage *layer = project.findLayer(imageId))
        return layer;
    return project.findImage(imageId);
}

bool isDerivedLayer(const MainWindowContext &context, const QString &imageId) {
    // Needs an open project. Callers have found the id through findTarget first, which returns
    // null without one.
    const CADProject &project = *context.project;
    return project.findLayer(imageId) != nullptr;
}

// Replaces the frames of the photo or layer.
void storeFrames(MainWindowContext &context, const QString &imageId, const QList<DetectedComponent> &frames) {
    CADProject &project = *context.project;
    ProjectImage *image = project.findLayer(imageId);
    if (!image)
        image = project.findImage(imageId);
    if (!image)
        return;
    // The whole list is replaced, so callers copy the frames, change the copy and pass it in. The
    // project is marked changed only when the picture was found.
    image->setDetectedComponents(frames);
    context.markProjectChanged();
}

// Brings the photo or layer onto the canvas (through the main window's layer switch unless it is shown
// already), shows its frames in the table and repaints.
void showFramesOf(MainWindowContext &context, const QString &imageId) {
    const bool isLayer = isDerivedLayer(context, imageId);
    // The kind is compared as well as the id, so a photo and a layer are not mistaken for each
    // other.
    if (context.activeImageId() != imageId || context.activeImageIsLayer() != isLayer)
        switchActiveLayerById(context, imageId, isLayer);
    const CADProject &project = *context.project;
    // The picture is looked up after the switch, not carried across it. The table is filled here
    // because the switch may have been skipped.
    fillComponentFrameTable(context, isLayer ? project.findLayer(imageId) : project.findImage(imageId));
    if (context.canvas)
        context.canvas->update();
}

// The picture whose frames the table lists, found by the id that fillComponentFrameTable noted;
// null once it is gone.
const ProjectImage *tableImage(const MainWindowContext &context) {
    return findTarget(context, context.recognition.tableImageId);
}

// Refuses -1, which the table reports when there is no current cell, and rows past the last frame:
// with three frames, rows 0 to 2 pass. After a true result callers use tableImage and index its
// frames without further checks.
bool isFrameRow(const MainWindowContext &context, int row) {
    const ProjectImage *image = tableImage(context);
    return image && row >= 0 && row < image->detectedComponents().size();
}

// The whole picture of a photo or layer for the service, as it is displayed: frames come back in the displayed
// picture's pixels, so a file that asks to be turned is sent turned.
void requestWholeImage(OpenAIComponentAnalyzer &analyzer, const ProjectImage &image, const QByteArray &reference) {
    QByteArray turnedFormat;
    const QByteArray bytes = displayOrientedImageBytes(image.imageData(), &turnedFormat);
    // An unchanged QByteArray shares its data pointer with the original, so a different pointer
    // shows that a new picture was made. A stored PNG that needed no turning has the same pointer
    // and goes out under its own format.
    const bool turned = turnedFormat == "png" && bytes.constData() != image.imageData().constData();
    // The reference is empty for the TOP analysis and holds the crop of the known part for the
    // identical search.
    analyzer.requestAnalysis(bytes, turned ? QStringLiteral("png") : image.imageFormat(), reference);
}

QByteArray encodePng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The tests run left to right: the buffer must be open before save writes to it. An empty
    // array stands for each kind of failure, and recognizeSelectedComponent checks for it.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

// Cells of the frame table: everything shown is plain text, including what the service answered.
QTableWidgetItem *frameItem(const QString &text) {
    // The item has no owner until setItem hands it to the table. Qt shows a tooltip that looks
    // like rich text as formatted text, hence the conversion to a plain one.
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(ComponentLibrary::plainToolTip(text));
    return item;
}

void onSelectedComponentRecognized(MainWindowContext &context, const QJsonObject &answer) {
    ComponentRecognitionState &state = context.recognition;
    // Cleared before any early return, so no outcome leaves the frame tool blocked.
    state.selectedRequestRunning = false;
    const QList<DetectedComponent> found = framesOfAnswer(answer);
    ComponentRecognitionRequests *requests = openRequests(context);
    if (found.isEmpty()) {
        log(context, QStringLiteral("[OpenAI] No component was recognized in the selected frame."));
        if (requests)
            requests->selectedImageId.clear();
        return;
    }
    // No request of the open project: the project it was sent for was closed or replaced meanwhile.
    const QString imageId = requests ? requests->selectedImageId : QString();
    const ProjectImage *image = findTarget(context, imageId);
    if (!image) {
        log(context, QStringLiteral("[OpenAI] Target working layer is no longer available."));
        if (requests) {
            requests->selectedImageId.clear();
            requests->referenceCrop.clear();
        }
        return;
    }
    // The part fills the frame the user drew; the box of the answer refers to the crop.
    DetectedComponent frame = found.first();
    // requests cannot be null from here on: without it the id would be empty and no picture found.
    // The rectangle is the frame as drawn, while the crop that was sent had been clipped to the
    // picture.
    frame.rect = requests->selectedFrame;
    // The new frame goes at the end, so the existing frames keep their row numbers. It is stored
    // before showFramesOf, which fills the table from the picture.
    QList<DetectedComponent> frames = image->detectedComponents();
    frames.append(frame);
    storeFrames(context, imageId, frames);
    showFramesOf(context, imageId);
    // The service's texts stay on this one line.
    log(context, QStringLiteral("[OpenAI] Selected component recognized: %1, %2, %3."),
        oneLineText(frame.reference_designator, QString()), oneLineText(frame.component_type, QString()),
        oneLineText(frame.value_or_marking, QString()));

    // Showing the frames may have switched the layer, but not the project.
    const QByteArray reference = requests->referenceCrop;
    // The crop lives on in the local copy. The first request is wiped from the session before the
    // second is entered.
    requests->referenceCrop.clear();
    requests->selectedImageId.clear();
    // Found again by id, because storing the frames and switching the layer came in between.
    image = findTarget(context, imageId);
    if (!image)
        return;
    // The id and the flag are set before sending, because a request can fail before the call
    // returns. Its failure handler would then clear them first, and setting them afterwards would
    // leave the search marked as running.
    requests->identicalImageId = imageId;
    state.identicalSearchRunning = true;
    log(context, QStringLiteral("[OpenAI] Strict search for visually identical components started."));
    requestWholeImage(*state.identicalAnalyzer, *image, reference);
}

void onSelectedComponentAnalysisFailed(MainWindowContext &context, const QString &message) {
    ComponentRecognitionState &state = context.recognition;
    state.selectedRequestRunning = false;
    // The flag above is cleared in any case; the request data is cleared only if a project is
    // open, since it went away with a closed one.
    if (ComponentRecognitionRequests *requests = openRequests(context)) {
        requests->selectedImageId.clear();
        requests->referenceCrop.clear();
    }
    log(context, QStringLiteral("[OpenAI] Selected component analysis failed: %1"),
        Localization::interfaceText(message));
}

void onIdenticalComponentsFound(MainWindowContext &context, const QJsonObject &answer) {
    ComponentRecognitionState &state = context.recognition;
    state.identicalSearchRunning = false;
    ComponentRecognitionRequests *requests = openRequests(context);
    // No request of the open project: the project it was sent for was closed or replaced meanwhile.
    const QString imageId = requests ? std::exchange(requests->identicalImageId, QString()) : QString();
    // The id was read and cleared in one step, so the request is over whether or not its picture
    // is still there.
    const ProjectImage *image = findTarget(context, imageId);
    if (!image) {
        log(context, QStringLiteral("[OpenAI] Target working layer is no longer available."));
        return;
    }
    QList<DetectedComponent> frames = image->detectedComponents();
    // Works on a copy and reports how many frames were added. With none, nothing is stored and the
    // project is not marked changed.
    const int added = appendIdenticalComponents(frames, framesOfAnswer(answer));
    if (added > 0)
        storeFrames(context, imageId, frames);
    showFramesOf(context, imageId);
    log(context, QStringLiteral("[OpenAI] Strict identical-component search added %1 match(es)."), added);
}

void onIdenticalComponentSearchFailed(MainWindowContext &context, const QString &message) {
    ComponentRecognitionState &state = context.recognition;
    // Only the search ends here. The part recognized from the drawn frame was stored before the
    // search began and stays.
    state.identicalSearchRunning = false;
    if (ComponentRecognitionRequests *requests = openRequests(context))
        requests->identicalImageId.clear();
    log(context, QStringLiteral("[OpenAI] Identical-component search failed: %1"),
        Localization::interfaceText(message));
}

void onTopComponentsAnalyzed(MainWindowContext &context, const QJsonObject &answer) {
    ComponentRecognitionState &state = context.recognition;
    // TOP analyses have no running flag; each answer finds its layer by request number instead.
    // take also removes the entry, and a number that is not there yields an empty layer id.
    ComponentRecognitionRequests *requests = openRequests(context);
    // A request the open project did not send (it was sent for a project closed or replaced meanwhile) finds no
    // layer to go to.
    const ComponentRecognitionRequests::TopRequest request =
        requests ? requests->topRequests.take(state.topAnalyzer->answeringRequest())
                 : ComponentRecognitionRequests::TopRequest();
    log(context, QStringLiteral("[OpenAI] TOP component analysis completed."));
    // The answer is written out before the layer is looked for, so it can still be read in the
    // console when no layer takes it.
    appendConsoleLine(context, answerConsoleText(answer));

    const ProjectImage *layer = findTarget(context, request.layerId);
    // findTarget would also accept a photo with this id; the frames of this analysis go to a layer
    // only.
    if (!layer || !isDerivedLayer(context, request.layerId)) {
        log(context, QStringLiteral("[OpenAI] Target working layer is no longer available."));
        return;
    }
    const QList<DetectedComponent> frames = framesOfAnswer(answer);
    // Asks only when there is something unexpected to lose. A layer without frames is simply
    // filled, and frames equal to those at the start were already given up for replacement in
    // analyzeTopComponents. With three frames at the start and one drawn since, the lists differ
    // and the question appears.
    if (!layer->detectedComponents().isEmpty() && layer->detectedComponents() != request.framesAtStart) {
        // The frames were edited, or replaced by another answer, while this analysis ran.
        const quint64 sessionId = context.session->id;
        const QString question =
            Localization::interfaceText(
                QStringLiteral("The component frames of the layer \"%1\" changed while the analysis ran. Replace "
                               "them with the %2 recognised component(s)?"))
                .arg(layer->name())
                .arg(frames.size());
        // The prompt is modal and other events can run under it, so the layer pointer is not used
        // after it; the code goes on by id. No is the default button.
        if (context.prompts->question(context.window.get(), kTopTitle, question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes) {
            log(context, QStringLiteral("[OpenAI] The recognised components were not applied; the layer keeps its "
                                        "frames."));
            return;
        }
        // The project may have been closed or replaced, or the layer removed, while the question was open.
        if (!context.isCurrentSession(sessionId) || !findTarget(context, request.layerId)) {
            log(context, QStringLiteral("[OpenAI] Target working layer is no longer available."));
            return;
        }
    }
    // Replaces the list rather than adding to it: an answer without components leaves the layer
    // with no frames.
    storeFrames(context, request.layerId, frames);
    // Unlike showFramesOf, this calls the switch even when the layer is already shown, and it does
    // not fill the frame table itself.
    switchActiveLayerById(context, request.layerId, true);
    if (context.canvas)
        context.canvas->update();
    log(context, QStringLiteral("[OpenAI] %1 component(s) added to the layer."), frames.size());
}

void onTopComponentAnalysisFailed(MainWindowContext &context, const QString &message) {
    ComponentRecognitionState &state = context.recognition;
    // Drops the entry of the failed request; the layer's frames are not touched.
    if (ComponentRecognitionRequests *requests = openRequests(context))
        requests->topRequests.remove(state.topAnalyzer->answeringRequest());
    log(context, QStringLiteral("[OpenAI] Analysis failed: %1"), Localization::interfaceText(message));
}

// The window is the analyzer's parent and the receiver of both connections, so they end with it.
// The handlers are plain functions that get the context through the captured pointer, which must
// stay valid as long as the window.
OpenAIComponentAnalyzer *makeAnalyzer(MainWindowContext &context,
                                      void (*succeeded)(MainWindowContext &, const QJsonObject &),
                                      void (*failed)(MainWindowContext &, const QString &)) {
    auto *analyzer = new OpenAIComponentAnalyzer(context.window.get());
    analyzer->setSettingsPath(context.settingsPath);
    MainWindowContext *ctx = &context;
    QObject::connect(analyzer, &OpenAIComponentAnalyzer::analysisSucceeded, context.window.get(),
                     [ctx, succeeded](const QJsonObject &answer) { succeeded(*ctx, answer); });
    QObject::connect(analyzer, &OpenAIComponentAnalyzer::analysisFailed, context.window.get(),
                     [ctx, failed](const QString &message) { failed(*ctx, message); });
    return analyzer;
}

void startAiFrameTool(MainWindowContext &context) {
    if (!context.canvas || !context.canvas->activeLayer()) {
        warn(context, kFrameTitle, QStringLiteral("Open a photo or layer on the CAD tab first."));
        return;
    }
    // The dragged frame reaches the canvas's AI-frame callback, which recognizes it.
    context.canvas->startAiComponentFrame();
}

} // namespace

// To be called once, after the canvas, the actions and the table exist: a second call would create
// more analyzers and double the connections, and a control missing now is skipped, not connected
// later.
void connectComponentRecognition(MainWindowContext &context) {
    ComponentRecognitionState &state = context.recognition;
    state.selectedAnalyzer = makeAnalyzer(context, onSelectedComponentRecognized, onSelectedComponentAnalysisFailed);
    state.identicalAnalyzer = makeAnalyzer(context, onIdenticalComponentsFound, onIdenticalComponentSearchFailed);
    state.topAnalyzer = makeAnalyzer(context, onTopComponentsAnalyzed, onTopComponentAnalysisFailed);

    MainWindowContext *ctx = &context;
    QWidget *window = context.window.get();
    if (context.canvas) {
        context.canvas->setAiFrameCallback(
            [ctx](ProjectImage *image, const QRect &frame) { recognizeSelectedComponent(*ctx, image, frame); });
        // Frames changed on the canvas come back to the table this way; edits in the table go the
        // other way through applyComponentFrameTableEdit.
        context.canvas->setComponentFramesChangedCallback(
            [ctx](ProjectImage *image) { fillComponentFrameTable(*ctx, image); });
    }
    context.activeLayerViews.fillComponentFrameTable = [ctx](ProjectImage *image) {
        fillComponentFrameTable(*ctx, image);
    };
    if (QAction *frameAction = context.actions.aiComponentFrame)
        QObject::connect(frameAction, &QAction::triggered, window, [ctx] { startAiFrameTool(*ctx); });
    if (QAction *topAction = context.actions.analyzeTopComponents)
        QObject::connect(topAction, &QAction::triggered, window, [ctx] { analyzeTopComponents(*ctx); });

    if (QTableWidget *table = context.componentFrameTable) {
        // itemChanged also fires when the program sets a cell, not just when the user types, so
        // the handler depends on fillingTable to tell the two apart.
        QObject::connect(table, &QTableWidget::itemChanged, window,
                         [ctx](QTableWidgetItem *item) { applyComponentFrameTableEdit(*ctx, item); });
        // The signal also carries the column and the previous cell. The lambda takes just its
        // first argument, the new row, which is -1 when no cell is current.
        QObject::connect(table, &QTableWidget::currentCellChanged, window,
                         [ctx](int row) { changeComponentFrameRow(*ctx, row); });
        QObject::connect(table, &QTableWidget::cellDoubleClicked, window,
                         [ctx](int row) { activateComponentFrameRow(*ctx, row); });
    }
    if (QPushButton *remove = context.componentFrameDeleteButton)
        QObject::connect(remove, &QPushButton::clicked, window, [ctx] { deleteSelectedComponentFrame(*ctx); });
    applyComponentFrameTableLanguage(context);
}

void recognizeSelectedComponent(MainWindowContext &context, ProjectImage *image, const QRect &frame) {
    ComponentRecognitionState &state = context.recognition;
    // The session has room for one such request, and a recognized part leads straight into the
    // identical search, so either flag blocks a new frame. As the flags belong to the window, a
    // request sent for a project closed since blocks it too, until its answer arrives.
    if (state.selectedRequestRunning || state.identicalSearchRunning) {
        warn(context, kFrameTitle, QStringLiteral("An AI component request is already running."));
        return;
    }
    if (!image || !context.project) {
        warn(context, kFrameTitle, QStringLiteral("Open a photo or layer on the CAD tab first."));
        return;
    }
    const QString imageId = image->id();
    const QByteArray bytes = image->imageData();
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable) {
        warn(context, kFrameTitle, QStringLiteral("The active source image cannot be decoded."));
        return;
    }
    // Clips the frame to the picture. In a picture of 800 by 600, a frame at x 780, y 100 that is
    // 50 wide and 40 high gives a region 20 wide and 40 high. A frame wholly outside gives an
    // empty region, which is not decoded and ends in the warning below.
    const QRect region = frame.intersected(QRect(QPoint(0, 0), probe.size));
    const QByteArray png = region.isEmpty() ? QByteArray() : encodePng(decodeImageRegion(bytes, region));
    if (png.isEmpty()) {
        warn(context, kFrameTitle, QStringLiteral("The selected component image cannot be prepared."));
        return;
    }
    // Relies on a session being there whenever a project is open. The request is entered and
    // marked as running before it is sent, because a failure can be reported before
    // requestAnalysis returns.
    ComponentRecognitionRequests &requests = context.session->recognition;
    requests.selectedImageId = imageId;
    requests.selectedFrame = frame;
    requests.referenceCrop = png;
    state.selectedRequestRunning = true;
    log(context, QStringLiteral("[OpenAI] Selected component recognition started."));
    // No reference goes along with this request. The same crop becomes the reference of the
    // identical search that follows.
    state.selectedAnalyzer->requestAnalysis(png, QStringLiteral("png"), QByteArray());
}

void analyzeTopComponents(MainWindowContext &context) {
    ComponentRecognitionState &state = context.recognition;
    // The layer is fixed by id at the start, so a switch to another one during the question does
    // not redirect the analysis. An active photo gives an empty id and ends in the warning.
    const QString layerId = context.activeImageIsLayer() ? context.activeImageId() : QString();
    // Called before and after the question; each call finds the layer afresh and tests it again,
    // so a pointer from before the prompt is not used after it.
    auto suitableLayer = [&context, layerId]() -> const ProjectImage * {
        const ProjectImage *layer = layerId.isEmpty() ? nullptr : findTarget(context, layerId);
        const bool suitable = layer && isDerivedLayer(context, layerId) && layer->slot() == QLatin1String("TOP") &&
                              layer->content() == QLatin1String("WITH_COMPONENTS") && !layer->imageData().isEmpty();
        return suitable ? layer : nullptr;
    };
    const ProjectImage *layer = suitableLayer();
    if (!layer) {
        warn(context, kTopTitle, QStringLiteral("Select a TOP/WITH_COMPONENTS working layer first."));
        return;
    }
    if (const qsizetype count = layer->detectedComponents().size()) {
        const QString question =
            Localization::interfaceText(QStringLiteral("The layer \"%1\" holds %2 component frame(s). The analysis "
                                                       "replaces all of them, manual frames included. Continue?"))
                .arg(layer->name())
                .arg(count);
        if (context.prompts->question(context.window.get(), kTopTitle, question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
            return;
        // The layer may have been removed or changed while the question was open; the analysis is
        // then given up without a message.
        layer = suitableLayer();
        if (!layer)
            return;
    }
    // A request that fails at once answers before requestAnalysis returns, so it is entered under its number first.
    const quint64 request = state.topAnalyzer->nextRequest();
    // The frames are noted as they are now, after the question. onTopComponentsAnalyzed compares
    // them with the layer's frames to see whether they changed during the analysis.
    context.session->recognition.topRequests.insert(request, {layerId, layer->detectedComponents()});
    log(context, QStringLiteral("[OpenAI] TOP component analysis started."));
    requestWholeImage(*state.topAnalyzer, *layer, QByteArray());
}

void fillComponentFrameTable(MainWindowContext &context, const ProjectImage *image) {
    ComponentRecognitionState &state = context.recognition;
    QTableWidget *table = context.componentFrameTable;
    // Noted even without a table, since tableImage goes by this id. A null picture clears it, and
    // no row then counts as a frame.
    state.tableImageId = image ? image->id() : QString();
    if (table) {
        // Changing the row count and setting items emit the table's signals. Without the flag,
        // each cell written here would be treated as an edit and stored back into the project.
        state.fillingTable = true;
        const QList<DetectedComponent> frames = image ? image->detectedComponents() : QList<DetectedComponent>();
        // Without a picture the row count becomes 0, which empties the table.
        table->setRowCount(int(frames.size()));
        for (int row = 0; row < frames.size(); ++row) {
            // The position in this list is the column number, so its order has to agree with the
            // header labels and with applyFrameCell.
            const QStringList cells = frameCells(frames.at(row));
            for (int column = 0; column < cells.size(); ++column)
                table->setItem(row, column, frameItem(cells.at(column)));
        }
        state.fillingTable = false;
    }
    publishDetectedParts(context, image);
    // Worked out anew because the current row may no longer hold a frame, and
    // changeComponentFrameRow ignored the signals sent during the filling.
    if (context.componentFrameDeleteButton && table)
        context.componentFrameDeleteButton->setEnabled(isFrameRow(context, table->currentRow()));
}

// A null picture publishes an empty list, which clears the parts of the previous one.
// activateComponentFrameRow later names a part by its table row, so the panel depends on getting
// the same frames as the table.
void publishDetectedParts(MainWindowContext &context, const ProjectImage *image) {
    if (ComponentLibrary::Panel *panel = context.componentLibrary.panel)
        panel->setDetectedParts(detectedPartsOf(image ? image->detectedComponents() : QList<DetectedComponent>()));
}

void applyComponentFrameTableEdit(MainWindowContext &context, QTableWidgetItem *item) {
    ComponentRecognitionState &state = context.recognition;
    // The flag is tested first: it stops the writes made here and in fillComponentFrameTable from
    // coming back as edits.
    if (state.fillingTable || !item || !isFrameRow(context, item->row()))
        return;
    // A locked layer keeps its frames: the cell shows the stored value again.
    if (tableImage(context)->isLocked()) {
        // value returns an empty string for a column outside the list, where at would fail.
        const QString stored =
            frameCells(tableImage(context)->detectedComponents().at(item->row())).value(item->column());
        state.fillingTable = true;
        item->setText(stored);
        state.fillingTable = false;
        return;
    }
    const QString imageId = state.tableImageId;
    // The edit is made in a copy of the list; frame refers into that copy, and the picture changes
    // only when storeFrames writes it back.
    QList<DetectedComponent> frames = tableImage(context)->detectedComponents();
    DetectedComponent &frame = frames[item->row()];
    applyFrameCell(frame, item->column(), item->text());
    // Read back from the frame after parsing, because the typed text may not be what was kept.
    const QString stored = frameCells(frame).value(item->column());
    storeFrames(context, imageId, frames);
    // The cell shows what was stored ("abc" typed as x shows 0), without this write counting as an edit.
    state.fillingTable = true;
    item->setText(stored);
    item->setToolTip(ComponentLibrary::plainToolTip(stored));
    state.fillingTable = false;
    // The table is not refilled after a single edit, so the panel has to be told separately.
    publishDetectedParts(context, tableImage(context));
    if (context.canvas)
        context.canvas->update();
}

void changeComponentFrameRow(MainWindowContext &context, int row) {
    if (context.recognition.fillingTable)
        return;
    const bool frameRow = isFrameRow(context, row);
    // Row -1 leaves the canvas and its tool alone. Another row cancels the active tool and
    // highlights its frame, or removes the highlight if the row holds none.
    if (row >= 0 && context.canvas) {
        context.canvas->cancelActiveTool();
        context.canvas->setHoveredDetectedComponent(frameRow ? row : -1);
    }
    if (context.componentFrameDeleteButton)
        context.componentFrameDeleteButton->setEnabled(frameRow);
}

void activateComponentFrameRow(MainWindowContext &context, int row) {
    if (!isFrameRow(context, row))
        return;
    // The panel is pointed at the part by its row before the dock is opened and, where needed, the
    // catalog load is started.
    if (ComponentLibrary::Panel *panel = context.componentLibrary.panel)
        panel->showDetectedPart(row);
    startComponentCatalogLoad(context);
}

void deleteSelectedComponentFrame(MainWindowContext &context) {
    QTableWidget *table = context.componentFrameTable;
    if (!table)
        return;
    const int row = table->currentRow();
    // Without a selected frame, or on a locked layer, nothing happens and nothing is asked.
    if (!isFrameRow(context, row) || tableImage(context)->isLocked())
        return;
    if (context.prompts->question(context.window.get(), kDeleteTitle,
                                  QStringLiteral("Delete the selected component frame?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The question is modal: the table's layer is looked up again.
    const ProjectImage *image = tableImage(context);
    // The row was read before the question, so it is tested against the list as it is now;
    // removeAt needs a valid index.
    if (!image || row >= image->detectedComponents().size())
        return;
    const QString imageId = image->id();
    QList<DetectedComponent> frames = image->detectedComponents();
    frames.removeAt(row);
    storeFrames(context, imageId, frames);
    // The highlight goes by row number, and deletion moves the later ones up: with three frames,
    // deleting row 1 turns the old row 2 into row 1, and a highlight left there would mark the
    // wrong frame.
    if (context.canvas)
        context.canvas->setHoveredDetectedComponent(-1);
    fillComponentFrameTable(context, tableImage(context));
    // Without this the next frame could move into the selected row, and a second click on the
    // button would offer to delete it.
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    // The button is switched off directly as well, because no signal comes when the current cell
    // was already unset.
    if (context.componentFrameDeleteButton)
        context.componentFrameDeleteButton->setEnabled(false);
    if (context.canvas)
        context.canvas->update();
}

void applyComponentFrameTableLanguage(MainWindowContext &context) {
    if (!context.componentFrameTable)
        return;
    // Nine labels in the column order that frameCells and applyFrameCell work with; moving one
    // here alone would put a heading over the wrong values.
    context.componentFrameTable->setHorizontalHeaderLabels(
        {Localization::pick("Ref", "Обозн."), Localization::pick("Type", "Тип"),
         Localization::pick("Marking", "Маркировка"), Localization::pick("Confidence", "Достоверность"),
         QStringLiteral("X"), QStringLiteral("Y"), Localization::pick("Width", "Ширина"),
         Localization::pick("Height", "Высота"), Localization::pick("Status", "Статус")});
}
