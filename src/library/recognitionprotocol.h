#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// The request and the answer of the AI component recognition service (a structured-output responses API), as
// plain functions: the analyzer sends what these build and hands on what they read, so that both can be
// checked without a network.
namespace ComponentRecognition {

// The settings key of the service's base address, its default, and the path every request goes to.
inline const QString kServiceAddressKey = QStringLiteral("openai/serviceAddress");
inline const QString kDefaultServiceAddress = QStringLiteral("https://api.openai.com");
inline const QString kResponsesPath = QStringLiteral("/v1/responses");
// The environment: the user's key and an optional model name.
inline constexpr const char *kApiKeyVariable = "OPENAI_API_KEY";
inline constexpr const char *kModelVariable = "VELMORA_OPENAI_MODEL";
inline const QString kDefaultModel = QStringLiteral("gpt-5.6-luna");
inline const QString kSchemaName = QStringLiteral("top_component_recognition");

// Failure messages of a request and of its answer.
inline const QString kNoKeyMessage = QStringLiteral("OPENAI_API_KEY is not configured.");
inline const QString kKeyNotSendableMessage =
    QStringLiteral("OPENAI_API_KEY contains characters that cannot be sent in a request header.");
inline const QString kEmptyImageMessage = QStringLiteral("TOP/WITH_COMPONENTS image is empty.");
inline const QString kNotCompletedMessage = QStringLiteral("OpenAI response did not complete.");
inline const QString kNoStructuredDataMessage =
    QStringLiteral("OpenAI response does not contain structured component data.");

// A failure text is one line of at most this many characters.
inline constexpr int kMaxMessageLength = 1000;
// The engineering console shows an answer as indented JSON of at most this many lines, each of at most
// kMaxMessageLength characters.
inline constexpr int kMaxConsoleAnswerLines = 1000;

// The full address of the responses endpoint for a configured base address: https only, with a host and
// without a user name, password, query or fragment; a path in the base address is kept in front of the
// responses path. An invalid URL (with the reason in the error) otherwise. The reason never repeats the
// address, which could carry credentials.
QUrl responsesUrl(const QString &baseAddress, QString *error = nullptr);

// The strict JSON schema of the answer: the components with their reference designator, type, value or
// marking, confidence and bounding box, and free notes.
QJsonObject recognitionSchema();

// The prompts of a whole-image analysis and of the search for components identical to a reference crop.
QString wholeImagePrompt();
QString identicalComponentPrompt();

// "data:image/<format, png when empty>;base64,<bytes>".
QString imageDataUrl(const QByteArray &bytes, const QString &format);

// The request body: with a reference crop the identical-component search (prompt, reference, whole image),
// without one the whole-image analysis (prompt, image).
QJsonObject buildRecognitionRequest(const QByteArray &imageBytes, const QString &imageFormat,
                                    const QByteArray &referencePng, const QString &model);

// True when the key can travel in an HTTP header: printable ASCII only.
bool isSendableApiKey(const QByteArray &key);

// What a finished reply says: the structured answer, or why there is none.
struct ReplyReading {
    bool ok = false;
    QJsonObject answer;
    QString message;
};

// Reads a finished reply's body. With a transport or HTTP error the message is the service's
// "error"."message" when the body carries one, else the transport's own text; otherwise the body must report
// "completed" and carry an output text that is a JSON object (the first such one is the answer).
ReplyReading readRecognitionReply(const QByteArray &body, bool transportFailed, const QString &transportError);

// The text with every occurrence of the secret replaced by "***" (nothing to do for an empty secret); also where
// white space, line breaks or invisible characters (a zero-width space, a soft hyphen ...) were put between its
// characters, so that no copy of the key is shown that still looks whole.
QString maskSecret(QString text, const QString &secret);
// The same for every string (and member name) inside a JSON object.
QJsonObject maskSecret(const QJsonObject &object, const QString &secret);
// A text (a failure, or a text of the service shown in a line) as one line without control characters, cut at
// kMaxMessageLength, with the secret masked.
QString oneLineText(const QString &text, const QString &secret);
// The answer as the engineering console shows it: indented JSON, at most kMaxConsoleAnswerLines lines; a line
// longer than kMaxMessageLength is cut and says how many characters were left out, and a last line says how many
// lines were (in the interface language).
QString answerConsoleText(const QJsonObject &answer);

} // namespace ComponentRecognition
