#pragma once

#include <QList>

#include <algorithm>

namespace ViaStack {

// A copy of a list without the records at `skipped` (ascending places) and with room for `room` more, made in one
// pass: a board's VIA and link lists hold tens of thousands of records, and taking a record out of a shared list, or
// appending to it, would copy it and then shift or grow it again.
template <typename T>
QList<T> copiedList(const QList<T> &from, const QList<qsizetype> &skipped = {}, qsizetype room = 0) {
    QList<T> copy;
    copy.reserve(from.size() - skipped.size() + std::max<qsizetype>(room, 0));
    qsizetype begin = 0;
    for (const qsizetype at : skipped) {
        copy.append(from.constBegin() + begin, from.constBegin() + at);
        begin = at + 1;
    }
    copy.append(from.constBegin() + begin, from.constEnd());
    return copy;
}

// Makes the list the only holder of its records, with room for `room` more.
template <typename T> void detachList(QList<T> &list, qsizetype room = 0) {
    if (!list.isDetached())
        list = copiedList(list, {}, room);
}

} // namespace ViaStack
