#pragma once

#include <QString>
#include <QTextDocument>

namespace Gerber {

// A tool tip that shows a project text (a layer name, an id, a message naming them) as written: a text that a tool
// tip would take for markup is converted, anything else stays as it is.
inline QString plainToolTip(const QString &text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace Gerber
