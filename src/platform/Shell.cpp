#include "platform/Shell.h"

#include <QDir>
#include <QStandardPaths>

QString Shell::documentsFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString Shell::tempFolder() const
{
    return QDir::tempPath();
}
