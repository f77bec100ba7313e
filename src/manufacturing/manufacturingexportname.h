#pragma once

#include "safefilename.h"

#include <QString>

// The longest text an export puts after the base name: "_Gerber_" and the time "yyyyMMdd_HHmmss" of a folder
// (a ZIP file adds "_Gerber.zip", the job file ".gbrjob").
inline constexpr qsizetype kLongestExportSuffixBytes = 23;
// So that every name an export makes from the base name fits the disk.
inline constexpr qsizetype kMaxExportBaseNameBytes = Gerber::kMaxFileNameBytes - kLongestExportSuffixBytes;

// The base name of an exported manufacturing package (its folder, its ZIP file and the job file the project
// tree shows): the project name trimmed, else the complete base name of the project file; every character
// that is neither a letter, a digit nor '-' becomes '_', runs of '_' shrink to one, at most 80 characters and
// at most kMaxExportBaseNameBytes in UTF-8 (cut after a whole character), "PCB" when nothing is left, "_" after a
// name Windows reserves for a device ("CON" -> "CON_").
QString manufacturingExportBaseName(const QString &projectName, const QString &projectFilePath);

// The project's name as the package files carry it (the job file, the Gerber and drill attributes, the report):
// the project name as it is when it is not blank, else the complete base name of the project file, else "PCB".
QString manufacturingProjectName(const QString &projectName, const QString &projectFilePath);
