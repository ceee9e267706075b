#pragma once
// The login window: the player's name, host or join mode on two painted tabs,
// and "Mulai", which opens the match window of the mode. It also holds the
// local address (MIP), the host address (HIP) and the host list (HO) that
// only the lobby fills.
#include "platform/ui/form.h"

class ComboBox;
class Label;
class Picture;
class RichTextBox;
class Shape;
class Socket;
class TextBox;

class login : public Form {
    Q_OBJECT
public:
    login();

    void Form_Load() override;

    ComboBox* HO;        // host list
    TextBox* UN;         // player name
    Shape* Shape1;       // frame on the chosen tab
    Picture* Image3;     // hotspot: shows the lobby window
    Picture* Image2;     // TAMU tab
    Picture* Image1;     // TUAN tab
    Label* Label5;       // "Nama/IP Tuan Rumah:"
    Label* Label1;       // "Nama Pemain:"
    Label *About, *Quit, *Play;   // captions "Keluar", "Cari TR", "Mulai"
    Picture *T3, *T2, *T1;        // their bitmaps
    TextBox* hostT;      // mode flag: "1" host, "0" join
    RichTextBox* MIP;    // local address
    RichTextBox* HIP;    // host address
    Socket* WS;          // only its local address is read

    // ---- handlers ----
    void Image1_Click();   // TUAN
    void Image2_Click();   // TAMU
    void Play_Click();     // "Mulai"
    void Quit_Click();     // "Cari TR"
    void Image3_Click();   // hotspot
    void About_Click();    // "Keluar"

    // ---- what the lobby does with the host list ----
    // The items are changed, never the text: what the player typed or
    // picked stays.
    // Clears the host list from its end, at most count items at a time;
    // returns how many are left.
    int removeLastHostItems(int count);
    void addHostItem(const QString& item);
    void addHostItems(const QStringList& items);   // in order, one after the other

    // Where a join window connects to: the host list's text when it holds
    // more than blanks, else the host address HIP.
    QString hostAddress() const;
};
