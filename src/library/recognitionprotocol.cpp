#include "recognitionprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace ComponentRecognition {

namespace {

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

QJsonObject typed(const char *type) {
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

QJsonObject closedObject(const QJsonObject &properties, const QStringList &required) {
    QJsonObject object = typed("object");
    object.insert(QStringLiteral("properties"), properties);
    object.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    object.insert(QStringLiteral("additionalProperties"), false);
    return object;
}

QJsonObject imageEntry(const QString &url) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                       {QStringLiteral("image_url"), url},
                       {QStringLiteral("detail"), QStringLiteral("high")}};
}

QJsonValue maskValue(const QJsonValue &value, const QString &secret) {
    if (value.isString())
        return maskSecret(value.toString(), secret);
    if (value.isObject())
        return maskSecret(value.toObject(), secret);
    if (value.isArray()) {
        QJsonArray masked;
        for (const QJsonValue &element : value.toArray())
            masked.append(maskValue(element, secret));
        return masked;
    }
    return value;
}

} // namespace

QUrl responsesUrl(const QString &baseAddress, QString *error) {
    setError(error, QString());
    const QString refusal =
        QStringLiteral("The AI service address (setting \"%1\") must be an https address with a host name and "
                       "without a user name, password, query or fragment.")
            .arg(kServiceAddressKey);
    const QUrl base(baseAddress.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty() ||
        !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment()) {
        setError(error, refusal);
        return QUrl();
    }
    QUrl url = base;
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + kResponsesPath);
    return url;
}

QJsonObject recognitionSchema() {
    const QJsonObject number = typed("number");
    const QJsonObject text = typed("string");
    const QJsonObject box =
        closedObject(QJsonObject{{QStringLiteral("x"), number},
                                 {QStringLiteral("y"), number},
                                 {QStringLiteral("width"), number},
                                 {QStringLiteral("height"), number}},
                     {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")});
    const QJsonObject component = closedObject(QJsonObject{{QStringLiteral("reference_designator"), text},
                                                           {QStringLiteral("component_type"), text},
                                                           {QStringLiteral("value_or_marking"), text},
                                                           {QStringLiteral("confidence"), number},
                                                           {QStringLiteral("bounding_box"), box}},
                                               {QStringLiteral("reference_designator"),
                                                QStringLiteral("component_type"), QStringLiteral("value_or_marking"),
                                                QStringLiteral("confidence"), QStringLiteral("bounding_box")});
    QJsonObject components = typed("array");
    components.insert(QStringLiteral("items"), component);
    return closedObject(QJsonObject{{QStringLiteral("components"), components}, {QStringLiteral("notes"), text}},
                        {QStringLiteral("components"), QStringLiteral("notes")});
}

QString wholeImagePrompt() {
    return QStringLiteral("Analyze this TOP-side PCB/ECU image. Identify visible components. Return each component "
                          "with image-pixel bounding box coordinates. Use an empty components array when no "
                          "component can be identified reliably.");
}

QString identicalComponentPrompt() {
    return QStringLiteral("The first image is one reference PCB component crop. The second image is the full "
                          "TOP-side PCB. Find only components in the full image that are visually identical to the "
                          "reference: same package, body appearance, pin layout, and visible marking. Be strict; "
                          "omit uncertain or merely similar parts. Return bounding boxes in full-image pixel "
                          "coordinates.");
}

QString imageDataUrl(const QByteArray &bytes, const QString &format) {
    return QStringLiteral("data:image/%1;base64,%2")
        .arg(format.isEmpty() ? QStringLiteral("png") : format, QString::fromLatin1(bytes.toBase64()));
}

QJsonObject buildRecognitionRequest(const QByteArray &imageBytes, const QString &imageFormat,
                                    const QByteArray &referencePng, const QString &model) {
    QJsonArray content;
    const QJsonObject imageEntryValue = imageEntry(imageDataUrl(imageBytes, imageFormat));
    if (referencePng.isEmpty()) {
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                   {QStringLiteral("text"), wholeImagePrompt()}});
        content.append(imageEntryValue);
    } else {
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                   {QStringLiteral("text"), identicalComponentPrompt()}});
        content.append(imageEntry(imageDataUrl(referencePng, QStringLiteral("png"))));
        content.append(imageEntryValue);
    }
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
    const QJsonObject format{{QStringLiteral("type"), QStringLiteral("json_schema")},
                             {QStringLiteral("name"), kSchemaName},
                             {QStringLiteral("strict"), true},
                             {QStringLiteral("schema"), recognitionSchema()}};
    return QJsonObject{{QStringLiteral("model"), model},
                       {QStringLiteral("store"), false},
                       {QStringLiteral("input"), QJsonArray{message}},
                       {QStringLiteral("text"), QJsonObject{{QStringLiteral("format"), format}}}};
}

bool isSendableApiKey(const QByteArray &key) {
    for (const char c : key) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

ReplyReading readRecognitionReply(const QByteArray &body, bool transportFailed, const QString &transportError) {
    ReplyReading reading;
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    if (transportFailed) {
        const QJsonValue message = root.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
        reading.message = message.isString() ? message.toString() : transportError;
        return reading;
    }
    if (root.value(QStringLiteral("status")).toString() != QLatin1String("completed")) {
        reading.message = kNotCompletedMessage;
        return reading;
    }
    for (const QJsonValue &output : root.value(QStringLiteral("output")).toArray()) {
        for (const QJsonValue &entry : output.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject part = entry.toObject();
            if (part.value(QStringLiteral("type")).toString() != QLatin1String("output_text"))
                continue;
            QJsonParseError error;
            const QJsonDocument document =
                QJsonDocument::fromJson(part.value(QStringLiteral("text")).toString().toUtf8(), &error);
            if (error.error == QJsonParseError::NoError && document.isObject()) {
                reading.ok = true;
                reading.answer = document.object();
                return reading;
            }
        }
    }
    reading.message = kNoStructuredDataMessage;
    return reading;
}

QString maskSecret(QString text, const QString &secret) {
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

QJsonObject maskSecret(const QJsonObject &object, const QString &secret) {
    if (secret.isEmpty())
        return object;
    QJsonObject masked;
    for (auto it = object.begin(); it != object.end(); ++it)
        masked.insert(maskSecret(it.key(), secret), maskValue(it.value(), secret));
    return masked;
}

QString oneLineText(const QString &text, const QString &secret) {
    QString line = maskSecret(text, secret);
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    line = line.simplified();
    if (line.size() > kMaxMessageLength)
        line = line.left(kMaxMessageLength - 1) + QChar(0x2026);
    return line;
}

} // namespace ComponentRecognition
