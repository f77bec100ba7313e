#pragma once

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <functional>
#include <memory>

// A local HTTPS server on the loopback address that stands in for the AI recognition service: it records every
// request and answers each from a script (a reply, no reply at all, or a reply held back until the test lets it
// go). Its certificate is trusted only through the test authority that the tests hand the analyzer.
class FakeRecognitionServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    struct Reply {
        enum Kind { Answer, Hang, Hold };
        Kind kind = Answer;
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool withLength = true; // false: no Content-Length, the body ends when the connection closes
    };

    using Script = std::function<Reply(const Request &)>;

    static QString dataPath(const char *name) {
        return QStringLiteral(VELMORA_TEST_DATA_DIR "/recognition/") + QLatin1String(name);
    }

    static QList<QSslCertificate> trustedAuthority() { return QSslCertificate::fromPath(dataPath("test-ca.pem")); }

    // A reply of the service: a completed response whose output text is the given answer object.
    static Reply completed(const QJsonObject &answer) {
        const QJsonObject content{
            {QStringLiteral("type"), QStringLiteral("output_text")},
            {QStringLiteral("text"), QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}};
        const QJsonObject response{
            {QStringLiteral("status"), QStringLiteral("completed")},
            {QStringLiteral("output"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                                              {QStringLiteral("content"), QJsonArray{content}}}}}};
        return json(200, "OK", response);
    }

    static Reply json(int status, const QByteArray &reason, const QJsonObject &body) {
        return raw(status, reason, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    static Reply raw(int status, const QByteArray &reason, const QByteArray &body,
                     const QByteArray &type = "application/json") {
        Reply reply;
        reply.status = status;
        reply.reason = reason;
        reply.body = body;
        reply.headers = {{"Content-Type", type}};
        return reply;
    }

    static Reply ofKind(Reply::Kind kind) {
        Reply reply;
        reply.kind = kind;
        return reply;
    }

    FakeRecognitionServer() {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(dataPath("server-cert.pem")));
        QFile keyFile(dataPath("server-key.pem"));
        if (keyFile.open(QIODevice::ReadOnly))
            configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, &m_server,
                         [this](QSslSocket *) { ++connections; });
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            while (m_server.hasPendingConnections()) {
                auto *socket = static_cast<QSslSocket *>(m_server.nextPendingConnection());
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    // The base address as the settings name it (host given as an IP address or as "localhost").
    QString address(const QString &host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("https://%1:%2").arg(host).arg(port());
    }

    // Replies in order; once they are used up every further request gets the last one.
    void setReplies(const QList<Reply> &replies) {
        m_replies = replies;
        m_script = nullptr;
    }
    void setScript(Script script) { m_script = std::move(script); }

    // Sends a reply on a connection whose request was held back (in the order the requests arrived).
    void release(int heldIndex, const Reply &reply) {
        if (heldIndex < 0 || heldIndex >= m_held.size() || !m_held.at(heldIndex))
            return;
        write(m_held.at(heldIndex), reply);
    }
    int heldCount() const { return int(m_held.size()); }

    QList<Request> requests;
    int connections = 0; // TLS handshakes begun

private:
    void serve(QSslSocket *socket, QByteArray &buffer) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        requests.append(request);
        Reply reply;
        if (m_script)
            reply = m_script(request);
        else if (!m_replies.isEmpty())
            reply = m_replies.size() > 1 ? m_replies.takeFirst() : m_replies.first();
        if (reply.kind == Reply::Hang)
            return;
        if (reply.kind == Reply::Hold) {
            m_held.append(socket);
            return;
        }
        write(socket, reply);
    }

    static void write(QSslSocket *socket, const Reply &reply) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        for (const auto &header : reply.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (reply.withLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QList<Reply> m_replies;
    Script m_script;
    QList<QPointer<QSslSocket>> m_held;
};
