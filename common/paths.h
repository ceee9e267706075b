#pragma once

#include <QString>
#include <optional>

// Where the program's files live. The small files that the program keeps at
// the root of drive "C:" ("C:/velt", "C:\192.168.1.5", ...) all live in one
// data folder instead (setting DataFolder).
namespace paths {

// The folder that holds the running executable. Any thread may ask.
QString programFolder();

// The data folder; created when it does not exist yet.
QString dataFolder();

// The file in the data folder that a drive-root path names: "C:/velt" or
// "C:\velt" (also "c:") gives <dataFolder>/velt. Only one plain file name is
// accepted after the root; an empty name, "." or "..", a further "/" or "\",
// a control character or a name longer than 255 bytes gives nullopt, so
// nothing outside the data folder can be named.
std::optional<QString> dataFile(const QString& programPath);

} // namespace paths
