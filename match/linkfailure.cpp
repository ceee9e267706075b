/*
 * Turns a socket failure of the peer link into the message box text. The first line names the
 * port, and for join also the host. The second gives an Indonesian cause for the error numbers
 * recognised below, and otherwise the socket's own description.
 */
#include "match/linkfailure.h"

#include <QAbstractSocket>

namespace {

const QString kTimedOut = QStringLiteral("Waktu menunggu koneksi habis.");

QString cause(const LinkFailure& f)
{
    switch (f.number) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Koneksi ditolak: tidak ada host yang menunggu di alamat itu.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Alamat host tidak ditemukan.");
    case QAbstractSocket::SocketTimeoutError:
        return kTimedOut;
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Port %1 sedang dipakai program lain.").arg(f.port);
    case QAbstractSocket::SocketAccessError:
        // The root hint fits only a host under 1024 run without root. A join window, or a
        // superuser that still meets access denied, gets the general refusal text.
        if (f.role == Role::Host && f.port < 1024 && !f.superuser)
            return QStringLiteral("Port di bawah 1024 hanya boleh dibuka oleh administrator (root).");
        return QStringLiteral("Izin ditolak oleh sistem.");
    case QAbstractSocket::NetworkError:
        // One number for several causes of a failed connect; the socket's
        // text (the program loads no translation of it) tells them apart.
        if (f.description.contains(QLatin1String("Network unreachable")))
            return QStringLiteral("Jaringan tidak dapat dijangkau.");
        if (f.description.contains(QLatin1String("Host unreachable")))
            return QStringLiteral("Host tidak dapat dijangkau.");
        // A NetworkError whose description matches none of the three texts falls through to the
        // socket's words.
        if (f.description.contains(QLatin1String("Connection timed out")))
            return kTimedOut;
        break;
    default:
        break;
    }
    return f.description;
}

} // namespace

QString linkFailurePrompt(const LinkFailure& f)
{
    const QString what =
        f.role == Role::Host
            ? QStringLiteral("Tidak dapat menunggu koneksi pada port %1:").arg(f.port)
            : QStringLiteral("Tidak dapat tersambung ke host %1 pada port %2:").arg(f.hostAddress).arg(f.port);
    // For a refused join, the result is the heading naming the host and port 1009, a newline, then
    // the refusal sentence.
    return what + QLatin1Char('\n') + cause(f);
}
