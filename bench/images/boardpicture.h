#pragma once

#include <QImage>

#include <algorithm>

// A board-like picture from a fixed seed: dark substrate with copper traces, silkscreen labels and bright glare
// patches, so that encoders and filters see the detail of a real photograph.
inline QImage makeBoardPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    quint32 state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 noise = next();
            int r = 30 + int(noise % 25), g = 80 + int((noise >> 5) % 30), b = 35 + int((noise >> 10) % 20);
            if ((x / 40 + y / 300) % 7 == 0 || (y / 25) % 13 == 0) {
                r = 175 + int(noise % 30), g = 140 + int((noise >> 5) % 30), b = 60 + int((noise >> 10) % 30);
            }
            if ((x / 9) % 41 == 3 && (y / 12) % 37 == 5)
                r = g = b = 235 + int(noise % 20);
            const int dx = x % 1500 - 750, dy = y % 1000 - 500;
            if (dx * dx + dy * dy < 90000) {
                const int lift = 255 - (dx * dx + dy * dy) / 1200;
                r = std::max(r, lift), g = std::max(g, lift), b = std::max(b, lift - 10);
            }
            line[x] = qRgba(r, g, b, 255);
        }
    }
    return image;
}
