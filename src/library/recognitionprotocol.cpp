/*
 * Builds the JSON request that asks the AI service to find components in a board image, and turns
 * the reply body into either an answer object or a failure message. The request side nests prompt,
 * images and a strict schema into one body; the reading side searches the reply for the first
 * output text that parses as a JSON object. The remaining functions prepare text for display by
 * masking the secret and limiting its length. No state is kept between calls, so each result
 * follows from the arguments, the header's constants and, for console notes, the interface
 * language.
 */
#include "recognitionprotocol.h"

#include "phrasepairs.h"
#include "weblink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace ComponentRecognition {

namespace {

// The error pointer is optional, so writes go through this null check.
void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

QJsonObject typed(const char *type) {
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

// Strict structured output expects each property to be listed as required and other members to be
// forbidden. A property added to one argument must therefore be added to the other as well.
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

// Characters that show nothing, or only blank space, when placed inside the key: white space and line breaks,
// format characters (zero-width space and joiners, soft hyphen, direction marks, byte order mark), controls,
// variation selectors and the blank fillers of Hangul.
const QString kInvisibleRun =
    QStringLiteral("[\\s\\p{Z}\\p{Cf}\\p{Cc}\\x{034F}\\x{115F}\\x{1160}\\x{17B4}\\x{17B5}\\x{180B}-\\x{180F}\\x{3164}"
                   "\\x{FE00}-\\x{FE0F}\\x{FFA0}\\x{E0100}-\\x{E01EF}]*");

// The secret as it may come back: its characters in order, with invisible characters between them.
QRegularExpression secretPattern(const QString &secret) {
    // The pattern is built from code points, not UTF-16 units, so a character stored as a
    // surrogate pair is escaped whole. For the secret "ab" it reads a, the invisible run, b; the
    // run may be empty, so the plain secret matches too.
    QString pattern;
    const QList<uint> characters = secret.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (i > 0)
            pattern += kInvisibleRun;
        const char32_t character = characters.at(i);
        // Escaping keeps a character such as "." or "+" in the secret literal instead of letting
        // it act as pattern syntax.
        pattern += QRegularExpression::escape(QString::fromUcs4(&character, 1));
    }
    // With this option \s also follows the Unicode properties instead of covering ASCII white
    // space only.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// The text is taken by value because replace() edits in place; the caller's string stays as it
// was.
QString masked(QString text, const QRegularExpression &pattern) {
    return text.replace(pattern, QStringLiteral("***"));
}

// Declared ahead because maskedValue and maskedObject call each other for nested data.
QJsonObject maskedObject(const QJsonObject &object, const QRegularExpression &pattern);

// Walks the value recursively: strings are masked, objects and arrays are rebuilt element by
// element, and numbers, booleans and null pass through unchanged.
QJsonValue maskedValue(const QJsonValue &value, const QRegularExpression &pattern) {
    if (value.isString())
        return masked(value.toString(), pattern);
    if (value.isObject())
        return maskedObject(value.toObject(), pattern);
    if (value.isArray()) {
        QJsonArray result;
        for (const QJsonValue &element : value.toArray())
            result.append(maskedValue(element, pattern));
        return result;
    }
    return value;
}

// Member names are masked as well as values. If two names become equal through masking, the later
// insert replaces the earlier member.
QJsonObject maskedObject(const QJsonObject &object, const QRegularExpression &pattern) {
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it)
        result.insert(masked(it.key(), pattern), maskedValue(it.value(), pattern));
    return result;
}

} // namespace

// The error is cleared first, so after the call an empty error text means that the URL is usable.
QUrl responsesUrl(const QString &baseAddress, QString *error) {
    setError(error, QString());
    const QString refusal =
        QStringLiteral("The AI service address (setting \"%1\") must be an https address with a host name and "
                       "without a user name, password, query or fragment.")
            .arg(kServiceAddressKey);
    // Strict mode rejects a malformed address instead of repairing it. Surrounding blanks are
    // trimmed beforehand so that they alone do not cause a refusal.
    const QUrl base(baseAddress.trimmed(), QUrl::StrictMode);
    if (!isOpenableWebLink(base) || base.hasQuery() || base.hasFragment()) {
        setError(error, refusal);
        return QUrl();
    }
    QUrl url = base;
    QString path = base.path();
    // Trailing slashes go because kResponsesPath starts with one: "/proxy//" becomes "/proxy" and
    // then "/proxy/v1/responses", while an empty path and "/" both end as "/v1/responses".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + kResponsesPath);
    return url;
}

// Built from the inside out: the box is a property of the component, and the component is the item
// type of the array. The schema gives the numbers no range or unit; that the box is in image
// pixels is said only in the prompts.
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

// The schema makes the components array mandatory, so the prompt has to say that an empty array is
// the way to report that nothing was found.
QString wholeImagePrompt() {
    return QStringLiteral("Analyze this TOP-side PCB/ECU image. Identify visible components. Return each component "
                          "with image-pixel bounding box coordinates. Use an empty components array when no "
                          "component can be identified reliably.");
}

// The wording relies on the order of the images, reference first and full board second, which
// buildRecognitionRequest has to keep.
QString identicalComponentPrompt() {
    return QStringLiteral("The first image is one reference PCB component crop. The second image is the full "
                          "TOP-side PCB. Find only components in the full image that are visually identical to the "
                          "reference: same package, body appearance, pin layout, and visible marking. Be strict; "
                          "omit uncertain or merely similar parts. Return bounding boxes in full-image pixel "
                          "coordinates.");
}

// Both markers are filled by one arg() call, so a "%2" inside the format would not be replaced in
// a second pass.
QString imageDataUrl(const QByteArray &bytes, const QString &format) {
    return QStringLiteral("data:image/%1;base64,%2")
        .arg(format.isEmpty() ? QStringLiteral("png") : format, QString::fromLatin1(bytes.toBase64()));
}

QJsonObject buildRecognitionRequest(const QByteArray &imageBytes, const QString &imageFormat,
                                    const QByteArray &referencePng, const QString &model) {
    QJsonArray content;
    const QJsonObject imageEntryValue = imageEntry(imageDataUrl(imageBytes, imageFormat));
    // An empty reference crop is what selects the whole-image analysis; there is no separate mode
    // flag.
    if (referencePng.isEmpty()) {
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                   {QStringLiteral("text"), wholeImagePrompt()}});
        content.append(imageEntryValue);
    } else {
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                   {QStringLiteral("text"), identicalComponentPrompt()}});
        // The reference must come before the full image, because the prompt calls them the first
        // and the second image.
        content.append(imageEntry(imageDataUrl(referencePng, QStringLiteral("png"))));
        content.append(imageEntryValue);
    }
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
    const QJsonObject format{{QStringLiteral("type"), QStringLiteral("json_schema")},
                             {QStringLiteral("name"), kSchemaName},
                             {QStringLiteral("strict"), true},
                             {QStringLiteral("schema"), recognitionSchema()}};
    // "store" is false to ask the service not to keep the response for later retrieval.
    return QJsonObject{{QStringLiteral("model"), model},
                       {QStringLiteral("store"), false},
                       {QStringLiteral("input"), QJsonArray{message}},
                       {QStringLiteral("text"), QJsonObject{{QStringLiteral("format"), format}}}};
}

// Accepts the bytes 0x21 to 0x7e, so a space is refused along with control characters. Bytes from
// 0x80 up fail whether char is signed (negative, below 0x21) or unsigned (above 0x7e). An empty
// key passes, so a caller must test for emptiness separately.
bool isSendableApiKey(const QByteArray &key) {
    for (const char c : key) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

ReplyReading readRecognitionReply(const QByteArray &body, bool transportFailed, const QString &transportError) {
    ReplyReading reading;
    // A body that is not a JSON object yields an empty object here. The lookups below then find
    // nothing, and the reply ends in the transport's text or in kNotCompletedMessage rather than
    // in a parse error.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    if (transportFailed) {
        const QJsonValue message = root.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
        reading.message = message.isString() ? message.toString() : transportError;
        return reading;
    }
    // A missing status reads as an empty string and so counts as not completed.
    if (root.value(QStringLiteral("status")).toString() != QLatin1String("completed")) {
        reading.message = kNotCompletedMessage;
        return reading;
    }
    // A member of an unexpected type converts to an empty array or object, so odd entries are
    // passed over without extra checks.
    for (const QJsonValue &output : root.value(QStringLiteral("output")).toArray()) {
        for (const QJsonValue &entry : output.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject part = entry.toObject();
            if (part.value(QStringLiteral("type")).toString() != QLatin1String("output_text"))
                continue;
            QJsonParseError error;
            // The answer is JSON carried inside a JSON string, so it needs a second parse of its
            // own.
            const QJsonDocument document =
                QJsonDocument::fromJson(part.value(QStringLiteral("text")).toString().toUtf8(), &error);
            // A text that does not parse, or that holds an array, does not end the search; the
            // next output text is tried.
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

// The check for an empty secret is needed because an empty pattern matches at every position and
// would scatter "***" through the whole text.
QString maskSecret(QString text, const QString &secret) {
    return secret.isEmpty() ? text : masked(text, secretPattern(secret));
}

QJsonObject maskSecret(const QJsonObject &object, const QString &secret) {
    return secret.isEmpty() ? object : maskedObject(object, secretPattern(secret));
}

QString oneLineText(const QString &text, const QString &secret) {
    // Masking has to come before the cut; otherwise a key lying across the limit would lose its
    // end, no longer match, and show its first part.
    QString line = maskSecret(text, secret);
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        // simplified() only collapses white space, so other control characters, such as escape,
        // are turned into spaces first.
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    line = line.simplified();
    // The ellipsis counts towards the limit: a line of 1200 characters becomes 999 characters plus
    // the ellipsis, 1000 in all.
    if (line.size() > kMaxMessageLength)
        line = line.left(kMaxMessageLength - 1) + QChar(0x2026);
    return line;
}

QString answerConsoleText(const QJsonObject &answer) {
    // The indented output ends with a line break; without trimmed() the split would add an empty
    // last line and the count would be one too high.
    const QList<QByteArray> lines = QJsonDocument(answer).toJson(QJsonDocument::Indented).trimmed().split('\n');
    QStringList shown;
    const qsizetype kept = std::min<qsizetype>(lines.size(), kMaxConsoleAnswerLines);
    for (qsizetype i = 0; i < kept; ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        if (line.size() <= kMaxMessageLength) {
            shown.append(line);
            continue;
        }
        // The cut must not fall inside a surrogate pair. A line of 1500 characters is normally cut
        // at 1000 and reports 500 more; if the character at index 999 is a high surrogate, the cut
        // moves to 999 and 501 are reported.
        qsizetype cut = kMaxMessageLength;
        if (line.at(cut - 1).isHighSurrogate())
            --cut;
        shown.append(
            line.left(cut) +
            Localization::interfaceText(QStringLiteral("… (%1 more characters not shown)")).arg(line.size() - cut));
    }
    // This note comes on top of the limit: an answer of 1200 lines shows 1000 of them and then a
    // line that reports 200 more.
    if (lines.size() > kept)
        shown.append(Localization::interfaceText(QStringLiteral("… (%1 more lines of the answer not shown)"))
                         .arg(lines.size() - kept));
    return shown.join(QLatin1Char('\n'));
}

} // namespace ComponentRecognition
