#include "common/settings.h"

#include "common/paths.h"

#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace settings {
namespace {

struct KeyInfo {
    const char* name;        // key in the settings files
    const char* environment; // overriding environment variable
};

KeyInfo info(Key key)
{
    switch (key) {
    case Key::LobbyServer: return {"LobbyServer", "MIRELAK_LOBBY_SERVER"};
    case Key::LobbyUser: return {"LobbyUser", "MIRELAK_LOBBY_USER"};
    case Key::LobbyPassword: return {"LobbyPassword", "MIRELAK_LOBBY_PASSWORD"};
    case Key::StartPageUrl: return {"StartPageUrl", "MIRELAK_START_PAGE_URL"};
    case Key::AdvertPageUrl: return {"AdvertPageUrl", "MIRELAK_ADVERT_PAGE_URL"};
    case Key::DataFolder: return {"DataFolder", "MIRELAK_DATA_FOLDER"};
    }
    return {"", ""};
}

QString builtInDefault(Key key)
{
    switch (key) {
    case Key::LobbyServer: return QStringLiteral("127.0.0.1:2121");
    case Key::LobbyUser: return QStringLiteral("mirelak");
    case Key::LobbyPassword: return {}; // shipped in mirelak.ini only
    case Key::StartPageUrl: return QStringLiteral("qrc:/pages/start.html");
    case Key::AdvertPageUrl: return QStringLiteral("qrc:/pages/advert.html");
    case Key::DataFolder:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/mirelak");
    }
    return {};
}

QString userSettingsFile()
{
    const QString named = qEnvironmentVariable("MIRELAK_SETTINGS");
    if (!named.isEmpty())
        return named;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/mirelak/mirelak.ini");
}

QString shippedSettingsFile()
{
    return paths::programFolder() + QStringLiteral("/mirelak.ini");
}

QString fromFile(const QString& file, const char* name)
{
    const QSettings ini(file, QSettings::IniFormat);
    const QVariant value = ini.value(QLatin1String(name));
    // An unquoted value with commas reads as a list; give it back whole.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QMutex overridesMutex;
QHash<Key, QString> overrides;

} // namespace

QString value(Key key)
{
    {
        const QMutexLocker lock(&overridesMutex);
        const auto found = overrides.constFind(key);
        if (found != overrides.constEnd())
            return *found;
    }
    const KeyInfo keyInfo = info(key);
    QString result = qEnvironmentVariable(keyInfo.environment);
    if (result.isEmpty())
        result = fromFile(userSettingsFile(), keyInfo.name);
    if (result.isEmpty())
        result = fromFile(shippedSettingsFile(), keyInfo.name);
    if (result.isEmpty())
        result = builtInDefault(key);
    return result;
}

void setOverride(Key key, const QString& value)
{
    const QMutexLocker lock(&overridesMutex);
    overrides.insert(key, value);
}

void clearOverrides()
{
    const QMutexLocker lock(&overridesMutex);
    overrides.clear();
}

} // namespace settings
