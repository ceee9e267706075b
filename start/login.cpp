/*
 * Builds the login window and keeps the host-or-join choice in the hidden hostT as text: "1" for
 * host, "0" for join. The two tabs set that text, and "Mulai" reads it to open the host or join
 * window at the login window's place with the player's name, then hides the login window. The
 * lobby is loaded on load and reloaded or shown from "Cari TR" and the hotspot, with an
 * unreachable server reported by the connection error message. The host-list methods pass straight
 * to the combo box.
 */
#include "start/login.h"

#include "common/numtext.h"
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "match/matchwindow.h"
#include "platform/ui/controls.h"
#include "platform/text/richtextbox.h"
#include "platform/runtimeerror.h"
#include "platform/net/socket.h"
#include "platform/ui/twips.h"
#include "start/connectionerror.h"
#include "start/skin.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "mirelak.login")

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kFrame(0xFF, 0xD7, 0x00);

// Loads the lobby window hidden, if it is not loaded; a lobby server out of
// reach is told with the connection error message when its listing fails.
void loadLobbyTellingFailure()
{
    // Taken before get, which loads the lobby if needed: only a lobby loaded by this call has its
    // listing request watched.
    const bool fresh = !windows::loaded<Kuvo>();
    try {
        Kuvo& lobby = windows::get<Kuvo>();
        if (fresh)
            tellConnectionFailureOf({lobby.Inet1});
    } catch (const RuntimeError& e) {
        // A throwing load leaves no lobby; the error is logged, and only Inet::ConnectFailed is
        // shown to the player.
        qCWarning(lcLogin, "lobby not loaded: error %d", e.number);
        tellConnectionFailure(e);
    }
}

} // namespace

login::login() : Form(7470, 5130, QStringLiteral("Login Mirelak Online 1.0"))
{
    setObjectName(QStringLiteral("login"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setBackground(shippedPicture("login_bg"));
    centreWhenFirstShown();

    // Back to front: the bitmaps, their captions, the labels, the tabs, the
    // hotspot and the frame; the name box and the host list lie above all.
    T1 = named(new Picture(this, twipsRect(2040, 3720, 1095, 435), true), "T1");
    T2 = named(new Picture(this, twipsRect(3240, 3720, 1095, 435), true), "T2");
    T3 = named(new Picture(this, twipsRect(4440, 3720, 1095, 435), true), "T3");
    const QPixmap normal = shippedPicture("T1");
    for (Picture* bitmap : {T1, T2, T3})
        bitmap->setPicture(normal);
    const LabelLook caption{.alignment = Qt::AlignHCenter};
    Play = named(new Label(this, twipsRect(2040, 3840, 1095, 255), QStringLiteral("Mulai"), caption), "Play");
    Quit = named(new Label(this, twipsRect(3240, 3840, 1095, 255), QStringLiteral("Cari TR"), caption), "Quit");
    About = named(new Label(this, twipsRect(4440, 3840, 1095, 255), QStringLiteral("Keluar"), caption), "About");
    const LabelLook heading{kWhite, {}, 8.25, true, Qt::AlignHCenter};
    Label1 = named(new Label(this, twipsRect(2760, 2280, 1935, 255), QStringLiteral("Nama Pemain:"), heading),
                   "Label1");
    Label5 = named(new Label(this, twipsRect(2760, 2880, 2055, 255), QStringLiteral("Nama/IP Tuan Rumah:"), heading),
                   "Label5");
    Image1 = named(new Picture(this, twipsRect(2760, 1920, 855, 375)), "Image1");
    Image2 = named(new Picture(this, twipsRect(3840, 1920, 855, 375)), "Image2");
    Image3 = named(new Picture(this, twipsRect(7200, 0, 255, 255)), "Image3");
    Shape1 = named(new Shape(this, twipsRect(2760, 1920, 855, 375), kFrame), "Shape1");

    UN = named(new TextBox(this, twipsRect(2760, 2520, 1935, 285)), "UN");
    UN->setMaxLength(32767 * 32);   // no limit of its own
    HO = named(new ComboBox(this, twipsRect(2760, 3120, 1935, 315)), "HO");
    setTabOrder(UN, HO);

    hostT = named(new TextBox(this, {}), "hostT");
    // Host mode from the start, which is why Shape1 is first placed exactly over Image1, the TUAN
    // tab.
    hostT->setText(QStringLiteral("1"));
    hostT->hide();
    MIP = named(new RichTextBox(this, QStringLiteral("RichTextBox1")), "MIP");
    MIP->hide();
    HIP = named(new RichTextBox(this, QStringLiteral("127.0.0.1")), "HIP");
    HIP->hide();
    WS = named(new Socket(this), "WS");

    // Each caption lies over the bitmap at the same left, so Play drives T1, Quit T2 and About T3.
    installSkin(*this, {{Play, T1}, {Quit, T2}, {About, T3}});
    connect(Image1, &Picture::Click, this, &login::Image1_Click);
    connect(Image2, &Picture::Click, this, &login::Image2_Click);
    connect(Image3, &Picture::Click, this, &login::Image3_Click);
    connect(Play, &Label::Click, this, &login::Play_Click);
    connect(Quit, &Label::Click, this, &login::Quit_Click);
    connect(About, &Label::Click, this, &login::About_Click);
}

void login::Form_Load()
{
    // The lobby loads first; a failure of it is the caller's to handle.
    windows::get<Kuvo>();
    // MIP keeps the local address so that Play_Click can write it to the player address file.
    MIP->setText(WS->localIP());
    UN->setFocus();
}

void login::Image1_Click()
{
    hostT->setText(QStringLiteral("1"));
    HO->setEnabled(false);
    // Moved in two steps, x then y; the frame has the tabs' own size (855 by 375 twips), so it
    // covers the tab exactly.
    Shape1->move(Image1->x(), Shape1->y());
    Shape1->move(Shape1->x(), Image1->y());
}

void login::Image2_Click()
{
    hostT->setText(QStringLiteral("0"));
    HO->setEnabled(true);
    Shape1->move(Image2->x(), Shape1->y());
    Shape1->move(Shape1->x(), Image2->y());
}

void login::Play_Click()
{
    // Any flag value other than 1 opens the join window.
    if (textToNumber(hostT->text()) == 1) {
        // The player address file: nothing reads it, so a name that makes no
        // file name only costs the file.
        const QString playerFile = QStringLiteral("C:/-") + UN->text();
        // A nonzero result counts as a failure, which is only logged: the host window still opens.
        if (MIP->saveFile(playerFile) != 0)
            qCWarning(lcLogin) << "player address file not written:" << MIP->lastError();
        host& window = windows::get<host>();
        // The match window takes the login window's position, so it appears in its place.
        window.setLeft(Left());
        window.setTop(Top());
        window.Oname->setCaption(UN->text());
        window.show();
    } else {
        Join& window = windows::get<Join>();
        window.setLeft(Left());
        window.setTop(Top());
        window.Xname->setCaption(UN->text());
        window.show();
    }
    // Hidden, not unloaded: the login window and its address controls stay loaded.
    hide();
}

void login::Quit_Click()
{
    // Unloading first makes the next call load a fresh lobby, so its listing is fetched again and
    // watched for an unreachable server.
    windows::unload<Kuvo>();
    loadLobbyTellingFailure();
}

void login::Image3_Click()
{
    // The lobby is loaded if needed and shown only when that load succeeded.
    loadLobbyTellingFailure();
    if (windows::loaded<Kuvo>())
        windows::get<Kuvo>().show();
}

void login::About_Click()
{
    // The caption named About reads "Keluar", so it ends the program.
    windows::endProgram();
}

int login::removeLastHostItems(int count)
{
    return HO->RemoveLastItems(count);
}

void login::addHostItem(const QString& item)
{
    HO->AddItem(item);
}

void login::addHostItems(const QStringList& items)
{
    HO->AddItems(items);
}

QString login::hostAddress() const
{
    const QString typed = HO->text();
    // Example: a host list text of "   " is only blanks, so HIP's text is returned; any other text
    // is returned untrimmed.
    if (!typed.trimmed().isEmpty())
        return typed;
    return HIP->text();
}
