#pragma once
// The lobby window: lists the waiting hosts' entries on the lobby's FTP
// account, publishes and removes entries, and runs the presence probe.
#include "lobby/readersteps.h"
#include "platform/ui/form.h"

#include <QPointer>

class Button;
class Inet;
class KnockSocket;
class Label;
class ListBox;
class QTimer;
class RichTextBox;
class Socket;
class login;

class Kuvo : public Form, private ReaderSteps::Target {
    Q_OBJECT
public:
    Kuvo();

    // The account settings on the three transfer controls, the listing of
    // the account on Inet1 and the probe listener. A failure before the
    // listener (settings, "DIR") ends the load and goes on to the caller;
    // the listener's own failure is ignored.
    void Form_Load() override;
    // The sockets end with the window, at once: a window loaded right after
    // this one listens on the probe port in its place, and the knocks the
    // prober handed over and are not made yet are dropped.
    void Form_QueryUnload() override;

    // ---- what the host window does through the lobby ----
    // The address becomes the text of ID; its entry file is saved and put on
    // the account. Nothing waits for the upload. An entry file that cannot
    // be saved, or an upload control still busy, is logged and nothing is
    // put; other failures of the upload control go on to the caller.
    void publish(const QString& address);
    // The address becomes the text of ID; the deletion of its entry starts.
    // Nothing waits for it. A deletion control still busy is logged and
    // nothing is sent; other failures of the control go on to the caller.
    // While an upload still runs, the deletion starts once it has ended (or
    // when the window unloads): overtaking the upload of the same entry, it
    // would leave that entry on the account.
    void removal(const QString& address);

    // The items of the list, in list order.
    QStringList entries() const;
    // True while the listing reader's last steps (the list, the host list,
    // the probe) are still going on, a few at every pass of the event loop;
    // they end with the window.
    bool readerBusy() const { return m_steps.pending(); }

    // ---- controls, named as on the window ----
    Label* Label1;           // heading of the list
    Label* STE;              // behind the list; takes the clicked item's text
    ListBox* lstRemoteFile;  // the entries read so far, in listing order
    Button* Command4;        // "Refresh"
    RichTextBox* ID;         // the address "Simpan" publishes and "Hapus" removes
    Button* Command2;        // "Simpan"
    Button* Command1;        // "Hapus"
    Button* Command3;        // never shown
    Inet* Inet1;             // listing: "DIR"
    Inet* Inet2;             // deletion: "DELETE"
    Inet* Inet3;             // upload: "PUT"
    Socket* Hear;            // probe listener
    KnockSocket* PingSy;     // prober

    // ---- handlers ----
    void Inet1_StateChanged();          // the listing reader
    void Command2_Click();              // "Simpan"
    void Command1_Click();              // "Hapus"
    void Command4_Click();              // "Refresh"
    void lstRemoteFile_Click(const QString& itemText);
    // The probe listener holds one connection at a time and does not listen
    // meanwhile. "ping" is answered "pong"; a "pong" puts its sender on the
    // host list when the last probe run knocked that address, once. Either
    // text ends the connection and the listener listens again; anything else
    // leaves it held.
    void Hear_ConnectionRequest(int requestId);
    void Hear_DataArrival();
    // The held connection ends (closed by the peer, failed, or held for
    // probe::holdMs without "ping" or "pong"): the listener listens again.
    void Hear_Close();

private:
    void publishEntry();
    void removeEntry();
    void startWaitingRemoval();
    void listen();
    void runReaderSteps();

    // ReaderSteps::Target
    void appendToList(const QStringList& lines) override;
    bool clearHostList(int count) override;
    bool appendToHostList(const QStringList& items) override;
    void knock(const QString& entry) override;

    ReaderSteps m_steps;
    QTimer* m_nextSteps;          // runs the reader's steps at the next event-loop pass
    bool m_inSteps = false;
    QPointer<login> m_hostList;   // the login window whose host list was cleared last
    QTimer* m_hold;               // how long the listener holds a connection

    QString m_removalAfterUpload;   // an address whose deletion waits for Inet3
};
