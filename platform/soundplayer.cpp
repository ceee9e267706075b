#include "platform/soundplayer.h"

#include "platform/midisynth.h"
#include "platform/soundlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace sound {

// What an open player sounds through.
class Output {
public:
    virtual ~Output() = default;
    virtual void rewind() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
};

namespace {

// A WAV file through Qt Multimedia. The file loads in the background; a
// play given while it loads starts once it is loaded. A file Qt cannot
// decode stays silent.
class WaveOutput final : public Output {
public:
    explicit WaveOutput(const QString& fileName)
    {
        m_effect.setSource(QUrl::fromLocalFile(fileName));
    }
    // The effect has no position of its own: stopped is rewound, and a play
    // always starts from the beginning.
    void rewind() override { m_effect.stop(); }
    void play() override { m_effect.play(); }
    void stop() override { m_effect.stop(); }

private:
    QSoundEffect m_effect;
};

class MidiOutput final : public Output {
public:
    explicit MidiOutput(const QByteArray& midiFile) : m_song(midiFile) {}
    void rewind() override { m_song.rewind(); }
    void play() override { m_song.play(); }
    void stop() override { m_song.pause(); }

private:
    midisynth::Song m_song;
};

bool isMidiFileName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"mid" || suffix == u"midi";
}

// Reads a MIDI file whole; empty (with a warning) when it is not one.
QByteArray readMidi(const QString& fileName)
{
    QFile file(fileName);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (midisynth::looksLikeMidi(data))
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

SoundPlayer::~SoundPlayer() = default;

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
    const bool recording = sound::backend() == sound::Backend::Record;
    if (recording)
        sound::records().append({m_name, command, m_fileName});
    const std::optional<sound::Command> parsed = sound::parseCommand(command);
    if (!parsed)
        return;
    // Under Record nothing sounds, not even a file opened before.
    sound::Output* output = recording ? nullptr : m_output.get();
    switch (*parsed) {
    case sound::Command::Open:
        open();
        break;
    case sound::Command::Prev:
        if (output)
            output->rewind();
        break;
    case sound::Command::Play:
        if (output)
            output->play();
        break;
    case sound::Command::Stop:
        if (output)
            output->stop();
        break;
    case sound::Command::Close:
        m_output.reset();
        m_open = false;
        break;
    }
}

// The file name is used exactly as given: a name that differs from the file
// on disk in letter case finds nothing.
void SoundPlayer::open()
{
    m_output.reset();
    m_open = false;
    if (!QFileInfo(m_fileName).isFile()) {
        sound::warnOnce(QStringLiteral("Sound file not found: %1")
                            .arg(QDir::toNativeSeparators(m_fileName)));
        return;
    }
    if (sound::backend() == sound::Backend::Record) {
        m_open = true;
        return;
    }
    if (sound::isMidiFileName(m_fileName)) {
        const QByteArray midi = sound::readMidi(m_fileName);
        if (midi.isEmpty())
            return;
        m_output = std::make_unique<sound::MidiOutput>(midi);
    } else if (!QMediaDevices::defaultAudioOutput().isNull()) {
        m_output = std::make_unique<sound::WaveOutput>(m_fileName);
    } else {
        // Qt would warn for every effect made without a device.
        sound::warnOnce(QStringLiteral("No audio output device; sounds stay silent"));
    }
    m_open = true;
}
