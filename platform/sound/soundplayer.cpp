/*
 * Drives one named player from text commands. setCommand parses open, prev, play, stop or close
 * and turns them into calls on the shared engine for the player's voice. The backend is set by
 * setBackend, or else fixed on first use from MIRELAK_SOUND_BACKEND. Under Record it appends every
 * command to a process-wide list, and open checks the file but nothing sounds. open closes first,
 * so a player holds at most one voice. Files ending in mid or midi reach the synthesizer as bytes;
 * other files reach the engine by name.
 */
#include "platform/sound/soundplayer.h"

#include "platform/sound/soundlog.h"
#include "platform/sound/soundoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sound {

namespace {

bool isMidiFileName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"mid" || suffix == u"midi";
}

// Reads a MIDI file whole; empty (with a warning) when it is not one.
QByteArray readMidi(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives empty data, fails the header check and gets the same
    // warning.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (data.startsWith("MThd"))   // a Standard MIDI File
        return data;
    warnOnce(QStringLiteral("Not a MIDI file: %1").arg(QDir::toNativeSeparators(fileName)));
    return {};
}

std::optional<Backend>& chosenBackend()
{
    static std::optional<Backend> chosen;
    return chosen;
}

QList<Record>& records()
{
    static QList<Record> list;
    return list;
}

} // namespace

std::optional<Command> parseCommand(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    QString lower = name;
    // Only the first letter is lowered, so "Play" and "play" match but "PLAY" does not.
    lower[0] = lower[0].toLower();
    if (lower == u"open")
        return Command::Open;
    if (lower == u"prev")
        return Command::Prev;
    if (lower == u"play")
        return Command::Play;
    if (lower == u"stop")
        return Command::Stop;
    if (lower == u"close")
        return Command::Close;
    return std::nullopt;
}

void setBackend(Backend backend)
{
    chosenBackend() = backend;
}

Backend backend()
{
    std::optional<Backend>& chosen = chosenBackend();
    // The environment is read once; a later change to it is ignored, but setBackend still
    // overrides the choice.
    if (!chosen)
        chosen = qgetenv("MIRELAK_SOUND_BACKEND") == "record" ? Backend::Record : Backend::Real;
    return *chosen;
}

const QList<Record>& recorded()
{
    return records();
}

void clearRecorded()
{
    records().clear();
}

} // namespace sound

SoundPlayer::SoundPlayer(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

SoundPlayer::~SoundPlayer()
{
    // The voice is removed from the engine so it falls silent with its player.
    close();
}

QString SoundPlayer::name() const
{
    return m_name;
}

void SoundPlayer::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QString SoundPlayer::fileName() const
{
    return m_fileName;
}

bool SoundPlayer::isOpen() const
{
    return m_open;
}

void SoundPlayer::setCommand(const QString& command)
{
    // Every command is recorded before parsing, even an empty or unknown one, together with the
    // file name current at that moment.
    const bool recording = sound::backend() == sound::Backend::Record;
    if (recording)
        sound::records().append({m_name, command, m_fileName});
    const std::optional<sound::Command> parsed = sound::parseCommand(command);
    if (!parsed)
        return;
    if (*parsed == sound::Command::Open) {
        open();
        return;
    }
    if (*parsed == sound::Command::Close) {
        close();
        return;
    }
    // Under Record nothing sounds, not even a file opened before.
    if (recording || !m_voice)
        return;
    // m_voice is only set after open found an engine, so the engine is not null here.
    sound::Engine& output = *sound::output::engine();
    switch (*parsed) {
    case sound::Command::Prev:
        output.rewind(*m_voice);
        break;
    case sound::Command::Play:
        output.play(*m_voice);
        break;
    case sound::Command::Stop:
        output.stop(*m_voice);
        break;
    default:
        break;
    }
}

void SoundPlayer::close()
{
    if (m_voice)
        sound::output::engine()->remove(*m_voice);
    m_voice.reset();
    m_open = false;
}

// The file name is used exactly as given: a name that differs from the file
// on disk in letter case finds nothing.
void SoundPlayer::open()
{
    // Reopening drops the old voice first; if the new file fails, the player stays closed.
    close();
    if (!QFileInfo(m_fileName).isFile()) {
        sound::warnOnce(QStringLiteral("Sound file not found: %1")
                            .arg(QDir::toNativeSeparators(m_fileName)));
        return;
    }
    if (sound::backend() == sound::Backend::Record) {
        m_open = true;
        return;
    }
    QByteArray midi;
    if (sound::isMidiFileName(m_fileName)) {
        midi = sound::readMidi(m_fileName);
        // readMidi has already warned, so the player simply stays closed.
        if (midi.isEmpty())
            return;
    }
    // Without the sound module the file is taken and stays silent (that is
    // logged once).
    sound::Engine* output = sound::output::engine();
    if (!output) {
        m_open = true;
        return;
    }
    if (!midi.isEmpty()) {
        m_voice = output->addSong(midi);
    } else {
        QString problem;
        const sound::Voice voice = output->addWave(m_fileName, &problem);
        // Voice 0 is the engine's failure value, and problem then holds the reason.
        if (!voice) {
            sound::warnOnce(QStringLiteral("Not a sound file (%1): %2")
                                .arg(problem, QDir::toNativeSeparators(m_fileName)));
            return;
        }
        m_voice = voice;
    }
    // The first sound need not wait for the connection to the server.
    output->prepare();
    m_open = true;
}
