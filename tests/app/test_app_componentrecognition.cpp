/*
 * Drives the main window's component recognition commands against a local fake service and checks
 * what reaches the layers, the frame table, the Detected tab, the console and the user prompts. A
 * fresh server, window and project session are built before each test, so tests share no state. A
 * test scripts the server's replies and queues the answers to questions first, then runs a
 * command, spins the event loop until idle() holds, and compares the result with a snapshot or
 * fixed values. Replies of the kind Hold stay open until the test releases them, which lets it
 * change the project while a request is under way.
 */
#include "../library/fakerecognitionserver.h"
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "componentframes.h"
#include "componentrecognitioncommands.h"
#include "languageswitch.h"
#include "librarypanel.h"
#include "openaicomponentanalyzer.h"
#include "projectcommands.h"
#include "recognitionprotocol.h"

#include <QDockWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace ProjectFileFixtures;
using Reply = FakeRecognitionServer::Reply;

namespace {

// Put into the environment by init() and later searched for in the console and the saved project,
// so it has to be a text that could not turn up there by chance.
const QByteArray kKey = "sk-test-VELMORA-key-9f8e7d6c5b4a";

// Builds one entry of the service's answer. The type is fixed to IC, which is why the console line
// for a recognised part reads "U1, IC, LM358". The box is written as it is given, zero or negative
// sizes included, so tests can send boxes the application has to judge.
QJsonObject component(const QString &reference, const QString &marking, double confidence, const QRect &box) {
    return QJsonObject{{QStringLiteral("reference_designator"), reference},
                       {QStringLiteral("component_type"), QStringLiteral("IC")},
                       {QStringLiteral("value_or_marking"), marking},
                       {QStringLiteral("confidence"), confidence},
                       {QStringLiteral("bounding_box"), QJsonObject{{QStringLiteral("x"), box.x()},
                                                                    {QStringLiteral("y"), box.y()},
                                                                    {QStringLiteral("width"), box.width()},
                                                                    {QStringLiteral("height"), box.height()}}}};
}

// The object a test wants the service to return; FakeRecognitionServer::completed() turns it into
// a reply. An empty array is a valid answer meaning that nothing was found.
QJsonObject answer(const QJsonArray &components) {
    return QJsonObject{{QStringLiteral("components"), components}, {QStringLiteral("notes"), QStringLiteral("ok")}};
}

// The confidence is left unset, which the frame table shows as 0.00. The status "Manual" tells the
// frame from those an analysis adds, which carry "Recognized".
DetectedComponent manualFrame(const QRect &rect) {
    DetectedComponent frame;
    frame.reference_designator = QStringLiteral("M1");
    frame.rect = rect;
    frame.status = QStringLiteral("Manual");
    return frame;
}

// Starts from a photo and turns it into a working layer. Picture, width and height are replaced
// together so that the stated 200 x 150 agrees with the PNG. The name matters too: "top_a copy" is
// quoted in the questions the tests compare.
ProjectImage workingCopy(const QString &id, const QString &slot, const QColor &color) {
    ProjectImage layer = photo(id, slot, QStringLiteral("WITH_COMPONENTS"), color);
    layer.setName(id + QStringLiteral(" copy"));
    layer.setLayerKind(QStringLiteral("WORKING_COPY"));
    layer.setImageData(pngBytes(color, QSize(200, 150)));
    layer.setImageWidth(200);
    layer.setImageHeight(150);
    return layer;
}

// Two TOP working copies (the first with one hand-drawn frame) and a BOTTOM one.
CADProject board() {
    CADProject project;
    project.setName(QStringLiteral("recognition"));
    // The photo is no working layer; tests switch to it to see the analysis refused and the frame
    // table empty.
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkGreen)};
    ProjectImage first = workingCopy(QStringLiteral("top_a"), QStringLiteral("TOP"), Qt::darkGreen);
    // This one frame makes a whole-layer analysis of top_a ask before it starts, while top_b,
    // without frames, is analysed at once. It covers x 150 to 169 and y 100 to 119, a place the
    // identical search must not fill again.
    first.setDetectedComponents({manualFrame(QRect(150, 100, 20, 20))});
    project.layers() = {first, workingCopy(QStringLiteral("top_b"), QStringLiteral("TOP"), Qt::darkBlue),
                        workingCopy(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), Qt::darkRed)};
    return project;
}

// Tells the kinds of request apart by the size of the first message's content. A whole layer or a
// selected frame gives 2, with the picture at index 1; the identical search gives 3, with the
// reference crop at index 1 and the layer at index 2.
int contentEntries(const FakeRecognitionServer::Request &request) {
    return int(request.json()[QStringLiteral("input")][0][QStringLiteral("content")].toArray().size());
}

} // namespace

// AI component recognition through the main window's commands, against a local HTTPS service.
class TestAppComponentRecognition : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void topAnalysisReplacesTheLayersFrames();
    void topAnalysisAsksBeforeDroppingFrames_data();
    void topAnalysisAsksBeforeDroppingFrames();
    void serviceFailuresChangeNoFrame_data();
    void serviceFailuresChangeNoFrame();
    void draggedFrameAndStrictIdenticalSearch();
    void oneFrameAtATime();
    void removedLayerGetsNoAnswer_data();
    void removedLayerGetsNoAnswer();
    void overlappingAnalysesLandOnTheirOwnLayers();
    void frameTable();
    void remoteTextsStayPlain();
    void oversizedAnswerIsCut();

private:
    // Valid only between build() in init() and the reset in cleanup(), as are the accessors below
    // that go through it.
    MainWindowContext &context() { return *m_fixture->context; }
    ComponentRecognitionState &state() { return context().recognition; }
    // Belongs to the session, not to the window: replacing the project gives another object, and
    // without a session there is none to refer to. idle() tests the session first for that reason.
    ComponentRecognitionRequests &requests() { return context().session->recognition; }
    QString console() { return context().console->toPlainText(); }
    // The console's last line starts with the prefix and holds the message.
    void expectLastLine(const QString &prefix, const QString &message) {
        // Section -1 is the text after the last line break, so a message followed by another line
        // no longer matches. The check therefore also proves that the failure was the last thing
        // reported.
        const QString last = console().section(QLatin1Char('\n'), -1);
        QVERIFY2(last.startsWith(prefix) && last.contains(message), qPrintable(last));
    }
    QTableWidget *table() { return context().componentFrameTable; }
    // Returns a list of its own, so a result kept before a command still holds the old frames
    // afterwards. The id must name a layer of the current project, as the found pointer is used
    // unchecked.
    QList<DetectedComponent> framesOf(const QString &id) {
        const CADProject &project = *context().project;
        return project.findLayer(id)->detectedComponents();
    }
    // Snapshot of the whole project keyed by layer id. Comparing two of them also catches frames
    // that land on the wrong layer, which looking at the target layer alone would miss.
    QHash<QString, QList<DetectedComponent>> allFrames() {
        QHash<QString, QList<DetectedComponent>> frames;
        for (const ProjectImage &layer : std::as_const(*context().project).layers())
            frames.insert(layer.id(), layer.detectedComponents());
        return frames;
    }
    // Gives the project's own layer rather than a copy: tests swap pictures and frames through it.
    ProjectImage *layer(const QString &id) { return context().project->findLayer(id); }
    // The selected frame and the identical search have one flag each in the window's state, while
    // whole-layer analyses are listed in the session, since several can run at once. Only the
    // current session is looked at, so after a project is replaced this can be true while answers
    // to the old one are still due.
    bool idle() {
        return !state().selectedRequestRunning && !state().identicalSearchRunning &&
               (!context().session || requests().topRequests.isEmpty());
    }
    // For working layers only: the last argument is true here, while the photo image_1 is reached
    // by direct calls that pass false.
    void show(const QString &id) { QVERIFY(switchActiveLayerById(context(), id, true)); }

    std::unique_ptr<FakeRecognitionServer> m_server;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

// Qt Test runs this before each test function and each data row. The server must listen before its
// address is stored, and the address is stored before the window is built.
void TestAppComponentRecognition::init() {
    qputenv(ComponentRecognition::kApiKeyVariable, kKey);
    m_server = std::make_unique<FakeRecognitionServer>();
    QVERIFY(m_server->listen());
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->setSetting(ComponentRecognition::kServiceAddressKey, m_server->address());
    m_fixture->build();
    // Selected frame, identical search and whole-layer analysis have an analyzer each, so the test
    // authority and the timeouts must be given to all three; one left out would not accept the
    // local server's certificate.
    for (OpenAIComponentAnalyzer *analyzer :
         {state().selectedAnalyzer, state().identicalAnalyzer, state().topAnalyzer}) {
        QVERIFY(analyzer);
        analyzer->setCaCertificates(FakeRecognitionServer::trustedAuthority());
        // Generous while the loopback server answers, so a loaded machine never gives up a request.
        analyzer->setTimeouts(20000, 30000);
    }
    beginProjectSession(context(), QString(), board());
    // The canvas gets the 4:3 shape of the 200 x 150 layers before top_a is shown. Each test thus
    // starts on the layer that has the hand-drawn frame.
    context().canvas->resize(400, 300);
    show(QStringLiteral("top_a"));
}

// Tears down in reverse order: the window and its context go before the server they talk to, and
// the variable is removed last so that the key does not outlive the test.
void TestAppComponentRecognition::cleanup() {
    m_fixture.reset();
    m_server.reset();
    qunsetenv(ComponentRecognition::kApiKeyVariable);
}

void TestAppComponentRecognition::topAnalysisReplacesTheLayersFrames() {
    // Neither component is filtered out: a confidence of 0.4 and a box of zero size are both taken
    // over as they are. The 0.98 limit seen in the identical search does not apply to a
    // whole-layer analysis.
    m_server->setReplies({FakeRecognitionServer::completed(
        answer({component(QStringLiteral("U1"), QStringLiteral("LM358"), 0.4, QRect(1, 2, 30, 40)),
                component(QStringLiteral("U2"), QString(), 0.9, QRect(5, 5, 0, 0))}))});
    show(QStringLiteral("top_b"));
    context().actions.analyzeTopComponents->trigger();
    QTRY_VERIFY(idle());
    const QList<DetectedComponent> frames = framesOf(QStringLiteral("top_b"));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).rect, QRect(1, 2, 30, 40));
    QCOMPARE(frames.at(0).value_or_marking, QStringLiteral("LM358"));
    QCOMPARE(frames.at(1).rect, QRect(5, 5, 0, 0));
    for (const DetectedComponent &frame : frames)
        QCOMPARE(frame.status, QStringLiteral("Recognized"));
    QCOMPARE(table()->rowCount(), 2);
    // The Detected tab is fed from the same frames, so its list has to grow together with the
    // table.
    QCOMPARE(context().componentLibrary.panel->partMatches().size(), 2);
    QCOMPARE(context().activeImageId(), QStringLiteral("top_b"));
    QVERIFY(console().contains(QStringLiteral("[OpenAI] TOP component analysis started.\n")));
    QVERIFY(console().contains(QStringLiteral("[OpenAI] TOP component analysis completed.\n{")));
    QVERIFY(console().contains(QStringLiteral("\"value_or_marking\": \"LM358\"")));
    QVERIFY(console().endsWith(QStringLiteral("[OpenAI] 2 component(s) added to the layer.")));
    QCOMPARE(contentEntries(m_server->requests.first()), 2);
    // top_b had no frames to lose, so the command asks nothing.
    QVERIFY(m_fixture->prompts.prompts().isEmpty());

    // A photo, or a layer of another side, is refused with a warning.
    show(QStringLiteral("bottom"));
    context().actions.analyzeTopComponents->trigger();
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    // The warning comes before the command returns, so the prompts can be counted without waiting.
    analyzeTopComponents(context());
    QCOMPARE(m_fixture->prompts.prompts().size(), 2);
    for (const ScriptedUserPrompts::Prompt &prompt : m_fixture->prompts.prompts()) {
        QCOMPARE(prompt.title, QStringLiteral("Analyze TOP components"));
        QCOMPARE(prompt.text, QStringLiteral("Select a TOP/WITH_COMPONENTS working layer first."));
    }
    // Still the one request from the first analysis: neither refused command reached the server.
    QCOMPARE(m_server->requests.size(), 1);
}

// The components column is the number of frames expected afterwards; -1 marks the row in which no
// request may be sent at all.
void TestAppComponentRecognition::topAnalysisAsksBeforeDroppingFrames_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("components");
    QTest::newRow("No sends nothing") << int(QMessageBox::No) << -1;
    QTest::newRow("Yes, and an empty answer drops every frame") << int(QMessageBox::Yes) << 0;
}

void TestAppComponentRecognition::topAnalysisAsksBeforeDroppingFrames() {
    QFETCH(int, answer);
    QFETCH(int, components);
    // The leading :: is needed because the fetched column is a local variable named answer, which
    // hides the helper function of that name.
    m_server->setReplies({FakeRecognitionServer::completed(::answer({}))});
    const QList<DetectedComponent> before = framesOf(QStringLiteral("top_a"));
    // Queued before the command, because the question is put and answered inside the call; the
    // prompt is examined on the very next lines.
    m_fixture->prompts.addAnswer(answer);
    analyzeTopComponents(context());
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    QCOMPARE(m_fixture->prompts.prompts().first().kind, QStringLiteral("question"));
    QCOMPARE(m_fixture->prompts.prompts().first().text,
             QStringLiteral("The layer \"top_a copy\" holds 1 component frame(s). The analysis replaces all of them, "
                            "manual frames included. Continue?"));
    QTRY_VERIFY(idle());
    if (components < 0) {
        // After a No, idle() is true at once and proves nothing about the network. The short wait
        // gives a stray connection time to show up before connections are counted.
        QTest::qWait(50);
        QCOMPARE(m_server->connections, 0);
        QCOMPARE(framesOf(QStringLiteral("top_a")), before);
        QVERIFY(!console().contains(QStringLiteral("[OpenAI] TOP")));
    } else {
        // The one manual frame is gone although the service found nothing: an empty answer is a
        // result, not a failure.
        QCOMPARE(framesOf(QStringLiteral("top_a")).size(), components);
        QVERIFY(console().endsWith(QStringLiteral("[OpenAI] 0 component(s) added to the layer.")));
    }
}

// The first column picks the branch of the scripted server, the second is the text that must
// appear in the console's last line. The same text is expected from all the kinds of request the
// row goes through.
void TestAppComponentRecognition::serviceFailuresChangeNoFrame_data() {
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("message");
    QTest::newRow("401 with the service's message") << "401"
                                                    << "Invalid authentication supplied.";
    QTest::newRow("500 with a body that is not JSON") << "500"
                                                      << "Internal Server Error";
    QTest::newRow("no answer at all") << "hang"
                                      << "The AI service did not respond for 1 s; the request was given up.";
    QTest::newRow("redirect to another host")
        << "redirect"
        << "The AI service redirected the request to another address; the redirect was not followed.";
    QTest::newRow("http address") << "http"
                                  << "The AI service address (setting \"openai/serviceAddress\") must be an https "
                                     "address";
    QTest::newRow("oversized reply") << "oversized"
                                     << "The AI service's reply is larger than 4 MB and was refused.";
    QTest::newRow("malformed JSON") << "malformed"
                                    << "OpenAI response did not complete.";
    QTest::newRow("not completed") << "incomplete"
                                   << "OpenAI response did not complete.";
    QTest::newRow("no structured output") << "unstructured"
                                          << "OpenAI response does not contain structured component data.";
    QTest::newRow("the key echoed back") << "echo"
                                         << "Incorrect API key provided: ***.";
}

// Puts one kind of failure in the way of up to three requests in turn: the whole-layer analysis, a
// selected frame, and the identical search that follows a recognised frame. After each one the
// frames are compared with the snapshot taken before the first.
void TestAppComponentRecognition::serviceFailuresChangeNoFrame() {
    QFETCH(QString, behaviour);
    QFETCH(QString, message);
    if (behaviour == QLatin1String("hang")) {
        // 600 ms replaces the generous limit from init(), so the test ends quickly. The expected
        // message gives it as 1 s, that is, in whole seconds rounded up; the second limit of 5000
        // ms would have read 5 s.
        for (OpenAIComponentAnalyzer *analyzer :
             {state().selectedAnalyzer, state().identicalAnalyzer, state().topAnalyzer})
            analyzer->setTimeouts(600, 5000);
    }
    // Target of the redirect row. It would answer properly if asked, so its connection count,
    // checked at the end, shows whether a redirect was followed.
    FakeRecognitionServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setReplies({FakeRecognitionServer::completed(answer({}))});
    // The port is the running server's own, so only the scheme is wrong. That the setting works
    // after the window was built shows that the address is not fixed at build time.
    if (behaviour == QLatin1String("http"))
        m_fixture->setSetting(ComponentRecognition::kServiceAddressKey,
                              QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));

    // The selected frame's own request is answered (with the key in it, when the service echoes it); every other
    // request meets the behaviour.
    bool answerSelectedFrame = false;
    m_server->setScript([&](const FakeRecognitionServer::Request &request) -> Reply {
        // Skips the seven characters of "Bearer " and leaves the key as the client sent it.
        const QString key = QString::fromLatin1(request.headers.value("authorization").mid(7));
        // Must come before the failure branches, or the identical search would never be reached. A
        // whole-layer request has 2 entries as well, so the flag may be turned on only after that
        // stage. The key is returned as the marking to see whether it gets into a frame, the
        // console or the saved file.
        if (answerSelectedFrame && contentEntries(request) == 2)
            return FakeRecognitionServer::completed(answer({component(QStringLiteral("U7"), key, 0.99, QRect())}));
        if (behaviour == QLatin1String("401"))
            return FakeRecognitionServer::json(
                401, "Unauthorized",
                {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid "
                                                                                                  "authentication "
                                                                                                  "supplied.")}}}});
        if (behaviour == QLatin1String("500"))
            return FakeRecognitionServer::raw(500, "Internal Server Error", "<html>down</html>", "text/html");
        if (behaviour == QLatin1String("hang"))
            return FakeRecognitionServer::ofKind(Reply::Hang);
        if (behaviour == QLatin1String("redirect")) {
            // Status 307 asks the client to repeat the same request, body included, at the new
            // address; following it would hand the picture to the other server.
            Reply moved = FakeRecognitionServer::raw(307, "Temporary Redirect", QByteArray());
            moved.headers.append(qMakePair(
                QByteArray("Location"), (elsewhere.address(QStringLiteral("localhost")) + "/v1/responses").toUtf8()));
            return moved;
        }
        if (behaviour == QLatin1String("oversized")) {
            // 5 x 1024 x 1024 is 5,242,880 bytes, above the 4 MB named in the expected message.
            // The content is only blanks, so the refusal has to come from the size and not from
            // the parser's verdict.
            Reply huge = FakeRecognitionServer::raw(200, "OK", QByteArray(5 * 1024 * 1024, ' '));
            huge.withLength = false;
            return huge;
        }
        // The text claims to be completed but breaks off inside the array. As it does not parse,
        // that status does not count and the reply is reported as not completed.
        if (behaviour == QLatin1String("malformed"))
            return FakeRecognitionServer::raw(200, "OK", "{\"status\": \"completed\", \"output\": [");
        if (behaviour == QLatin1String("incomplete"))
            return FakeRecognitionServer::json(200, "OK", {{QStringLiteral("status"), QStringLiteral("incomplete")}});
        // Passes the check of the status and fails at the next one, as there is no output to take
        // components from.
        if (behaviour == QLatin1String("unstructured"))
            return FakeRecognitionServer::json(200, "OK", {{QStringLiteral("status"), QStringLiteral("completed")}});
        // Reached by the echo row. The key is placed in the status line as well as in the JSON
        // message; the console has to show the message with *** in its place.
        return FakeRecognitionServer::json(
            401, "Unauthorized " + key.toLatin1(),
            {{QStringLiteral("error"),
              QJsonObject{{QStringLiteral("message"), QStringLiteral("Incorrect API key provided: %1.").arg(key)}}}});
    });

    // The whole-layer analysis (its question about the hand-drawn frame answered Yes).
    const auto before = allFrames();
    // One answer is enough for the whole test: the later stages work on a single frame and replace
    // nothing, so they ask no question.
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    analyzeTopComponents(context());
    QTRY_VERIFY(idle());
    expectLastLine(QStringLiteral("[OpenAI] Analysis failed: "), message);
    QCOMPARE(allFrames(), before);

    // The selected frame.
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(10, 10, 40, 30));
    QTRY_VERIFY(idle());
    expectLastLine(QStringLiteral("[OpenAI] Selected component analysis failed: "), message);
    QCOMPARE(allFrames(), before);

    // The identical search after a recognised frame: only the recognised frame is added.
    if (behaviour != QLatin1String("http")) {
        answerSelectedFrame = true;
        recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(10, 10, 40, 30));
        QTRY_VERIFY(idle());
        expectLastLine(QStringLiteral("[OpenAI] Identical-component search failed: "), message);
        // The size check allows exactly one more frame on top_a. That layer's entry is then
        // overwritten with the actual list, so the final comparison is about the other layers
        // having stayed the same.
        auto expected = before;
        QCOMPARE(framesOf(QStringLiteral("top_a")).size(), expected[QStringLiteral("top_a")].size() + 1);
        expected[QStringLiteral("top_a")] = framesOf(QStringLiteral("top_a"));
        QCOMPARE(allFrames(), expected);
    }
    QCOMPARE(elsewhere.connections, 0);
    if (behaviour == QLatin1String("http"))
        QCOMPARE(m_server->connections, 0);

    // The key is nowhere: not in the console, not in a frame, not in the saved project.
    QVERIFY(!console().contains(QString::fromLatin1(kKey)));
    // Except in the http row, top_a now has the frame U7 whose marking was answered with the key.
    // Saving the project and searching the raw bytes shows that it was not stored with that frame.
    const QString path = m_fixture->dir.filePath(QStringLiteral("saved.vlm"));
    QVERIFY(saveProject(context(), path, QStringLiteral("Save Project")));
    QVERIFY(!bytesOf(path).contains(kKey));
}

// Follows a frame from the mouse drag through its recognition to the automatic second request, the
// search for identical parts, and checks which of the candidates become frames.
void TestAppComponentRecognition::draggedFrameAndStrictIdenticalSearch() {
    // Declared ahead of the script that captures it by reference and filled after the drag. It
    // must be set by the time the search is answered, because candidate U5 is derived from it.
    QRect selected;
    m_server->setScript([&](const FakeRecognitionServer::Request &request) {
        if (contentEntries(request) == 2)
            return FakeRecognitionServer::completed(
                answer({component(QStringLiteral("U1"), QStringLiteral("LM358"), 0.5, QRect(0, 0, 1, 1))}));
        // Each candidate tests one limit. U2 passes exactly at 0.98 and 3 x 3 pixels; U3 fails
        // with 0.979; U4 is only 2 pixels wide; U5 is the selected frame moved by 2 pixels; U6
        // shares 15 x 15 pixels with the manual frame at 150, 100. U7 is clear of all frames. With
        // M1 and U1 already there, U2 and U7 bring the layer to 4 frames.
        return FakeRecognitionServer::completed(answer({
            component(QStringLiteral("U2"), QStringLiteral("LM358"), 0.98, QRect(100, 20, 3, 3)),
            component(QStringLiteral("U3"), QStringLiteral("LM358"), 0.979, QRect(100, 60, 30, 30)),
            component(QStringLiteral("U4"), QStringLiteral("LM358"), 0.99, QRect(130, 60, 2, 30)),
            component(QStringLiteral("U5"), QStringLiteral("LM358"), 0.99, selected.adjusted(2, 2, 2, 2)),
            component(QStringLiteral("U6"), QStringLiteral("LM358"), 0.99, QRect(155, 105, 20, 20)),
            component(QStringLiteral("U7"), QStringLiteral("LM358"), 0.99, QRect(10, 110, 25, 25)),
        }));
    });
    // The frame is dragged on the canvas with the AI frame tool.
    CADCanvas *canvas = context().canvas;
    context().actions.aiComponentFrame->trigger();
    QVERIFY(canvas->inputToolState().aiFrameArmed);
    // Image positions are mapped through the current view, so the drag does not depend on zoom or
    // offset. Rounding to whole widget pixels can shift an edge, hence the tolerance of 1 pixel
    // below.
    const QTransform view = canvas->viewTransform();
    const QPoint from = view.map(QPointF(20.2, 30.2)).toPoint();
    const QPoint to = view.map(QPointF(60.7, 55.7)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QVERIFY(!canvas->inputToolState().aiFrameArmed);
    // Read straight after the release, while the request is still running. QRect counts its right
    // and bottom edges as inside, so a frame from 20, 30 to 60, 55 is 41 x 26 pixels.
    selected = requests().selectedFrame;
    QVERIFY2(qAbs(selected.left() - 20) <= 1 && qAbs(selected.top() - 30) <= 1 && qAbs(selected.right() - 60) <= 1 &&
                 qAbs(selected.bottom() - 55) <= 1,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(selected.x())
                            .arg(selected.y())
                            .arg(selected.width())
                            .arg(selected.height())));
    QVERIFY(console().endsWith(QStringLiteral("[OpenAI] Selected component recognition started.")));
    QTRY_VERIFY(idle());

    const QList<DetectedComponent> frames = framesOf(QStringLiteral("top_a"));
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames.at(1).reference_designator, QStringLiteral("U1"));
    // The frame keeps the rectangle the user drew; the box 0, 0, 1, 1 from the answer is ignored.
    // The confidence of 0.5 does not stand in the way either, as the strict limit is for the
    // search only.
    QCOMPARE(frames.at(1).rect, selected);
    QCOMPARE(frames.at(2).reference_designator, QStringLiteral("U2"));
    QCOMPARE(frames.at(3).reference_designator, QStringLiteral("U7"));
    QVERIFY(console().contains(QStringLiteral("[OpenAI] Selected component recognized: U1, IC, LM358.\n"
                                              "[OpenAI] Strict search for visually identical components started.")));
    QVERIFY(console().endsWith(QStringLiteral("[OpenAI] Strict identical-component search added 2 match(es).")));
    QCOMPARE(table()->rowCount(), 4);

    // The first request carries the crop alone; the second the crop as reference, then the whole layer image.
    QCOMPARE(m_server->requests.size(), 2);
    const QJsonArray crop =
        m_server->requests.at(0).json()[QStringLiteral("input")][0][QStringLiteral("content")].toArray();
    const QJsonArray search =
        m_server->requests.at(1).json()[QStringLiteral("input")][0][QStringLiteral("content")].toArray();
    QCOMPARE(search.size(), 3);
    const QString cropUrl = crop.at(1)[QStringLiteral("image_url")].toString();
    QCOMPARE(search.at(1)[QStringLiteral("image_url")].toString(), cropUrl);
    // Drops the data URL's prefix up to the first comma and decodes the rest. The equal size shows
    // that the crop is sent in the layer's own pixels, without scaling.
    const QImage reference = QImage::fromData(QByteArray::fromBase64(cropUrl.section(QLatin1Char(','), 1).toLatin1()));
    QCOMPARE(reference.size(), selected.size());
    // The stored PNG bytes of the layer go out unchanged, not encoded anew.
    QCOMPARE(search.at(2)[QStringLiteral("image_url")].toString(),
             QStringLiteral("data:image/png;base64,") +
                 QString::fromLatin1(layer(QStringLiteral("top_a"))->imageData().toBase64()));
}

void TestAppComponentRecognition::oneFrameAtATime() {
    m_server->setReplies({FakeRecognitionServer::ofKind(Reply::Hold)});
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(10, 10, 40, 30));
    // Waits until the server really has the request, so that the second frame meets one that is
    // under way.
    QTRY_COMPARE(m_server->heldCount(), 1);
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(60, 10, 40, 30));
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("AI component frame"));
    QCOMPARE(m_fixture->prompts.prompts().first().text, QStringLiteral("An AI component request is already running."));
    // An empty answer ends the matter: with no recognised part there is nothing to search for, and
    // the request count stays at 1.
    m_server->release(0, FakeRecognitionServer::completed(answer({})));
    QTRY_VERIFY(idle());
    QVERIFY(console().endsWith(QStringLiteral("[OpenAI] No component was recognized in the selected frame.")));
    QCOMPARE(m_server->requests.size(), 1);

    // Without a key the failure comes before the command returns, and the next frame is accepted again.
    qunsetenv(ComponentRecognition::kApiKeyVariable);
    // The second round matters: it would be refused as already running if the first failure had
    // left the flag set. Checking without a wait shows that the failure is handled inside the
    // call.
    for (int i = 0; i < 2; ++i) {
        recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(10, 10, 40, 30));
        QVERIFY(console().endsWith(QStringLiteral("[OpenAI] Selected component recognition started.\n"
                                                  "[OpenAI] Selected component analysis failed: OPENAI_API_KEY is not "
                                                  "configured.")));
        QVERIFY(idle());
    }
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);

    // Frames that cannot be prepared.
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_a")), QRect(500, 500, 40, 30));
    layer(QStringLiteral("top_b"))->setImageData("not an image");
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_b")), QRect(10, 10, 40, 30));
    QCOMPARE(m_fixture->prompts.prompts().size(), 3);
    QCOMPARE(m_fixture->prompts.prompts().at(1).text,
             QStringLiteral("The selected component image cannot be prepared."));
    QCOMPARE(m_fixture->prompts.prompts().at(2).text, QStringLiteral("The active source image cannot be decoded."));
}

void TestAppComponentRecognition::removedLayerGetsNoAnswer_data() {
    QTest::addColumn<bool>("replaceProject");
    QTest::newRow("layer removed") << false;
    // Closed, and a project with the same layers opened, while both answers are due.
    QTest::newRow("project replaced") << true;
}

void TestAppComponentRecognition::removedLayerGetsNoAnswer() {
    QFETCH(bool, replaceProject);
    // The single entry serves both requests that follow; each is held under its own index.
    m_server->setReplies({FakeRecognitionServer::ofKind(Reply::Hold)});
    show(QStringLiteral("top_b"));
    analyzeTopComponents(context());
    recognizeSelectedComponent(context(), layer(QStringLiteral("top_b")), QRect(10, 10, 40, 30));
    QTRY_COMPARE(m_server->heldCount(), 2);
    if (replaceProject) {
        // The new project has a layer with the same id, top_b. Finding the id is therefore not
        // enough to accept an answer; it must also belong to the session that asked.
        resetWorkspaceToNoProject(context());
        beginProjectSession(context(), QString(), board());
        show(QStringLiteral("top_a"));
    } else {
        // Another layer is made active first, so the one being removed is not on display.
        show(QStringLiteral("top_a"));
        context().project->layers().removeIf(
            [](const ProjectImage &image) { return image.id() == QLatin1String("top_b"); });
    }
    // Taken after the layer or project has changed, so that the comparison shows only what the
    // late answers do.
    const auto before = allFrames();
    const QJsonObject found = answer({component(QStringLiteral("U1"), QStringLiteral("X"), 0.99, QRect(1, 1, 9, 9))});
    m_server->release(0, FakeRecognitionServer::completed(found));
    m_server->release(1, FakeRecognitionServer::completed(found));
    QTRY_VERIFY(idle());
    // With the project replaced, the answers belong to a session that is gone: nothing waits for them but the console.
    QTRY_COMPARE(console().count(QStringLiteral("[OpenAI] Target working layer is no longer available.")), 2);
    QCOMPARE(allFrames(), before);
    // Recognising a part normally starts the identical search. With the target gone, U1 must not
    // lead to a third request.
    QCOMPARE(m_server->requests.size(), 2);
}

// Runs two whole-layer analyses at once, answers them in reverse order, and then repeats one on a
// layer whose frames are edited while it runs.
void TestAppComponentRecognition::overlappingAnalysesLandOnTheirOwnLayers() {
    m_server->setReplies({FakeRecognitionServer::ofKind(Reply::Hold)});
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    analyzeTopComponents(context());
    show(QStringLiteral("top_b"));
    analyzeTopComponents(context());
    QTRY_COMPARE(m_server->heldCount(), 2);
    // Each request carries its layer's picture; the later one is answered first.
    const QString firstImage = QString::fromLatin1(layer(QStringLiteral("top_a"))->imageData().toBase64());
    // The two requests use separate connections and may arrive in either order. The layers differ
    // in colour and so in their PNG bytes, so finding top_a's picture in a body tells which index
    // is its own; the other is 1 - forA.
    const int forA = m_server->requests.at(0).body.contains(firstImage.toLatin1()) ? 0 : 1;
    m_server->release(1 - forA, FakeRecognitionServer::completed(answer(
                                    {component(QStringLiteral("B1"), QStringLiteral("b"), 0.9, QRect(1, 1, 5, 5))})));
    // Only the answered request leaves the list; the one for top_a keeps waiting.
    QTRY_COMPARE(requests().topRequests.size(), 1);
    m_server->release(forA, FakeRecognitionServer::completed(answer(
                                {component(QStringLiteral("A1"), QStringLiteral("a"), 0.9, QRect(2, 2, 5, 5)),
                                 component(QStringLiteral("A2"), QStringLiteral("a"), 0.9, QRect(9, 9, 5, 5))})));
    QTRY_VERIFY(idle());
    QCOMPARE(framesOf(QStringLiteral("top_a")).size(), 2);
    QCOMPARE(framesOf(QStringLiteral("top_a")).first().reference_designator, QStringLiteral("A1"));
    QCOMPARE(framesOf(QStringLiteral("top_b")).size(), 1);
    QCOMPARE(framesOf(QStringLiteral("top_b")).first().reference_designator, QStringLiteral("B1"));
    // top_b was on display when the answers came. The analysis that finished last has brought its
    // own layer, top_a, to the front.
    QCOMPARE(context().activeImageId(), QStringLiteral("top_a"));
    QVERIFY(!console().contains(QStringLiteral("no longer available")));

    // Frames that change while an analysis runs are replaced only after a second question.
    for (const int reply : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        m_fixture->prompts.clearPrompts();
        m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
        analyzeTopComponents(context());
        // Released requests stay in the count: two from the first part plus one per round give 3
        // and then 4. This also makes the count minus one the index of the newest request.
        QTRY_COMPARE(m_server->heldCount(), reply == QMessageBox::No ? 3 : 4);
        // Writing to a cell changes the frame's marking as a user's edit would. The reply's number
        // keeps the two texts different, so the second round is a real change as well.
        table()->item(0, 2)->setText(QStringLiteral("edited meanwhile %1").arg(reply));
        const QList<DetectedComponent> edited = framesOf(QStringLiteral("top_a"));
        // Can be queued only now, since the opening question has already used up the Yes added
        // before the command.
        m_fixture->prompts.addAnswer(reply);
        m_server->release(m_server->heldCount() - 1,
                          FakeRecognitionServer::completed(
                              answer({component(QStringLiteral("N1"), QStringLiteral("n"), 0.9, QRect(3, 3, 5, 5))})));
        QTRY_VERIFY(idle());
        QCOMPARE(m_fixture->prompts.prompts().size(), 2);
        QCOMPARE(m_fixture->prompts.prompts().at(1).text,
                 QStringLiteral("The component frames of the layer \"top_a copy\" changed while the analysis ran. "
                                "Replace them with the 1 recognised component(s)?"));
        if (reply == QMessageBox::No) {
            QCOMPARE(framesOf(QStringLiteral("top_a")), edited);
            QVERIFY(console().endsWith(
                QStringLiteral("[OpenAI] The recognised components were not applied; the layer keeps its frames.")));
        } else {
            QCOMPARE(framesOf(QStringLiteral("top_a")).size(), 1);
            QCOMPARE(framesOf(QStringLiteral("top_a")).first().reference_designator, QStringLiteral("N1"));
        }
    }
}

void TestAppComponentRecognition::frameTable() {
    DetectedComponent second = manualFrame(QRect(10, 20, 30, 40));
    second.reference_designator = QStringLiteral("M2");
    // Set on the layer directly, past the commands, so the table does not show the second frame
    // until the layer is switched away and back. The change count is read after this step.
    layer(QStringLiteral("top_a"))->setDetectedComponents({framesOf(QStringLiteral("top_a")).first(), second});
    const quint64 changes = context().session->changeCount;
    // Shows that filling the table did emit itemChanged. Without that proof, an unchanged count
    // could merely mean that no signal had come.
    QSignalSpy edits(table(), &QTableWidget::itemChanged);
    show(QStringLiteral("top_b"));
    show(QStringLiteral("top_a"));
    // Filling writes nothing back.
    QVERIFY(edits.size() > 0);
    QCOMPARE(context().session->changeCount, changes);
    QCOMPARE(table()->rowCount(), 2);
    // Row 1 is M2 with the rectangle 10, 20, 30, 40: its unset confidence appears with two
    // decimals, and column 6 holds the width.
    QCOMPARE(table()->item(1, 3)->text(), QStringLiteral("0.00"));
    QCOMPARE(table()->item(1, 6)->text(), QStringLiteral("30"));

    // Edits: a number that is not one moves the frame to 0 and keeps its width; texts go to the Detected tab.
    table()->item(1, 4)->setText(QStringLiteral("left"));
    QCOMPARE(framesOf(QStringLiteral("top_a")).at(1).rect, QRect(0, 20, 30, 40));
    QCOMPARE(table()->item(1, 4)->text(), QStringLiteral("0"));
    table()->item(1, 2)->setText(QStringLiteral("BC817-40"));
    QCOMPARE(framesOf(QStringLiteral("top_a")).at(1).value_or_marking, QStringLiteral("BC817-40"));
    QCOMPARE(context().componentLibrary.panel->partMatches().at(1).value_or_marking, QStringLiteral("BC817-40"));
    QVERIFY(context().session->changeCount > changes);

    // The interface language changes the headers, never the cells or the frames.
    toggleInterfaceLanguage(context());
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Обозн."));
    QCOMPARE(table()->item(0, 8)->text(), QStringLiteral("Manual"));
    QCOMPARE(framesOf(QStringLiteral("top_a")).at(0).status, QStringLiteral("Manual"));
    toggleInterfaceLanguage(context());
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Ref"));

    // A row highlights its frame and allows deleting it; double-click shows the part in the Detected tab.
    QPushButton *remove = context().componentFrameDeleteButton;
    QVERIFY(!remove->isEnabled());
    // Row numbers and frame indexes are the same, so row 1 highlights frame 1; -1 stands for no
    // highlight.
    table()->setCurrentCell(1, 0);
    QCOMPARE(context().canvas->hoveredDetectedComponent(), 1);
    QVERIFY(remove->isEnabled());
    // The signal is emitted by hand, so the reaction is tested without depending on where the cell
    // lies on the screen.
    emit table()->cellDoubleClicked(1, 0);
    auto *detected = context().componentLibrary.panel->findChild<QTableWidget *>(
        QStringLiteral("componentLibraryDetectedPartsTable"));
    QVERIFY(detected);
    QCOMPARE(detected->currentRow(), 1);
    QVERIFY(!context().componentLibraryDock->isHidden());

    // A No leaves the row selected, so the next click acts on the same frame.
    m_fixture->prompts.addAnswer(int(QMessageBox::No));
    remove->click();
    QCOMPARE(framesOf(QStringLiteral("top_a")).size(), 2);
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    remove->click();
    QCOMPARE(m_fixture->prompts.prompts().last().title, QStringLiteral("Delete component frame"));
    QCOMPARE(m_fixture->prompts.prompts().last().text, QStringLiteral("Delete the selected component frame?"));
    QCOMPARE(framesOf(QStringLiteral("top_a")).size(), 1);
    QCOMPARE(framesOf(QStringLiteral("top_a")).first().reference_designator, QStringLiteral("M1"));
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(context().canvas->hoveredDetectedComponent(), -1);
    QVERIFY(!remove->isEnabled());
    // Deleting has cleared the selection and disabled the button, so a row must be chosen again
    // before the next click can have an effect.
    table()->setCurrentCell(0, 0);
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    remove->click();
    QCOMPARE(framesOf(QStringLiteral("top_a")).size(), 0);
    QCOMPARE(table()->rowCount(), 0);
    QVERIFY(!remove->isEnabled());
    QVERIFY(context().componentLibrary.panel->partMatches().isEmpty());

    // An original photo shows an empty table.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    QCOMPARE(table()->rowCount(), 0);
}

// Sends markup as designator and marking and checks that each place shows the characters
// themselves instead of formatting them.
void TestAppComponentRecognition::remoteTextsStayPlain() {
    const QString marking = QStringLiteral("<b>R1</b>");
    m_server->setReplies({FakeRecognitionServer::completed(
        answer({component(QStringLiteral("<i>U1</i>"), marking, 0.9, QRect(1, 2, 30, 40))}))});
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    analyzeTopComponents(context());
    QTRY_VERIFY(idle());
    QCOMPARE(table()->item(0, 2)->text(), marking);
    // Qt displays a tooltip that looks like HTML as rich text, so here the marking must be
    // escaped, while the cell holds it unescaped.
    QVERIFY(table()->item(0, 2)->toolTip().contains(QStringLiteral("&lt;b&gt;R1&lt;/b&gt;")));
    QVERIFY(console().contains(QStringLiteral("\"value_or_marking\": \"<b>R1</b>\"")));
    auto *detected = context().componentLibrary.panel->findChild<QTableWidget *>(
        QStringLiteral("componentLibraryDetectedPartsTable"));
    QVERIFY(detected->item(0, 0)->text() == QStringLiteral("<i>U1</i>"));
    QVERIFY(detected->item(0, 1)->text().endsWith(marking));
    // In the HTML form of the console the brackets appear as entities, so the marking was inserted
    // as text; as markup it would have become a bold R1.
    QVERIFY(context().console->toHtml().contains(QStringLiteral("&lt;b&gt;R1&lt;/b&gt;")));
}

// An answer under the size cap whose designator is a million characters, and a frame of negative size.
void TestAppComponentRecognition::oversizedAnswerIsCut() {
    // One million characters stay below the 4 MB limit, so the reply is accepted and shortening is
    // left to the code that builds the frames and writes the console.
    const QString huge(1000000, QLatin1Char('U'));
    m_server->setReplies({FakeRecognitionServer::completed(
        answer({component(huge, QStringLiteral("LM358"), 0.9, QRect(1, 2, 30, 40)),
                component(QStringLiteral("U2"), QStringLiteral("NE555"), 0.9, QRect(50, 60, -10, 20))}))});
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    analyzeTopComponents(context());
    QTRY_VERIFY(idle());
    // The frame with a width of -10 is dropped, unlike the zero-sized one that a whole-layer
    // analysis keeps, and the closing console line counts only the one that was added.
    const QList<DetectedComponent> frames = framesOf(QStringLiteral("top_a"));
    QCOMPARE(frames.size(), 1);
    // The limit includes the ellipsis: the shortened text, with U+2026 as its last character, is
    // exactly that long.
    QCOMPARE(frames.first().reference_designator.size(), ComponentRecognition::kMaxFrameTextLength);
    QVERIFY(frames.first().reference_designator.endsWith(QChar(0x2026)));
    QCOMPARE(table()->item(0, 0)->text(), frames.first().reference_designator);
    // The console prints the answer itself, so its lines are measured separately from the frame's
    // text. The longest must stay under 1100 characters, with a remark about how many were left
    // out.
    qsizetype longest = 0;
    for (const QString &line : console().split(QLatin1Char('\n')))
        longest = std::max(longest, line.size());
    QVERIFY2(longest < 1100, qPrintable(QString::number(longest)));
    QVERIFY(console().contains(QStringLiteral("more characters not shown)")));
    QVERIFY(console().endsWith(QStringLiteral("[OpenAI] 1 component(s) added to the layer.")));
}

// The class is declared with Q_OBJECT in a .cpp file, so the moc output included below must come
// after it.
VELMORA_TEST_MAIN_ON_SCREEN(TestAppComponentRecognition, 1600, 1000)
#include "test_app_componentrecognition.moc"
