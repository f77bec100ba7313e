#pragma once

#include "desktopopener.h"
#include "librarypanel.h"
#include "scripteduserprompts.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A library dock on its own, with scripted prompts and a desktop opener that records what it is asked to open.
namespace LibraryPanelFixture {

class RecordingOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    void setClipboardText(const QString &) override {}
    void setClipboardImage(const QImage &) override {}

    QList<QUrl> opened;
};

struct Fixture {
    Fixture() {
        panel = std::make_unique<ComponentLibrary::Panel>();
        panel->setServices(&prompts, &opener);
        panel->resize(1000, 700);
    }

    template <typename T> T *child(const char *name) const { return panel->findChild<T *>(QString::fromLatin1(name)); }
    QListView *componentList() const { return child<QListView>("componentLibraryComponentList"); }
    QListView *footprintList() const { return child<QListView>("componentLibraryFootprintList"); }

    QTemporaryDir dir;
    ScriptedUserPrompts prompts;
    RecordingOpener opener;
    std::unique_ptr<ComponentLibrary::Panel> panel;
};

// The display texts of a view's rows, in order.
inline QStringList rowTexts(const QAbstractItemView *view) {
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

inline int currentRow(const QAbstractItemView *view) {
    return view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

// Makes the row of the view current as a click on it would.
inline void selectRow(QAbstractItemView *view, int row) {
    view->setCurrentIndex(view->model()->index(row, 0));
}

} // namespace LibraryPanelFixture
