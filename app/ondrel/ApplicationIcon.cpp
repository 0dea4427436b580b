#include "ApplicationIcon.h"

#include <QFile>

QIcon ApplicationIcon()
{
    QIcon builtIn;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/hicolor/%1x%1/apps/ondrel.png").arg(size);
        if (QFile::exists(file))
            builtIn.addFile(file, QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral("ondrel"), builtIn);
}
