/*
 * Decompresses a packed board through an external xz process into the caller's folder, and prints
 * memory figures read from the kernel.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

// Unpacks the real board (xz) into a temporary folder; an empty path when that fails.
inline QString unpackRealBoard(const QTemporaryDir &folder, const QString &packed) {
    if (!QFile::exists(packed)) {
        std::fprintf(stderr, "%s: not found\n", qPrintable(packed));
        return QString();
    }
    const QString path = folder.filePath(QStringLiteral("video.vlm"));
    QProcess xz;
    // Set before start, so the output of -dc goes straight to disk instead of being buffered in
    // this process.
    xz.setStandardOutputFile(path);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), packed});
    if (!xz.waitForFinished(120000) || xz.exitCode() != 0) {
        std::fprintf(stderr, "xz could not unpack %s\n", qPrintable(packed));
        return QString();
    }
    // The file lies inside the caller's temporary folder, which must outlive its use.
    return path;
}

// Resident and peak memory of this process in megabytes, from /proc.
inline void printMemory(const char *when) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    double resident = 0.0;
    double peak = 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Skips the six-character label and drops the unit: "VmRSS: 20480 kB" gives 20480 / 1024 =
        // 20.0; a missing line leaves 0.
        if (line.startsWith("VmRSS:"))
            resident = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        if (line.startsWith("VmHWM:"))
            peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    std::printf("%-44s resident %7.1f MB   peak %7.1f MB\n", when, resident, peak);
}
