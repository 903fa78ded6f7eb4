#pragma once

#include <QIcon>
#include <QPixmap>

namespace kavit {

// The picture of a dialog's icon, side pixels square. The messages and questions use the
// desktop style's own icons; the program's emblem and the conversion are drawn here.
// An id without a picture of its own gives the style's information icon.
QPixmap DialogIcon(int iconId, int side);

// The program's icon for its windows: the emblem.
QIcon ProgramIcon();

}  // namespace kavit
