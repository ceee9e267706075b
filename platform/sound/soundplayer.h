#pragma once
// platform/sound: the sound player control the windows use, and behind it
// the process's one sound output, the engine of the sound module
// (soundengine.h; the module's code is in engine/): its thread owns the
// sound server connection, the mix of the sounds and the MIDI synthesizer.
// The module is loaded by the thread that first opens a sound, the
// user-interface thread, which from then on only hands the engine commands.
//
// A hidden sound player: given a file name and then commands by name, it
// opens the file once, rewinds it and plays it. Its sound goes to the
// process's one sound output, WAV files as they are, MIDI files through the
// software synthesizer. Commands return at once, and a sound asked for
// plays, late rather than never, once a sound server can be reached.
// Nothing is ever read back from a player; a file that is missing or
// cannot be played leaves the player silent.
#include "platform/sound/soundengine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace sound {

enum class Command { Open, Prev, Play, Stop, Close };

// The command carried out for a command name: "open", "prev", "play",
// "stop" and "close", each also with a capital first letter ("Open").
// Any other text (including "OPEN") names no command.
std::optional<Command> parseCommand(const QString& name);

// One command as it was given to a player, with the player's file name at
// that moment. The command text is kept exactly as given.
struct Record {
    QString player;
    QString command;
    QString fileName;
    bool operator==(const Record&) const = default;
};

// Real plays sounds; Record plays nothing and notes every command instead.
enum class Backend { Real, Record };

// Until set, the back end is Record when the environment variable
// MIRELAK_SOUND_BACKEND is "record", else Real.
void setBackend(Backend backend);
Backend backend();

// Every command given to any player while Record was active, oldest first.
const QList<Record>& recorded();
void clearRecorded();

} // namespace sound

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(const QString& name, QObject* parent = nullptr);
    ~SoundPlayer() override;

    QString name() const;

    // The full name of the file the next "open" opens, letter case kept.
    void setFileName(const QString& fileName);
    QString fileName() const;

    // Carries out the named command at once (see sound::parseCommand); an
    // unknown name does nothing. "open" opens the current file anew, "prev"
    // rewinds to the start, "play" starts from the current position (at once,
    // the sound goes on after the call), "stop" halts the sound, "close"
    // releases the file.
    void setCommand(const QString& command);

    // True from an "open" that found its file (named .mid or .midi, it must
    // be a MIDI file, else a sound file libsndfile reads; Record, and a
    // process without the sound module, check only that it exists) until the
    // next "open" or "close". The program itself never asks; tests do.
    bool isOpen() const;

private:
    void open();
    void close();

    QString m_name;
    QString m_fileName;
    bool m_open = false;
    std::optional<sound::Voice> m_voice;   // its sound on the output
};
