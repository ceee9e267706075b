#include "common/paths.h"

#include "common/settings.h"

#include <QDir>
#include <QFileInfo>

namespace paths {

QString programFolder()
{
    // Where the link /proc/self/exe leads, as Qt finds the application's
    // folder on Linux; read once, so that any thread may ask.
    static const QString folder =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return folder;
}

QString dataFolder()
{
    const QString folder = QDir::cleanPath(QDir(settings::value(settings::Key::DataFolder)).absolutePath());
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> dataFile(const QString& programPath)
{
    if (programPath.size() < 3 || programPath[0].toUpper() != u'C' || programPath[1] != u':'
        || (programPath[2] != u'/' && programPath[2] != u'\\'))
        return std::nullopt;
    const QString name = programPath.mid(3);
    if (name.isEmpty() || name == u"." || name == u".." || !name.isValidUtf16()
        || name.toUtf8().size() > 255)
        return std::nullopt;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    return dataFolder() + QLatin1Char('/') + name;
}

} // namespace paths
