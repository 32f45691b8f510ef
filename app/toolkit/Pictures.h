#pragma once
// The program's pictures and icons, sharp on every screen: each picture
// comes as name and name@2x (twice the size, drawn afresh), the program's
// icon at every size a desktop asks for.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tapirel {

// The padlock at 16 to 256 pixels in one icon: title bars, task bars and
// docks each take the size they draw, at the screen's scale, never a blown-up
// small one.
QIcon ProgramIcon();

// The resource picture `path` for a screen of `devicePixelRatio`. Its
// logical size is always the 1x file's size, so the layout stays put; above
// 1 it is drawn from the @2x file (reduced smoothly for 1.25 or 1.5).
QPixmap LoadPicture(const QString& path, qreal devicePixelRatio);

}  // namespace tapirel
