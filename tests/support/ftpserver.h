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

protected:
    // Starts the server script (from the source tree) with these variables
    // added to the environment, and waits until it prints "port N".
    bool launch(const QString& script, const QStringList& environment);

    QString m_user;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

// A hostile lobby server of our own (tests/support/hostile_ftp.py): just
// enough FTP for the transfer control, with one misbehaviour. Any account is
// taken; the folder stays empty.
class HostileFtpServer : public FtpServer {
public:
    enum class Mode {
        WithholdListingReply,   // a listing is sent whole, its final 226 never
        WithholdUploadReply,    // an upload is taken whole, its final 226 never
        ManyNames,              // a listing of the given number of names
    };
    bool start(Mode mode, int names = 0);
};
