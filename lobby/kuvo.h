#pragma once
// The lobby window: lists the waiting hosts' entries on the lobby's FTP
// account, publishes and removes entries, and runs the presence probe.
#include "platform/form.h"

class Button;
class Inet;
class Label;
class ListBox;
class RichTextBox;
class Socket;

class Kuvo : public Form {
    Q_OBJECT
public:
    Kuvo();

    // The account settings on the three transfer controls, the listing of
    // the account on Inet1 and the probe listener. A failure before the
    // listener (settings, "DIR") ends the load and goes on to the caller;
    // the listener's own failure is ignored.
    void Form_Load() override;
    // The sockets end with the window, at once: a window loaded right after
    // this one listens on the probe port in its place.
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
    Socket* PingSy;          // prober

    // ---- handlers ----
    void Inet1_StateChanged();          // the listing reader
    void Command2_Click();              // "Simpan"
    void Command1_Click();              // "Hapus"
    void Command4_Click();              // "Refresh"
    void lstRemoteFile_Click(const QString& itemText);
    void Hear_ConnectionRequest(int requestId);
    void Hear_DataArrival();

private:
    void publishEntry();
    void removeEntry();
    void startWaitingRemoval();
    void listen();

    QString m_removalAfterUpload;   // an address whose deletion waits for Inet3
};
