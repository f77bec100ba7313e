#include "layerinfotable.h"

#include "layerinfo.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QTableWidget>

void showLayerInfo(MainWindowContext &context, const ProjectImage *record) {
    QTableWidget *table = context.layerInfoTable;
    if (!record || !table)
        return;
    const QList<LayerInfoRow> rows = layerInfoRows(*record);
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
