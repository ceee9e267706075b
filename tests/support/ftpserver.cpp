/*
 * Runs an FTP server script as a child python3 process, learns its listening port from the first
 * line the script prints, and stops it again. Both start methods set the user and pass their
 * variables to launch, which first stops any earlier server. stop resets the port to 0, so a
 * non-zero port() means a server is up. address() and url() are built from the port and user, and
 * log() gathers standard error across calls.
 */
#include "support/ftpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>

FtpServer::~FtpServer()
{
    stop();
}

bool FtpServer::start(const QString& user, const QString& password)
{
    m_user = user;
    return launch(QStringLiteral("scripts/lobby-ftp.py"),
                  {QStringLiteral("LOBBY_USER=") + user, QStringLiteral("LOBBY_PASSWORD=") + password,
                   QStringLiteral("LOBBY_FOLDER=") + m_folder.path(), QStringLiteral("LOBBY_PORT=0"),
                   QStringLiteral("LOBBY_LOG_LEVEL=DEBUG")});
}

bool HostileFtpServer::start(Mode mode, int names)
{
    m_user = QStringLiteral("lobby");
    // The array is indexed by the Mode value, so its order must follow the enum:
    // WithholdListingReply 0, WithholdUploadReply 1, ManyNames 2; mode ManyNames with names 3
    // gives HOSTILE_MODE=names:3.
    const QString modes[] = {QStringLiteral("withhold-list"), QStringLiteral("withhold-store"),
                             QStringLiteral("names:%1").arg(names)};
    return launch(QStringLiteral("tests/support/hostile_ftp.py"),
                  {QStringLiteral("HOSTILE_MODE=") + modes[int(mode)]});
}

bool FtpServer::launch(const QString& script, const QStringList& variables)
{
    stop();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each entry is split at its first '=': "LOBBY_FOLDER=/tmp/x" sets LOBBY_FOLDER to "/tmp/x",
    // and any later '=' stays in the value.
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MIRELAK_SOURCE_DIR "/") + script});
    const QDeadlineTimer deadline(30000);
    // Waits until a whole line can be read or the process has ended, 30 s in all, each wait taking
    // only the time left.
    while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning
           && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = m_process.readLine().trimmed();   // "port N"
    // A first line other than "port N", or an N that is not a number, gives port 0, which counts
    // as failure.
    m_port = line.startsWith("port ") ? quint16(line.mid(5).toUInt()) : 0;
    if (m_port == 0) {
        qWarning("FTP server did not start (%s, state %d, exit code %d, first line \"%s\"): %s",
                 qPrintable(m_process.errorString()), int(m_process.state()), m_process.exitCode(),
                 line.constData(), m_process.readAllStandardError().constData());
        // On failure the process is stopped, so no half-started server is left running.
        stop();
    }
    return m_port != 0;
}

void FtpServer::stop()
{
    // Asks the process to end, kills it after 3 s, then waits up to 3 s more for it to go.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    m_port = 0;
}

QString FtpServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FtpServer::url() const
{
    return QStringLiteral("ftp://%1@%2").arg(m_user, address());
}

QStringList FtpServer::files() const
{
    return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString FtpServer::log()
{
    // Standard error is drained on each call and kept, so every call returns the whole log and not
    // just what came since the last one.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return m_log;
}
