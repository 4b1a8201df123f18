/*
 * Builds an icon from three PNG resources: "eye" at 16 pixels is ":/icons/eye-16.png".
 */
#include "windows/icons.h"

QIcon picture(const char *name)
{
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(name)).arg(size), QSize(size, size));
    return icon;
}
