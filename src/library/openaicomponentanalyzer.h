#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Sends one board photograph (and optionally the crop of one reference component) to the AI recognition
// service with the user's own key and reports the structured answer, or why there is none, through its two
// signals. Every request is built from scratch: the key and the model come from the environment and the
// service address from the application settings at each call, so several requests may be in flight at once;
// each reply is handled on its own when it finishes. Only https is spoken, certificate errors are never
// ignored, a redirect is followed only to the same scheme, host and port, and every request ends: after
// kTransferTimeoutMs without any transfer, after kRequestDeadlineMs in all, or as soon as its reply grows past
// kMaxReplyBytes. The key travels only in the Authorization header; a failure text or answer that repeats it
// has it masked. GUI thread only.
class OpenAIComponentAnalyzer : public QObject {
    Q_OBJECT

public:
    // A request with no transfer in either direction for this long is given up.
    static constexpr int kTransferTimeoutMs = 180 * 1000;
    // A request still running after this long is given up, however slowly data trickle in.
    static constexpr int kRequestDeadlineMs = 10 * 60 * 1000;
    // Structured component lists are small; a reply beyond this size is refused.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

    explicit OpenAIComponentAnalyzer(QObject *parent = nullptr);
    ~OpenAIComponentAnalyzer() override;

    // The application settings store the service address is read from (openApplicationSettings; empty: the
    // native store).
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    // Certificates of the authorities that alone are trusted instead of the system's (for a test server);
    // empty: the system's.
    void setCaCertificates(const QList<QSslCertificate> &certificates) { m_caCertificates = certificates; }
    // Shorter limits for tests; values of 0 or less keep the defaults.
    void setTimeouts(int transferTimeoutMs, int requestDeadlineMs);

    // Validates, builds and sends one request and returns at once with the request's number. A missing key,
    // an empty image or an unusable service address is reported through analysisFailed before the call
    // returns; every other request reports exactly one of the two signals when its reply has finished. With
    // a reference PNG the service looks for components identical to it, without one it lists every component.
    quint64 requestAnalysis(const QByteArray &imageBytes, const QString &imageFormat, const QByteArray &referencePng);

    // The number of the request whose signal is being emitted (0 outside the signals), so that a caller with
    // several requests in flight can tell which one answered.
    quint64 answeringRequest() const { return m_answering; }
    // The number the next request will get.
    quint64 nextRequest() const { return m_lastRequest + 1; }

signals:
    void analysisSucceeded(const QJsonObject &answer);
    void analysisFailed(const QString &message);

private:
    struct ReplyState;
    void fail(quint64 request, const QString &message, const QString &secret);
    void handleReply(QNetworkReply *reply, ReplyState &state);

    QNetworkAccessManager *m_manager = nullptr;
    QString m_settingsPath;
    QList<QSslCertificate> m_caCertificates;
    int m_transferTimeoutMs = kTransferTimeoutMs;
    int m_requestDeadlineMs = kRequestDeadlineMs;
    quint64 m_lastRequest = 0;
    quint64 m_answering = 0;
};
