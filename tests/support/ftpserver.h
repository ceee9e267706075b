#pragma once
// A real FTP server (pyftpdlib, scripts/lobby-ftp.py) for tests: one account
// on 127.0.0.1, a free port, a fresh temporary folder, every command logged.
// The password reaches the server in its environment.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FtpServer {
public:
    FtpServer() = default;
    ~FtpServer();

    // Starts the server and waits until it listens; false when it did not.
    bool start(const QString& user, const QString& password);
    void stop();

    quint16 port() const { return m_port; }
    QString folder() const { return m_folder.path(); }
    // "127.0.0.1:port", as the LobbyServer setting names a server.
    QString address() const;
    // "ftp://user@127.0.0.1:port", the URL a transfer control is given.
    QString url() const;

    // The names in the folder, sorted.
    QStringList files() const;
    // Everything the server logged so far (one line a command received).
    QString log();

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_user;
    quint16 m_port = 0;
    QString m_log;
};
