#pragma once

#include <QString>

// The check boxes of the Board Outline editor and the solder-mask dialog: large indicators with the program's own
// check mark, in check boxes and in table cells alike.
inline QString checkIndicatorStyleSheet() {
    return QStringLiteral(
        "QCheckBox { spacing: 7px; }QCheckBox::indicator { width: 17px; height: 17px; background: #ffffff; border: "
        "1px solid #61737c; border-radius: 2px; }QCheckBox::indicator:checked { background: #ffffff; border-color: "
        "#25b6d0; image: url(:/resources/checkbox_check.xpm); }QCheckBox::indicator:hover { border-color: #25b6d0; "
        "}QCheckBox::indicator:disabled { background: #c6cdcf; border-color: #768187; }QTableView::indicator { "
        "width: 17px; height: 17px; background: #ffffff; border: 1px solid #61737c; border-radius: 2px; "
        "}QTableView::indicator:checked { background: #ffffff; border-color: #25b6d0; image: "
        "url(:/resources/checkbox_check.xpm); }QTableView::indicator:hover { border-color: #25b6d0; "
        "}QTableView::indicator:disabled { background: #c6cdcf; border-color: #768187; }");
}
