// The program's icon from its own resources, so that a window shows it wherever the program
// runs from, a build folder included.
#pragma once

#include <QIcon>

namespace ds {

QIcon programIcon();

} // namespace ds
