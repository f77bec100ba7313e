#pragma once

#include <QByteArray>
#include <QList>

// The structure of a JSON text found without building its tree, so that a large document can be parsed a piece at a
// time. Only a plain form is taken: the form this program writes (and any compact or re-indented form of it). For
// anything else the scan answers false and the caller parses the whole text with the JSON parser, which then
// reports the problem, or accepts what the scan was too strict for.
namespace JsonText {

// A value's bytes in the text: [begin, end).
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// One member of an object: its key as written (plain keys only, so the bytes are the key) and its value.
struct Member {
    QByteArray key;
    Span value;
};

// True when the whole text is one object in the plain form: every value is an object, an array, a string without
// control characters or surrogate escapes and with valid UTF-8, a number in JSON's own grammar, true, false or null;
// keys hold no escapes; nesting stays below a modest depth; nothing but white space follows the object. Fills the
// root's members in the order they are written (a key may repeat; the JSON parser keeps the last).
bool scanPlainObject(const QByteArray &text, QList<Member> *members);

// The members of an object, or the elements of an array, at a span that scanPlainObject accepted.
QList<Member> objectMembers(const QByteArray &text, Span object);
QList<Span> arrayElements(const QByteArray &text, Span array);

// The first byte of the span: '{' for an object, '[' for an array.
char firstByte(const QByteArray &text, Span span);

} // namespace JsonText
