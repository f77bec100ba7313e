#pragma once

#include <QString>

// The text shown for an object's annotation: nothing without a function; for "NOTE" the comment alone; else the
// function, followed by " — " and the comment when there is one. Comments are shown with single spaces.
QString formatObjectAnnotationLabel(const QString &function, const QString &comment);
