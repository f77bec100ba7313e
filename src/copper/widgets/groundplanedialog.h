#pragma once

#include "componentrecords.h"
#include "copperarea.h"
#include "projectimage.h"
#include "vialink.h"

#include <QDialog>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QGraphicsItem;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace GroundPlane {

// The preview of the contacts dialog: the wheel zooms about the mouse within 0.01 to 10000.
class ContactView : public QGraphicsView {
public:
    explicit ContactView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// The contact rules of one copper area: automatic refill, the net of Auto mode, the clearance, and a contact
// mode (Auto, Connect, Isolate) per object that can touch the area, listed in a table beside a preview; a
// selection in either shows in both. It works on a copy of the area's data and changes nothing itself: the
// caller reads the four results after Accepted and applies them.
class Dialog : public QDialog {
public:
    // `layer` is the CAD layer holding the area (without it only stored rules of missing objects are listed);
    // without `layers` a list of the layer alone is used, without `viaLinks` none.
    Dialog(const CopperArea &area, QWidget *parent, const ProjectImage *layer, const QList<ProjectImage> *layers,
           const QList<ViaLinking::Link> *viaLinks,
           const QList<ComponentLibrary::ComponentInstance> *componentInstances);
    ~Dialog() override;

    bool autoRefill() const;
    // As typed; the apply step trims it.
    QString netName() const;
    double clearanceMillimeters() const;
    // Override key -> mode of every row not left at Auto; a row at Auto has no entry, so applying removes
    // its stored rule.
    QMap<QString, int> contactModes() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct ContactRow {
        QString key;
        QString label;
        QPointF centerMillimeters;
        QString restriction;
        bool locked = false;
        int mode = 0;
        QPainterPath path; // layer pixels; empty for an object that is gone
    };

    // The contact rows and the area rows of the layer; `error` gets the contact collection's problem.
    static QList<ContactRow> nearbyRows(const CopperArea &area, const ProjectImage &layer,
                                        const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                        const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                        QString *error);
    void addContactRows(const QList<ContactRow> &rows);
    void updateContactColours();
    void applyModeToSelectedRows(int mode);
    void focusSelectedContacts();
    void filterContactRows(const QString &search);
    void copyTableSelectionToScene();
    void copySceneSelectionToTable();
    int rowMode(int row) const;
    bool rowLocked(int row) const;
    QString rowKey(int row) const;
    static QLabel *makeWarningLabel(const QString &text, QWidget *parent);

    QCheckBox *m_autoRefill = nullptr;
    QDoubleSpinBox *m_clearance = nullptr;
    QLineEdit *m_net = nullptr;
    QTableWidget *m_table = nullptr;
    QGraphicsScene *m_scene = nullptr;
    ContactView *m_view = nullptr;
    QList<QGraphicsItem *> m_rowItems;
    QRectF m_areaRect;
    bool m_syncing = false;
};

} // namespace GroundPlane
