#include "applicationsettings.h"
#include "fakerecognitionserver.h"
#include "openaicomponentanalyzer.h"
#include "recognitionprotocol.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ComponentRecognition;

namespace {

const QByteArray kKey = "sk-test-5ecret-KEY-0123456789";

QJsonObject sampleAnswer() {
    const QJsonObject box{{QStringLiteral("x"), 10},
                          {QStringLiteral("y"), 20},
                          {QStringLiteral("width"), 30},
                          {QStringLiteral("height"), 40}};
    const QJsonObject component{{QStringLiteral("reference_designator"), QStringLiteral("U1")},
                                {QStringLiteral("component_type"), QStringLiteral("IC")},
                                {QStringLiteral("value_or_marking"), QStringLiteral("LM358")},
                                {QStringLiteral("confidence"), 0.99},
                                {QStringLiteral("bounding_box"), box}};
    return QJsonObject{{QStringLiteral("components"), QJsonArray{component}}, {QStringLiteral("notes"), QString()}};
}

QJsonObject output(const QJsonArray &texts, const QString &status = QStringLiteral("completed")) {
    QJsonArray content;
    for (const QJsonValue &text : texts)
        content.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("output_text")}, {QStringLiteral("text"), text}});
    QJsonObject root{{QStringLiteral("output"), QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}};
    if (!status.isNull())
        root.insert(QStringLiteral("status"), status);
    return root;
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The recognition service's request and answer, and the analyzer against a local HTTPS server.
class TestRecognitionService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serviceAddress_data();
    void serviceAddress();
    void requestShape_data();
    void requestShape();
    void immediateFailures_data();
    void immediateFailures();
    void replyReadings_data();
    void replyReadings();
    void failureTextsAreOneMaskedLine();
    void keyWithInvisibleCharactersIsMasked_data();
    void answerInTheConsoleIsCut();
    void keyWithInvisibleCharactersIsMasked();
    void transportFailures_data();
    void transportFailures();
    void overlappingRequestsAnswerInTheirOwnName();

private:
    // An analyzer that talks to the fake server and trusts its authority.
    void prepare(OpenAIComponentAnalyzer &analyzer, const QString &address) {
        openApplicationSettings(m_settingsPath)->setValue(kServiceAddressKey, address);
        analyzer.setSettingsPath(m_settingsPath);
        analyzer.setCaCertificates(FakeRecognitionServer::trustedAuthority());
        analyzer.setTimeouts(2000, 10000);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
};

void TestRecognitionService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("settings.ini"));
    qputenv(kApiKeyVariable, kKey);
    qunsetenv(kModelVariable);
    QVERIFY(!FakeRecognitionServer::trustedAuthority().isEmpty());
}

void TestRecognitionService::cleanup() {
    qunsetenv(kApiKeyVariable);
    qunsetenv(kModelVariable);
}

void TestRecognitionService::serviceAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::newRow("default") << kDefaultServiceAddress << "https://api.openai.com/v1/responses";
    QTest::newRow("trailing slash, port") << " https://ai.example.com:8443/ "
                                          << "https://ai.example.com:8443/v1/responses";
    QTest::newRow("path prefix") << "https://proxy.example.com/openai"
                                 << "https://proxy.example.com/openai/v1/responses";
    QTest::newRow("http") << "http://api.openai.com"
                          << "";
    QTest::newRow("other scheme") << "ftp://api.openai.com"
                                  << "";
    QTest::newRow("no host") << "https:///v1"
                             << "";
    QTest::newRow("user and password") << "https://me:secret@api.openai.com"
                                       << "";
    QTest::newRow("query") << "https://api.openai.com/?key=1"
                           << "";
    QTest::newRow("fragment") << "https://api.openai.com/#x"
                              << "";
    QTest::newRow("not an address") << "api.openai.com"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecognitionService::serviceAddress() {
    QFETCH(QString, address);
    QFETCH(QString, url);
    QString error = QStringLiteral("stale");
    const QUrl result = responsesUrl(address, &error);
    QCOMPARE(result.toString(), url);
    QCOMPARE(error.isEmpty(), !url.isEmpty());
    QVERIFY(!error.contains(QLatin1String("secret")));
}

void TestRecognitionService::requestShape_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QString>("model");
    QTest::newRow("whole image") << "jpeg" << QByteArray() << "";
    QTest::newRow("no format name is png") << "" << QByteArray() << "";
    QTest::newRow("identical search, model from the environment")
        << "png" << QByteArray("reference-png-bytes") << "test-model-7";
}

void TestRecognitionService::requestShape() {
    QFETCH(QString, format);
    QFETCH(QByteArray, reference);
    QFETCH(QString, model);
    if (!model.isEmpty())
        qputenv(kModelVariable, model.toUtf8());
    FakeRecognitionServer server;
    QVERIFY(server.listen());
    server.setReplies({FakeRecognitionServer::completed(sampleAnswer())});
    OpenAIComponentAnalyzer analyzer;
    prepare(analyzer, server.address());
    QSignalSpy succeeded(&analyzer, &OpenAIComponentAnalyzer::analysisSucceeded);
    QSignalSpy failed(&analyzer, &OpenAIComponentAnalyzer::analysisFailed);
    quint64 answering = 0;
    connect(&analyzer, &OpenAIComponentAnalyzer::analysisSucceeded, this,
            [&analyzer, &answering] { answering = analyzer.answeringRequest(); });

    const QByteArray image("\x89PNG image bytes \x00\xff", 20);
    const quint64 request = analyzer.requestAnalysis(image, format, reference);
    QCOMPARE(succeeded.size() + failed.size(), 0);
    QTRY_COMPARE(succeeded.size() + failed.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(succeeded.first().first().toJsonObject(), sampleAnswer());
    QCOMPARE(answering, request);
    QCOMPARE(analyzer.answeringRequest(), quint64(0));

    QCOMPARE(server.requests.size(), 1);
    const FakeRecognitionServer::Request &sent = server.requests.first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QByteArray("/v1/responses"));
    QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer ") + kKey);
    QVERIFY(!sent.body.contains('\n'));
    const QJsonObject body = sent.json();
    QCOMPARE(sent.body, compact(body));
    QCOMPARE(body.value(QStringLiteral("model")).toString(), model.isEmpty() ? kDefaultModel : model);
    QCOMPARE(body.value(QStringLiteral("store")), QJsonValue(false));
    const QJsonArray input = body.value(QStringLiteral("input")).toArray();
    QCOMPARE(input.size(), 1);
    QCOMPARE(input.at(0)[QStringLiteral("role")].toString(), QStringLiteral("user"));
    const QJsonArray content = input.at(0)[QStringLiteral("content")].toArray();
    QCOMPARE(content.size(), reference.isEmpty() ? 2 : 3);
    QCOMPARE(content.at(0)[QStringLiteral("type")].toString(), QStringLiteral("input_text"));
    QCOMPARE(content.at(0)[QStringLiteral("text")].toString(),
             reference.isEmpty() ? wholeImagePrompt() : identicalComponentPrompt());
    QStringList urls;
    for (qsizetype i = 1; i < content.size(); ++i) {
        QCOMPARE(content.at(i)[QStringLiteral("type")].toString(), QStringLiteral("input_image"));
        QCOMPARE(content.at(i)[QStringLiteral("detail")].toString(), QStringLiteral("high"));
        urls.append(content.at(i)[QStringLiteral("image_url")].toString());
    }
    const QString imageUrl =
        QStringLiteral("data:image/%1;base64,").arg(format.isEmpty() ? QStringLiteral("png") : format) +
        QString::fromLatin1(image.toBase64());
    QCOMPARE(urls.last(), imageUrl);
    if (!reference.isEmpty())
        QCOMPARE(urls.first(), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(reference.toBase64()));

    const QJsonObject formatObject = body.value(QStringLiteral("text"))[QStringLiteral("format")].toObject();
    QCOMPARE(formatObject.value(QStringLiteral("type")).toString(), QStringLiteral("json_schema"));
    QCOMPARE(formatObject.value(QStringLiteral("name")).toString(), QStringLiteral("top_component_recognition"));
    QCOMPARE(formatObject.value(QStringLiteral("strict")), QJsonValue(true));
    const QJsonObject schema = formatObject.value(QStringLiteral("schema")).toObject();
    QCOMPARE(schema, recognitionSchema());
    QCOMPARE(schema.value(QStringLiteral("required")).toArray(),
             QJsonArray({QStringLiteral("components"), QStringLiteral("notes")}));
    const QJsonObject component =
        schema[QStringLiteral("properties")][QStringLiteral("components")][QStringLiteral("items")].toObject();
    QCOMPARE(
        component.value(QStringLiteral("required")).toArray(),
        QJsonArray({QStringLiteral("reference_designator"), QStringLiteral("component_type"),
                    QStringLiteral("value_or_marking"), QStringLiteral("confidence"), QStringLiteral("bounding_box")}));
    const QJsonObject box = component[QStringLiteral("properties")][QStringLiteral("bounding_box")].toObject();
    QCOMPARE(box.value(QStringLiteral("required")).toArray(),
             QJsonArray({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")}));
    for (const QJsonObject &level : {schema, component, box}) {
        QCOMPARE(level.value(QStringLiteral("type")).toString(), QStringLiteral("object"));
        QCOMPARE(level.value(QStringLiteral("additionalProperties")), QJsonValue(false));
        QCOMPARE(level.value(QStringLiteral("required")).toArray().size(),
                 level.value(QStringLiteral("properties")).toObject().size());
    }
    QCOMPARE(component[QStringLiteral("properties")][QStringLiteral("confidence")][QStringLiteral("type")].toString(),
             QStringLiteral("number"));
}

void TestRecognitionService::immediateFailures_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("address"); // empty: the fake server
    QTest::addColumn<QString>("message");
    const QByteArray image("image");
    QTest::newRow("no key") << QByteArray() << image << "" << kNoKeyMessage;
    QTest::newRow("no key and no image: the key first") << QByteArray() << QByteArray() << "" << kNoKeyMessage;
    QTest::newRow("no image") << kKey << QByteArray() << "" << kEmptyImageMessage;
    QTest::newRow("key with a line break")
        << QByteArray("sk-a\r\nX-Injected: 1") << image << "" << kKeyNotSendableMessage;
    const QString address = QStringLiteral("The AI service address (setting \"openai/serviceAddress\") must be an "
                                           "https address with a host name and without a user name, password, query "
                                           "or fragment.");
    QTest::newRow("http address") << kKey << image << "http://127.0.0.1:%1" << address;
    QTest::newRow("user info") << kKey << image << "https://user:pw@127.0.0.1:%1" << address;
}

void TestRecognitionService::immediateFailures() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, image);
    QFETCH(QString, address);
    QFETCH(QString, message);
    if (key.isEmpty())
        qunsetenv(kApiKeyVariable);
    else
        qputenv(kApiKeyVariable, key);
    FakeRecognitionServer server;
    QVERIFY(server.listen());
    server.setReplies({FakeRecognitionServer::completed(sampleAnswer())});
    OpenAIComponentAnalyzer analyzer;
    prepare(analyzer, address.isEmpty() ? server.address() : address.arg(server.port()));
    QSignalSpy succeeded(&analyzer, &OpenAIComponentAnalyzer::analysisSucceeded);
    QSignalSpy failed(&analyzer, &OpenAIComponentAnalyzer::analysisFailed);
    analyzer.requestAnalysis(image, QStringLiteral("png"), QByteArray());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), message);
    // Nothing went out, and nothing more arrives.
    QTest::qWait(100);
    QCOMPARE(server.connections, 0);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(succeeded.size(), 0);
}

void TestRecognitionService::replyReadings_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("transportFailed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    const QByteArray answer = compact(sampleAnswer());
    QTest::newRow("service error message")
        << compact({{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Bad key")}}}})
        << true << false << "Bad key";
    QTest::newRow("error message not text")
        << compact({{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), 5}}}}) << true << false
        << "transport text";
    QTest::newRow("error body not JSON") << QByteArray("<html>oops</html>") << true << false << "transport text";
    QTest::newRow("no status") << compact(output({QString::fromUtf8(answer)}, QString())) << false << false
                               << kNotCompletedMessage;
    QTest::newRow("status in other case") << compact(output({QString::fromUtf8(answer)}, QStringLiteral("Completed")))
                                          << false << false << kNotCompletedMessage;
    QTest::newRow("body not JSON") << QByteArray("{\"status\": \"completed\", ") << false << false
                                   << kNotCompletedMessage;
    QTest::newRow("second output text is the answer")
        << compact(output({QStringLiteral("not json"), QStringLiteral("[1, 2]"), QString::fromUtf8(answer)})) << false
        << true << "";
    QTest::newRow("no output text object") << compact(output({QStringLiteral("plain words"), QStringLiteral("42")}))
                                           << false << false << kNoStructuredDataMessage;
    QTest::newRow("no output") << compact({{QStringLiteral("status"), QStringLiteral("completed")}}) << false << false
                               << kNoStructuredDataMessage;
}

void TestRecognitionService::replyReadings() {
    QFETCH(QByteArray, body);
    QFETCH(bool, transportFailed);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const ReplyReading reading = readRecognitionReply(body, transportFailed, QStringLiteral("transport text"));
    QCOMPARE(reading.ok, ok);
    QCOMPARE(reading.message, message);
    if (ok)
        QCOMPARE(reading.answer, sampleAnswer());
}

void TestRecognitionService::failureTextsAreOneMaskedLine() {
    const QString secret = QString::fromLatin1(kKey);
    QCOMPARE(oneLineText(QStringLiteral("Incorrect API key provided: %1.\nSee\tdocs").arg(secret), secret),
             QStringLiteral("Incorrect API key provided: ***. See docs"));
    const QString longText = QString(5000, QLatin1Char('x'));
    QCOMPARE(oneLineText(longText, secret).size(), kMaxMessageLength);
    QJsonObject answer = sampleAnswer();
    answer.insert(QStringLiteral("notes"), QStringLiteral("key was ") + secret);
    QJsonArray components = answer.value(QStringLiteral("components")).toArray();
    QJsonObject first = components.at(0).toObject();
    first.insert(QStringLiteral("value_or_marking"), secret);
    components[0] = first;
    answer.insert(QStringLiteral("components"), components);
    const QByteArray masked = compact(maskSecret(answer, secret));
    QVERIFY(!masked.contains(kKey));
    QVERIFY(masked.contains("key was ***"));
    QCOMPARE(maskSecret(answer, QString()), answer);
}

void TestRecognitionService::keyWithInvisibleCharactersIsMasked_data() {
    QTest::addColumn<QString>("inserted");
    QTest::newRow("zero-width space") << QStringLiteral("\u200B");
    QTest::newRow("soft hyphen") << QStringLiteral("\u00AD");
    QTest::newRow("word joiner") << QStringLiteral("\u2060");
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFF");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200F");
    QTest::newRow("variation selector") << QStringLiteral("\uFE0F");
    QTest::newRow("line feed") << QStringLiteral("\n");
    QTest::newRow("carriage return and line feed") << QStringLiteral("\r\n");
    QTest::newRow("no-break space") << QStringLiteral("\u00A0");
    QTest::newRow("ideographic space") << QStringLiteral("\u3000");
    QTest::newRow("several") << QStringLiteral(" \u200B\u00AD ");
}

void TestRecognitionService::keyWithInvisibleCharactersIsMasked() {
    QFETCH(QString, inserted);
    const QString secret = QString::fromLatin1(kKey);
    // The key split once near its start and after every character, as a service might echo it.
    QString spread;
    for (const QChar c : secret)
        spread += c + inserted;
    const QString splitOnce = secret.left(7) + inserted + secret.mid(7);
    for (const QString &echo : {splitOnce, spread}) {
        const QString text = QStringLiteral("Incorrect API key provided: ") + echo + QStringLiteral(" (see docs)");
        QCOMPARE(maskSecret(text, secret).left(31), QStringLiteral("Incorrect API key provided: ***"));
        QVERIFY(!oneLineText(text, secret).contains(QStringLiteral("5ecret")));
        QJsonObject answer = sampleAnswer();
        answer.insert(QStringLiteral("notes"), text);
        QVERIFY(!compact(maskSecret(answer, secret)).contains("5ecret"));
    }
    // Characters that show something still part a text from the key: nothing that looks whole is masked wrongly.
    const QString broken = secret.left(7) + QStringLiteral("x") + secret.mid(7);
    QCOMPARE(maskSecret(broken, secret), broken);
}

void TestRecognitionService::answerInTheConsoleIsCut() {
    // A small answer is shown whole, as indented JSON.
    QCOMPARE(answerConsoleText(sampleAnswer()),
             QString::fromUtf8(QJsonDocument(sampleAnswer()).toJson(QJsonDocument::Indented)).trimmed());

    // One designator of a million characters: its line is cut and says by how much.
    QJsonObject answer = sampleAnswer();
    answer.insert(QStringLiteral("notes"), QString(1000000, QLatin1Char('n')));
    QString text = answerConsoleText(answer);
    QVERIFY(text.size() < 10000);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString cut = *std::find_if(lines.cbegin(), lines.cend(),
                                      [](const QString &line) { return line.contains(QStringLiteral("nnnn")); });
    QVERIFY(cut.startsWith(QStringLiteral("    \"notes\": \"nnn")));
    QCOMPARE(cut.section(QStringLiteral("… ("), 0, 0).size(), kMaxMessageLength);
    QVERIFY2(cut.endsWith(QStringLiteral("… (%1 more characters not shown)").arg(1000000 + 15 - kMaxMessageLength)),
             qPrintable(cut.right(60)));

    // Many components: the first lines, then how many more there were.
    QJsonArray many;
    for (int i = 0; i < 2000; ++i)
        many.append(sampleAnswer().value(QStringLiteral("components")).toArray().first());
    answer = sampleAnswer();
    answer.insert(QStringLiteral("components"), many);
    const int total = int(QJsonDocument(answer).toJson(QJsonDocument::Indented).trimmed().count('\n')) + 1;
    text = answerConsoleText(answer);
    QCOMPARE(text.count(QLatin1Char('\n')), kMaxConsoleAnswerLines);
    QVERIFY(text.endsWith(
        QStringLiteral("\n… (%1 more lines of the answer not shown)").arg(total - kMaxConsoleAnswerLines)));
}

void TestRecognitionService::transportFailures_data() {
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::newRow("untrusted certificate") << "untrusted"
                                           << "SSL handshake failed" << false;
    QTest::newRow("key echoed by the service") << "echo"
                                               << "Incorrect API key provided: ***" << true;
    QTest::newRow("redirect on the same host is followed") << "sameHostRedirect"
                                                           << "" << true;
}

void TestRecognitionService::transportFailures() {
    QFETCH(QString, behaviour);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    FakeRecognitionServer server;
    QVERIFY(server.listen());
    const QByteArray secret = kKey;
    server.setScript([&](const FakeRecognitionServer::Request &request) {
        if (behaviour == QLatin1String("echo")) {
            const QByteArray key = request.headers.value("authorization").mid(7);
            return FakeRecognitionServer::json(
                401, "Unauthorized " + key,
                {{QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("message"),
                               QStringLiteral("Incorrect API key provided: %1").arg(QString::fromLatin1(key))}}}});
        }
        if (request.path == "/v1/responses" && behaviour == QLatin1String("sameHostRedirect")) {
            FakeRecognitionServer::Reply moved = FakeRecognitionServer::raw(307, "Temporary Redirect", QByteArray());
            moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/moved/v1/responses")));
            return moved;
        }
        if (behaviour == QLatin1String("announcedHuge"))
            return FakeRecognitionServer::raw(200, "OK", QByteArray(OpenAIComponentAnalyzer::kMaxReplyBytes + 1, ' '));
        return FakeRecognitionServer::completed(sampleAnswer());
    });
    OpenAIComponentAnalyzer analyzer;
    prepare(analyzer, server.address());
    if (behaviour == QLatin1String("untrusted"))
        analyzer.setCaCertificates({});
    QSignalSpy succeeded(&analyzer, &OpenAIComponentAnalyzer::analysisSucceeded);
    QSignalSpy failed(&analyzer, &OpenAIComponentAnalyzer::analysisFailed);
    analyzer.requestAnalysis("image", QStringLiteral("png"), QByteArray());
    QTRY_COMPARE(succeeded.size() + failed.size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(succeeded.size(), 1);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.last().path, QByteArray("/moved/v1/responses"));
    } else {
        QCOMPARE(failed.size(), 1);
        const QString text = failed.first().first().toString();
        QVERIFY2(text.contains(message), qPrintable(text));
        QVERIFY2(!text.contains(QString::fromLatin1(secret)), qPrintable(text));
        QCOMPARE(!server.requests.isEmpty(), sent);
    }
}

void TestRecognitionService::overlappingRequestsAnswerInTheirOwnName() {
    FakeRecognitionServer server;
    QVERIFY(server.listen());
    server.setReplies({FakeRecognitionServer::ofKind(FakeRecognitionServer::Reply::Hold)});
    OpenAIComponentAnalyzer analyzer;
    prepare(analyzer, server.address());
    QList<quint64> answered;
    QList<QString> markings;
    connect(&analyzer, &OpenAIComponentAnalyzer::analysisSucceeded, this, [&](const QJsonObject &answer) {
        answered.append(analyzer.answeringRequest());
        markings.append(answer[QStringLiteral("notes")].toString());
    });
    QCOMPARE(analyzer.nextRequest(), quint64(1));
    const quint64 first = analyzer.requestAnalysis("first", QStringLiteral("png"), QByteArray());
    const quint64 second = analyzer.requestAnalysis("second", QStringLiteral("png"), QByteArray());
    QVERIFY(first != second);
    QTRY_COMPARE(server.heldCount(), 2);
    // The held requests in the order they arrived: answer each with the image it carried, the later first.
    for (int held : {1, 0}) {
        const QString image = QString::fromLatin1(QByteArray::fromBase64(
            server.requests.at(held)
                .json()[QStringLiteral("input")][0][QStringLiteral("content")][1][QStringLiteral("image_url")]
                .toString()
                .section(QLatin1Char(','), 1)
                .toLatin1()));
        QJsonObject answer = sampleAnswer();
        answer.insert(QStringLiteral("notes"), image);
        server.release(held, FakeRecognitionServer::completed(answer));
        QTRY_COMPARE(answered.size(), held == 1 ? 1 : 2);
    }
    for (int i = 0; i < 2; ++i)
        QCOMPARE(answered.at(i), markings.at(i) == QLatin1String("first") ? first : second);
    QVERIFY(markings.at(0) != markings.at(1));
}

QTEST_GUILESS_MAIN(TestRecognitionService)
#include "test_library_recognitionservice.moc"
