/*
 * Builds the program's icon from fixed-size padlock resources and loads pictures for a given
 * screen scale. At a ratio of 1 or below the 1x file is used as is; above it the @2x file is
 * resized to the 1x file's size times the ratio, so the picture's logical size never changes.
 */
#include "app/toolkit/Pictures.h"

#include <QImage>
#include <QImageReader>

#include <cmath>

namespace tapirel {

namespace {

// ":/images/calculator.png" -> ":/images/calculator@2x.png", Qt's own naming,
// which QIcon also looks for.
QString TwiceTheSize(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot only in a folder name, or no dot at all, means there is no extension: "a.b/c" becomes
    // "a.b/c@2x".
    if (dot <= path.lastIndexOf(QLatin1Char('/'))) return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/padlock-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

QPixmap LoadPicture(const QString& path, qreal devicePixelRatio) {
    if (devicePixelRatio <= 1.0) return QPixmap(path);
    QImage sharp(TwiceTheSize(path));
    // A picture without a sharp drawing: Qt enlarges the 1x one.
    if (sharp.isNull()) return QPixmap(path);
    const QSize logical = QImageReader(path).size();
    // Rounded to the nearest pixel: at 1.25, a 33-pixel-wide picture gives 41 device pixels.
    const QSize device(static_cast<int>(std::lround(logical.width() * devicePixelRatio)),
                       static_cast<int>(std::lround(logical.height() * devicePixelRatio)));
    if (sharp.size() != device) sharp = sharp.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    sharp.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(sharp));
}

}  // namespace tapirel
