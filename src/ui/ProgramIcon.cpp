#include "ui/ProgramIcon.h"

#include <QDir>

namespace ds {

QIcon programIcon() {
    QIcon icon;
    // Every size the resources hold, so the desktop picks a sharp one at any scale.
    const QDir images(QStringLiteral(":/icons"));
    for (const QString& name : images.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(images.filePath(name));
    return icon;
}

} // namespace ds
