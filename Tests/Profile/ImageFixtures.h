#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures made inside the tests, so no binary fixture is checked in.
namespace ImageFixtures {

inline const QColor kTopLeft{220, 30, 30};      // red
inline const QColor kTopRight{30, 200, 40};     // green
inline const QColor kBottomLeft{30, 60, 220};   // blue
inline const QColor kBottomRight{240, 220, 20}; // yellow

// An image of `size` split into four flat quadrants of the colours above.
QImage fourColour(QSize size = QSize(1000, 500));

// `image` as JPEG (quality 95), with an Exif orientation tag when `orientation` is
// 1–8 (6: the viewer must turn the stored pixels 90° clockwise).
QByteArray jpeg(const QImage &image, int orientation = 0);
QByteArray png(const QImage &image);
// `image` as HEIC through libheif, with the given orientation (1–8) as its
// rotation and mirroring boxes.
QByteArray heic(const QImage &image, int orientation = 1);

// A baseline JPEG whose header announces `size` but holds almost no data.
QByteArray jpegAnnouncing(QSize size);

bool writeFile(const QString &path, const QByteArray &bytes);

// Each channel within `tolerance` of the expected colour.
bool near(const QColor &actual, const QColor &expected, int tolerance = 40);

} // namespace ImageFixtures
