/*
 * Posts an image to the AI service and reports the parsed answer or a failure text by signal.
 * requestAnalysis checks its inputs, sends the request and attaches handlers that share one
 * ReplyState. These collect the body, restart the idle timer, or give the request up by recording
 * a reason and aborting. A normal end and an abort both arrive at the finished handler, which
 * passes the state to handleReply. m_answering is set around each signal, so a receiver can ask
 * which request it belongs to.
 */
#include "openaicomponentanalyzer.h"

#include "applicationsettings.h"
#include "recognitionprotocol.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

using namespace ComponentRecognition;

namespace {

// Rounds up, so that a short limit is not reported as 0 s: 1500 ms gives (1500 + 999) / 1000 = 2.
int wholeSeconds(int milliseconds) {
    return (milliseconds + 999) / 1000;
}

// A missing port counts as 443, so an address without a port equals the same one with ":443".
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

QString oversizedReplyMessage() {
    return QStringLiteral("The AI service's reply is larger than %1 MB and was refused.")
        .arg(OpenAIComponentAnalyzer::kMaxReplyBytes / (1024 * 1024));
}

} // namespace

// What one request in flight keeps until its reply has been handled.
struct OpenAIComponentAnalyzer::ReplyState {
    quint64 request = 0;
    // Kept per request because the environment is read again at each call and may hold another key
    // by the time this reply is masked.
    QString secret;
    QUrl url;
    QByteArray body;
    // Non-empty also means that the reply is being aborted: later reasons and later data are then
    // ignored.
    QString failure; // why the analyzer gave the request up itself
    bool handled = false;
    QTimer *idle = nullptr;
    QTimer *deadline = nullptr;
};

OpenAIComponentAnalyzer::OpenAIComponentAnalyzer(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

OpenAIComponentAnalyzer::~OpenAIComponentAnalyzer() {
    // Requests still in flight are dropped without a word: nobody is left to hear it.
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        // abort() emits finished synchronously, so without this disconnect the handler would run
        // and emit signals from an object under destruction.
        reply->disconnect(this);
        reply->abort();
    }
}

// Applies to requests made afterwards; the timers of a request in flight keep the interval they
// were created with.
void OpenAIComponentAnalyzer::setTimeouts(int transferTimeoutMs, int requestDeadlineMs) {
    m_transferTimeoutMs = transferTimeoutMs > 0 ? transferTimeoutMs : kTransferTimeoutMs;
    m_requestDeadlineMs = requestDeadlineMs > 0 ? requestDeadlineMs : kRequestDeadlineMs;
}

void OpenAIComponentAnalyzer::fail(quint64 request, const QString &message, const QString &secret) {
    // A slot may start a request that fails at once, which nests the signals. If request 3's slot
    // starts a failing request 4, m_answering goes 3, 4, back to 3, then 0.
    const quint64 outer = m_answering;
    m_answering = request;
    emit analysisFailed(oneLineText(message, secret));
    m_answering = outer;
}

quint64 OpenAIComponentAnalyzer::requestAnalysis(const QByteArray &imageBytes, const QString &imageFormat,
                                                 const QByteArray &referencePng) {
    // The number is taken before any check, so a rejected request uses one up too. A caller can
    // read nextRequest() beforehand to recognise a failure emitted before this call returns.
    const quint64 request = ++m_lastRequest;
    const QByteArray key = qgetenv(kApiKeyVariable);
    if (key.isEmpty()) {
        fail(request, kNoKeyMessage, QString());
        return request;
    }
    const QString secret = QString::fromUtf8(key);
    if (imageBytes.isEmpty()) {
        fail(request, kEmptyImageMessage, secret);
        return request;
    }
    if (!isSendableApiKey(key)) {
        fail(request, kKeyNotSendableMessage, secret);
        return request;
    }
    QString addressError;
    const std::unique_ptr<QSettings> settings = openApplicationSettings(m_settingsPath);
    const QUrl url =
        responsesUrl(settings->value(kServiceAddressKey, kDefaultServiceAddress).toString(), &addressError);
    if (!url.isValid()) {
        fail(request, addressError, secret);
        return request;
    }
    QString model = qEnvironmentVariable(kModelVariable);
    if (model.isEmpty())
        model = kDefaultModel;

    QNetworkRequest networkRequest(url);
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    networkRequest.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key);
    // With this policy Qt holds a redirect until redirectAllowed is emitted, which leaves the
    // decision to the redirected handler below.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_caCertificates.isEmpty())
        ssl.setCaCertificates(m_caCertificates);
    networkRequest.setSslConfiguration(ssl);
    const QByteArray body = QJsonDocument(buildRecognitionRequest(imageBytes, imageFormat, referencePng, model))
                                .toJson(QJsonDocument::Compact);

    QNetworkReply *reply = m_manager->post(networkRequest, body);
    // The handlers own the state jointly through their captures, so it outlives this call and goes
    // when the reply's connections do.
    auto state = std::make_shared<ReplyState>();
    state->request = request;
    state->secret = secret;
    state->url = url;
    // Both timers are children of the reply and die with it, so the state's raw pointers are valid
    // as long as the reply exists.
    state->idle = new QTimer(reply);
    state->idle->setSingleShot(true);
    state->idle->setInterval(m_transferTimeoutMs);
    state->deadline = new QTimer(reply);
    state->deadline->setSingleShot(true);
    state->deadline->setInterval(m_requestDeadlineMs);

    // Giving up aborts the reply, which finishes it at once; the reason is kept for the finished handler.
    auto giveUp = [reply, state](const QString &reason) {
        // The first reason wins; a later timeout or size check must not overwrite it.
        if (state->handled || !state->failure.isEmpty())
            return;
        // Must be set before abort(), which runs the finished handler before it returns.
        state->failure = reason;
        reply->abort();
    };
    const int idleSeconds = wholeSeconds(m_transferTimeoutMs);
    const int deadlineSeconds = wholeSeconds(m_requestDeadlineMs);
    connect(state->idle, &QTimer::timeout, reply, [giveUp, idleSeconds] {
        giveUp(QStringLiteral("The AI service did not respond for %1 s; the request was given up.").arg(idleSeconds));
    });
    connect(state->deadline, &QTimer::timeout, reply, [giveUp, deadlineSeconds] {
        giveUp(QStringLiteral("The AI service did not finish within %1 s; the request was given up.")
                   .arg(deadlineSeconds));
    });
    // Progress in either direction restarts the idle timer but not the deadline. The check keeps a
    // late progress signal from starting the timer again after the reply was handled.
    auto active = [state] {
        if (!state->handled)
            state->idle->start();
    };
    connect(reply, &QNetworkReply::uploadProgress, reply, active);
    connect(reply, &QNetworkReply::downloadProgress, reply, active);
    connect(reply, &QNetworkReply::redirected, reply, [reply, state, giveUp](const QUrl &target) {
        // Each hop is compared with the address first requested, not with the previous hop.
        if (sameOrigin(state->url, target)) {
            emit reply->redirectAllowed();
            return;
        }
        giveUp(QStringLiteral("The AI service redirected the request to another address; the redirect was not "
                              "followed."));
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, giveUp] {
        // Refuses early when the service announces the size. A reply without a Content-Length
        // passes here and is caught by the byte count in the readyRead handler.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
            giveUp(oversizedReplyMessage());
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, state, giveUp] {
        if (state->handled || !state->failure.isEmpty())
            return;
        // Reads at most one byte past the limit, enough to prove the reply too large without
        // buffering the rest. With 10 bytes of room left, up to 11 are read.
        state->body += reply->read(kMaxReplyBytes + 1 - state->body.size());
        if (state->body.size() > kMaxReplyBytes)
            giveUp(oversizedReplyMessage());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, state] {
        if (state->handled)
            return;
        // Set before handleReply emits, because a slot may run for long or spin an event loop, and
        // nothing may act on this reply a second time.
        state->handled = true;
        state->idle->stop();
        state->deadline->stop();
        handleReply(reply, *state);
        // The reply is still emitting finished here, so its deletion has to wait for the event
        // loop.
        reply->deleteLater();
    });
    state->idle->start();
    state->deadline->start();
    return request;
}

// The analyzer's own reason is tested first, since the abort also leaves a network error on the
// reply that would hide the real cause.
void OpenAIComponentAnalyzer::handleReply(QNetworkReply *reply, ReplyState &state) {
    if (!state.failure.isEmpty()) {
        fail(state.request, state.failure, state.secret);
        return;
    }
    // Picks up bytes still buffered at the end, under the same one-byte-over cap as the readyRead
    // handler.
    if (state.body.size() <= kMaxReplyBytes)
        state.body += reply->read(kMaxReplyBytes + 1 - state.body.size());
    if (state.body.size() > kMaxReplyBytes) {
        fail(state.request, oversizedReplyMessage(), state.secret);
        return;
    }
    // A network error does not end the handling here: the body goes to the reader together with
    // the error, so both are available for the message.
    const ReplyReading reading =
        readRecognitionReply(state.body, reply->error() != QNetworkReply::NoError, reply->errorString());
    if (!reading.ok) {
        fail(state.request, reading.message, state.secret);
        return;
    }
    const quint64 outer = m_answering;
    m_answering = state.request;
    emit analysisSucceeded(maskSecret(reading.answer, state.secret));
    m_answering = outer;
}
