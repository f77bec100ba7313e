#include "layerinfotable.h"

#include "applicationmenutranslator.h"
#include "layerinfo.h"
#include "mainwindowcontext.h"
#include "perftrace.h"
#include "phrasepairs.h"

#include <QHash>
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

// A text of the table in the interface language. The catalogue is searched text by text (and by pattern where no
// text matches), which the table, refilled after every edit, looks up once per language.
QString tableText(const QString &text) {
    static int shownIn = -1;
    static QHash<QString, QString> known;
    const int language = Localization::installedTranslator() ? Localization::currentLanguage() : -2;
    if (language != shownIn || known.size() > 1024) {
        known.clear();
        shownIn = language;
    }
    auto it = known.constFind(text);
    if (it == known.cend())
        it = known.insert(text, Localization::interfaceText(text));
    return it.value();
}

// The table is refilled after every edit: cells that already show their text are left alone, so that an edit
// costs the cells it changed (a count) and not a new table.
void fillTable(QTableWidget *table, const QList<LayerInfoRow> &rows) {
    if (table->rowCount() != rows.size())
        table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const LayerInfoRow &info = rows.at(row);
        const QString value = info.valueIsData ? info.value : tableText(info.value);
        int column = 0;
        for (const QString &text : {tableText(info.property), value}) {
            QTableWidgetItem *item = table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem(text);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                table->setItem(row, column, item);
            } else if (item->text() != text) {
                item->setText(text);
            }
            ++column;
        }
    }
}

} // namespace

void showLayerInfo(MainWindowContext &context, const ProjectImage *record) {
    PerfTrace trace("layer.info.show", 0.0);
    if (record && context.layerInfoTable)
        fillTable(context.layerInfoTable, layerInfoRows(*record));
}

void showNoLayerInfo(MainWindowContext &context) {
    if (context.layerInfoTable)
        fillTable(context.layerInfoTable, noLayerRows());
}
