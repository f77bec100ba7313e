#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The recently used project files, newest first, kept in the application's settings store under
// "projects/recentFiles".
class RecentProjects {
public:
    // An empty path selects the native settings store; a capacity below 2 keeps one entry.
    RecentProjects(const QString &settingsPath, int capacity);
    ~RecentProjects();

    RecentProjects(const RecentProjects &) = delete;
    RecentProjects &operator=(const RecentProjects &) = delete;

    int capacity() const { return m_capacity; }
    QStringList list() const;
    // Puts the normalised path at the front, dropping entries equal to it (regardless of letter case where
    // the file system ignores case).
    void add(const QString &path);
    // Removes every entry equal to the normalised path (compared as in add).
    void remove(const QString &path);
    void clear();

    // Empty for a blank path; otherwise the absolute, cleaned path with native separators.
    static QString normalizePath(const QString &path);

private:
    void write(const QStringList &entries);

    std::unique_ptr<QSettings> m_settings;
    int m_capacity = 1;
};
