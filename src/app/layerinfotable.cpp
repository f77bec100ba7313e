#include "layerinfotable.h"

#include "layerinfo.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QTableWidget>

namespace {

// What the table shows while no photo or layer is active.
QList<LayerInfoRow> noLayerRows() {
    QList<LayerInfoRow> rows;
    const char *texts[][2] = {{"Object", "None"}, {"Type", "CAD"}, {"X", "0.000"}, {"Y", "0.000"}, {"Z", "0.000"}};
    for (const auto &text : texts) {
        LayerInfoRow row;
        row.property = QString::fromLatin1(text[0]);
        row.value = QString::fromLatin1(text[1]);
        rows.append(row);
    }
    return rows;
}

void fillTable(QTableWidget *table, const QList<LayerInfoRow> &rows) {
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const LayerInfoRow &info = rows.at(row);
        const QString value = info.valueIsData ? info.value : Localization::interfaceText(info.value);
        int column = 0;
        for (const QString &text : {Localization::interfaceText(info.property), value}) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(row, column++, item);
        }
    }
}

} // namespace

void showLayerInfo(MainWindowContext &context, const ProjectImage *record) {
    if (record && context.layerInfoTable)
        fillTable(context.layerInfoTable, layerInfoRows(*record));
}

void showNoLayerInfo(MainWindowContext &context) {
    if (context.layerInfoTable)
        fillTable(context.layerInfoTable, noLayerRows());
}
