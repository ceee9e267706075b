#pragma once

#include <QString>

#include <optional>

// The program's settings. Each value comes from the first of these that has a
// non-empty value for it:
//   1. an override set with setOverride() (tests);
//   2. the environment: MIRELAK_LOBBY_SERVER, MIRELAK_LOBBY_USER,
//      MIRELAK_LOBBY_PASSWORD, MIRELAK_START_PAGE_URL,
//      MIRELAK_ADVERT_PAGE_URL, MIRELAK_DATA_FOLDER;
//   3. the user's settings file: the file named by MIRELAK_SETTINGS, else
//      $XDG_CONFIG_HOME/mirelak/mirelak.ini;
//   4. the settings file shipped beside the executable (mirelak.ini);
//   5. the built-in default.
// Settings files are INI files with the keys named as the Key values
// (LobbyServer=...) in their [General] section.
// The lobby password has no built-in default; it is never logged.
namespace settings {

enum class Key { LobbyServer, LobbyUser, LobbyPassword, StartPageUrl, AdvertPageUrl, DataFolder };

QString value(Key key);

// The lobby's FTP server as "host" or "host:port", from the setting
// LobbyServer written so or as a URL "ftp://host[:port]" (a "/" may end
// it). nullopt for any other form: then no server is reached.
std::optional<QString> lobbyServer();
// The rule behind it, for one value of the setting.
std::optional<QString> lobbyServerOf(const QString& value);

// Logs each setting whose value cannot be used, naming the setting and the
// value (a password in it masked); the program calls it once, at start.
void logUnusableValues();

// Overrides for tests; they beat every other source until cleared.
void setOverride(Key key, const QString& value);
void clearOverrides();

} // namespace settings
