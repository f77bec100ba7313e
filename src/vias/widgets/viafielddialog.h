#pragma once

#include "viafieldplan.h"

#include <QDialog>
#include <QPixmap>
#include <QTransform>

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace ViaField {

class RegionView;

// The function the background check runs; buildPlan unless a test puts another in.
using Planner = std::function<Plan(const QList<ProjectImage> &, const QList<ViaLinking::Link> &,
                                   const QList<ComponentLibrary::ComponentInstance> *, const Parameters &)>;

// Runs the planner and turns anything it throws into the plan's error: a worker never lets an exception out.
Plan runCheck(const Planner &planner, const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
              const QList<ComponentLibrary::ComponentInstance> &instances, const Parameters &parameters);

// The modal dialog in which the user draws the regions of a thermal or power VIA field over the active copper
// layer, previews its grid, checks it on every copper layer in the background and accepts a checked plan. It
// works on its own copies of the lists and never changes the project; after exec() returned Accepted, plan() is
// a ready plan of a check that started after the last change.
class Dialog : public QDialog {
public:
    Dialog(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
           const QList<ComponentLibrary::ComponentInstance> *instances, const QString &activeLayerId,
           const QPixmap &photo, const QTransform &photoTransform, QWidget *parent = nullptr);
    ~Dialog() override;

    const Plan &plan() const;

    // What the widgets and the drawn regions give the planner now.
    const Parameters &parameters() const;
    // True while a background check runs.
    bool isChecking() const;
    // Replaces the planner of later checks.
    void setPlanner(Planner planner);

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace ViaField
