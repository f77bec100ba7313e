#pragma once

#include <QString>

// The base name of an exported manufacturing package (its folder, its ZIP file and the job file the project
// tree shows): the project name trimmed, else the complete base name of the project file; every character
// that is neither a letter, a digit nor '-' becomes '_', runs of '_' shrink to one, at most 80 characters,
// "PCB" when nothing is left, "_" after a name Windows reserves for a device ("CON" -> "CON_").
QString manufacturingExportBaseName(const QString &projectName, const QString &projectFilePath);
