/*
 * Implements SafeSave::write over QSaveFile, checking open, write size, flush and error state
 * before committing.
 */
#include "platform/SafeSave.h"

#include <QSaveFile>

namespace SafeSave {

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        // Cancelling means the file is never committed, so the old file stays.
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace SafeSave
