#pragma once

#include "manufacturerrulechecks.h"
#include "manufacturingdata.h"
#include "manufacturingsession.h"
#include "packageoptions.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The interactive step every manufacturing command begins with: lost components, technological layers, the VIA
// preflight with its review, the offer of a Board Outline, the finished drills of VIAs, then the mapping of a copy of
// the project in the background, and the review of drill overlaps or rule violations that blocked it. Only the
// operator's decisions change the open project; the prompts stay on the GUI thread.
namespace Gerber {

// True with the mapped data and the options' creation time, project GUID, revision and rules filled. False with the
// message in `error`, or with an empty `error` when the operator stopped or a review dialog dealt with the problem.
bool prepareManufacturingData(const ManufacturingSession &session, ManufacturingData &data, PackageOptions &options,
                              QString *error);

// The VIA preflight and its review; true to go on with Gerber output.
bool runViaPreflightDialog(const ManufacturingSession &session);

// Selects and shows the object a review row names, guiding a VIA onto its MASTER centre when the row asks for it.
bool focusPreflightObject(const ManufacturingSession &session, const ManufacturingCheckRecord &row);

// The canvas's way to open a GND VIA that has no per-layer contact settings.
bool focusGndViaWithoutLayerSettings(const ManufacturingSession &session, const QString &layerId, const QString &viaId);

// Selects and shows the TRACE of a rule violation.
bool focusTraceIssue(const ManufacturingSession &session, const std::optional<ManufacturingRules::Issue> &issue);

// The project identity of the package: the version-5 UUID (URL namespace) of the project file's absolute path, or of
// the project name for an unsaved project; lower case, without braces.
QString manufacturingProjectGuid(const QString &projectPath, const QString &projectName);

// Milliseconds since the Unix epoch, at least 1.
qint64 manufacturingRevision(const QDateTime &now);

} // namespace Gerber
