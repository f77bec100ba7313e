#pragma once

#include <QString>
#include <Qt>

// Whether two spellings of a path name one file. Windows file systems ignore letter case; elsewhere two paths
// that differ only in case are two files, and must stay two projects.
Qt::CaseSensitivity filePathCaseSensitivity();

// The path as it is compared: case-folded where the file system ignores case, unchanged elsewhere.
QString filePathCompareForm(const QString &path);
