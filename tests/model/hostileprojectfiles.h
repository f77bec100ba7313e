#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Project files of about five megabytes in the shapes that hostile files take, shared by the hostile-file test
// and its benchmark. Each comes with the start of the message that refuses it, or nothing when it opens.
namespace HostileProjectFiles {

constexpr qsizetype kBytes = 5000000;

inline const QByteArray kDocumentHead = "{\"format_version\":\"0.14\",\"passport\":{},";

// The head, then the element repeated (comma-separated) until the text is about kBytes long, then the tail.
inline QByteArray filled(const QByteArray &head, const QByteArray &element, const QByteArray &tail) {
    QByteArray text = head;
    text.reserve(kBytes + element.size() + tail.size() + 1);
    for (bool first = true; text.size() < kBytes; first = false) {
        if (!first)
            text.append(',');
        text.append(element);
    }
    return text + tail;
}

// Two synchronized CAD layers whose ids take half the file each, with VIAs of the same link ids.
inline QByteArray longLayerIds() {
    QByteArray layers;
    for (const char letter : {'A', 'B'}) {
        QByteArray vias;
        for (int i = 0; i < 2000; ++i)
            vias += (i ? "," : "") + QByteArray("{\"id\":\"v") + QByteArray::number(i) +
                    "\",\"inter_layer_link_id\":\"k" + QByteArray::number(i) + "\"}";
        layers += (letter == 'A' ? "" : ",") + QByteArray("{\"id\":\"") + QByteArray(kBytes / 2, letter) +
                  "\",\"layer_kind\":\"CAD\",\"synchronization_group_id\":\"g\",\"vias\":[" + vias + "]}";
    }
    return kDocumentHead + "\"layers\":[" + layers + "]}";
}

// 100,000 points of one trace, laid out one to a line.
inline QByteArray longTrace() {
    QByteArray points;
    for (int i = 0; i < 100000; ++i)
        points += (i ? ",\n" : "\n") + QByteArray(20, ' ') + "{ \"x\": " + QByteArray::number(100000 + i) +
                  ", \"y\": " + QByteArray::number(200000 + (i * 7) % 5000) + " }";
    return kDocumentHead + "\"layers\":[{\"id\":\"L\",\"layer_kind\":\"CAD\",\"traces\":[{\"id\":\"t\",\"points\":[" +
           points + "]}]}]}";
}

// Nesting deeper than the JSON parser takes, each level spending enough bytes to pass the count of objects
// and arrays.
inline QByteArray deepNesting() {
    QByteArray text = kDocumentHead + "\"later\":";
    while (text.size() < kBytes)
        text += "[          ";
    return text;
}

struct Shape {
    const char *name;
    QByteArray text;
    QString refusal; // the start of the message; empty when the file opens
};

inline QList<Shape> shapes() {
    const QByteArray images = kDocumentHead + "\"images\":[{\"id\":\"a\",\"vias\":[";
    const QByteArray nested = QByteArray(1000, '[') + QByteArray(1000, ']');
    return {
        {"zeros as VIAs", filled(images, "0", "]}]}"), "Project record 'images[0].vias[0]' must be an object."},
        {"empty VIAs", filled(images, "{}", "]}]}"), "Project file holds "},
        {"VIAs holding an id", filled(images, "{\"id\":\"v\"}", "]}]}"), "Project file lists more objects than its "},
        {"nested arrays", filled(kDocumentHead + "\"later\":[", nested, "]}"), "Project file holds "},
        {"nesting past the parser", deepNesting(), "Invalid project JSON at offset "},
        {"long layer ids of linked VIAs", longLayerIds(), "Project file lists more objects than its "},
        {"one huge string",
         kDocumentHead +
             "\"layers\":[{\"id\":\"L\",\"traces\":[{\"id\":\"t\",\"points\":[{\"x\":1},{\"x\":2}],"
             "\"comment\":\"" +
             QByteArray(kBytes, 'c') + "\"}]}]}",
         QString()},
        {"100,000 points in one trace", longTrace(), "Trace 't' on layer 'L' has 100000 points, more than the 10000 "},
    };
}

} // namespace HostileProjectFiles
