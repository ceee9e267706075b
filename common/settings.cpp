/*
 * Resolves each setting through a chain of sources. An override, once set, wins outright, even
 * when empty. Otherwise the first non-empty value among the key's environment variable, the user's
 * INI file, the INI beside the executable and the built-in default wins. info() and
 * builtInDefault() map each Key to its names and its default, and fromFile() opens the file afresh
 * for every read. lobbyServerOf() checks and normalizes the LobbyServer value, and
 * logUnusableValues() reports a refused one with its credentials masked.
 */
#include "common/settings.h"

#include "common/paths.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

Q_LOGGING_CATEGORY(lcSettings, "mirelak.settings")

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
        // The default is a mirelak folder inside the user's writable generic data location.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/mirelak");
    }
    return {};
}

QString userSettingsFile()
{
    const QString named = qEnvironmentVariable("MIRELAK_SETTINGS");
    // An empty MIRELAK_SETTINGS counts as unset.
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
    // A missing file or key gives an invalid QVariant and so an empty string, which lets value()
    // move on to the next source.
    const QSettings ini(file, QSettings::IniFormat);
    const QVariant value = ini.value(QLatin1String(name));
    // An unquoted value with commas reads as a list; give it back whole.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Guards overrides, which value() and the override setters may use from different threads.
QMutex overridesMutex;
QHash<Key, QString> overrides;

} // namespace

QString value(Key key)
{
    {
        // The lock covers only the lookup, so the environment and file reads run without it.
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

std::optional<QString> lobbyServerOf(const QString& value)
{
    // host: a name or dotted address, or an IPv6 address in brackets;
    // port: 1 to 65535.
    static const QRegularExpression form(QStringLiteral(
        R"re(^(?:(?i:ftp)://)?([A-Za-z0-9._-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?(/?)$)re"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // The scheme matched case-insensitively, so this prefix test does too.
    const bool url = value.size() >= 6 && value.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0;
    if (!match.captured(3).isEmpty() && !url)
        return std::nullopt;   // a "/" ends the URL form only
    const QString port = match.captured(2);
    // Five digits can still exceed 65535 (for example 99999), and "0" also passes the pattern, so
    // the range is checked here.
    if (!port.isEmpty() && (port.toInt() < 1 || port.toInt() > 65535))
        return std::nullopt;
    // The scheme and a trailing '/' are dropped; an IPv6 host keeps its brackets.
    return port.isEmpty() ? match.captured(1) : match.captured(1) + QLatin1Char(':') + port;
}

std::optional<QString> lobbyServer()
{
    return lobbyServerOf(value(Key::LobbyServer));
}

void logUnusableValues()
{
    const QString server = value(Key::LobbyServer);
    if (lobbyServerOf(server))
        return;
    // A URL may carry a user and a password: neither is shown, nor the
    // lobby's password wherever it stands.
    QString shown = server;
    shown.replace(QRegularExpression(QStringLiteral("^([A-Za-z]+://)?[^@]*@")), QStringLiteral("\\1***@"));
    // The lobby password is also masked wherever else it appears in the value.
    if (const QString password = value(Key::LobbyPassword); !password.isEmpty())
        shown.replace(password, QStringLiteral("***"));
    qCWarning(lcSettings).noquote() << "setting LobbyServer refused:" << shown
                                    << "is neither host[:port] nor ftp://host[:port]; the lobby cannot be reached";
}

void setOverride(Key key, const QString& value)
{
    const QMutexLocker lock(&overridesMutex);
    // Inserting again for the same key replaces the earlier override.
    overrides.insert(key, value);
}

void clearOverrides()
{
    const QMutexLocker lock(&overridesMutex);
    // Afterwards value() reads the environment and the files again.
    overrides.clear();
}

} // namespace settings
