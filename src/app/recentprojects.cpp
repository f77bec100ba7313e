/*
 * Keeps a list of project paths in a settings store. The list is read from the store for each use
 * and written back whole after a change, and paths are normalised before they are compared, so
 * that different spellings of a path share one entry.
 */
#include "recentprojects.h"

#include "applicationsettings.h"
#include "filepathcase.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kRecentKey = QStringLiteral("projects/recentFiles");
}

RecentProjects::RecentProjects(const QString &settingsPath, int capacity)
    : m_settings(openApplicationSettings(settingsPath)), m_capacity(capacity >= 2 ? capacity : 1) {}

RecentProjects::~RecentProjects() = default;

QStringList RecentProjects::list() const {
    return m_settings->value(kRecentKey).toStringList();
}

void RecentProjects::add(const QString &path) {
    const QString normalized = normalizePath(path);
    if (normalized.isEmpty()) {
        return;
    }
    QStringList entries = list();
    // Runs backwards so that removeAt does not shift entries still to be compared.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).compare(normalized, filePathCaseSensitivity()) == 0) {
            entries.removeAt(i);
        }
    }
    // With a capacity of 3 and A, B, C stored, adding C gives C, A, B, while adding D gives D, A,
    // B.
    entries.prepend(normalized);
    while (entries.size() > m_capacity) {
        entries.removeLast();
    }
    write(entries);
}

void RecentProjects::remove(const QString &path) {
    const QString normalized = normalizePath(path);
    QStringList entries = list();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).compare(normalized, filePathCaseSensitivity()) == 0) {
            entries.removeAt(i);
        }
    }
    write(entries);
}

void RecentProjects::clear() {
    write(QStringList());
}

QString RecentProjects::normalizePath(const QString &path) {
    if (path.trimmed().isEmpty()) {
        return QString();
    }
    // Works without the file existing, so the entry of a deleted project can still be matched and
    // removed.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

void RecentProjects::write(const QStringList &entries) {
    m_settings->setValue(kRecentKey, entries);
    m_settings->sync();
}
