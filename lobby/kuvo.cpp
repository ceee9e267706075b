#include "lobby/kuvo.h"

#include "common/settings.h"
#include "common/windows.h"
#include "lobby/listing.h"
#include "lobby/probe.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/net/knocksocket.h"
#include "platform/ui/msgbox.h"
#include "platform/text/richtextbox.h"
#include "platform/runtimeerror.h"
#include "platform/net/socket.h"
#include "platform/ui/twips.h"
#include "start/login.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcLobby, "mirelak.lobby")

namespace {

constexpr int kChunkSize = 4096;
constexpr int kTextChunk = 0;
// How long the reader's last steps may hold one pass of the event loop: well
// within a frame, with room for what else the pass does.
constexpr qint64 kStepsPerPassNs = 8'000'000;

// The lobby account on a transfer control. The access type and the protocol
// are kept for the record; the ftp URL decides the protocol.
void useLobbyAccount(Inet& control)
{
    const QString user = settings::value(settings::Key::LobbyUser);
    control.setAccessType(1);
    control.setRequestTimeout(50);
    control.setProtocol(4);
    // An unusable server setting (logged at start) leaves the URL without a
    // server: the control then reports the server out of reach.
    control.setURL(QStringLiteral("ftp://") + user + QLatin1Char('@') + settings::lobbyServer().value_or(QString()));
    control.setUserName(user);
    control.setPassword(settings::value(settings::Key::LobbyPassword));
}

// Starts the command on the control. A control still busy with an earlier
// request refuses it; that is logged and nothing more happens.
void startUnlessBusy(Inet& control, const QString& command)
{
    try {
        control.execute(command);
    } catch (const RuntimeError& e) {
        if (e.number != Inet::StillExecuting)
            throw;
        qCWarning(lcLobby) << "refused, an earlier request still runs:" << command;
    }
}

// A button's action: a failure of the transfer control is logged, and the
// window goes on as it was.
template <class Action>
void loggingFailure(const char* what, Action action)
{
    try {
        action();
    } catch (const RuntimeError& e) {
        qCWarning(lcLobby, "%s failed: error %d %s", what, e.number, qPrintable(e.description));
    }
}

} // namespace

Kuvo::Kuvo() : Form(6165, 6045, QStringLiteral("Online Host:"))
{
    setObjectName(QStringLiteral("Kuvo"));
    // A sizable window, without an icon; the controls keep their places
    // whatever its size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon());
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // Back to front: the labels, then the controls with a window of their
    // own; STE lies behind the list and is never seen.
    Label1 = named(new Label(this, twipsRect(120, 360, 2415, 255), QStringLiteral("Nomor IP Yang Sedang Online")),
                   "Label1");
    STE = named(new Label(this, twipsRect(1200, 3720, 4455, 1575), QStringLiteral("Label1")), "STE");
    lstRemoteFile = named(new ListBox(this, twipsRect(120, 600, 5895, 4740)), "lstRemoteFile");
    Command4 = named(new Button(this, twipsRect(4800, 120, 1215, 375), QStringLiteral("Refresh")), "Command4");
    ID = named(new RichTextBox(this, QStringLiteral("[Nomor IP]")), "ID");
    ID->setGeometry(twipsRect(1440, 5520, 2175, 375));
    ID->show();
    Command2 = named(new Button(this, twipsRect(3720, 5520, 1095, 375), QStringLiteral("Simpan")), "Command2");
    Command1 = named(new Button(this, twipsRect(4920, 5520, 1095, 375), QStringLiteral("Hapus")), "Command1");
    Command3 = named(new Button(this, twipsRect(3360, 6360, 375, 375), QStringLiteral("Command3")), "Command3");
    Command3->hide();

    setTabOrder(lstRemoteFile, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, ID->focusProxy());
    setTabOrder(ID->focusProxy(), Command4);

    Inet1 = named(new Inet(this), "Inet1");
    Inet2 = named(new Inet(this), "Inet2");
    Inet3 = named(new Inet(this), "Inet3");
    Hear = named(new Socket(this), "Hear");
    PingSy = named(new KnockSocket(this), "PingSy");

    m_nextSteps = new QTimer(this);
    m_nextSteps->setInterval(0);
    connect(m_nextSteps, &QTimer::timeout, this, &Kuvo::runReaderSteps);
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(probe::holdMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        qCInfo(lcLobby, "probe listener: connection held %d ms without ping or pong, let go", probe::holdMs);
        Hear_Close();
    });

    connect(Inet1, &Inet::StateChanged, this, &Kuvo::Inet1_StateChanged);
    connect(Inet3, &Inet::StateChanged, this, [this] {
        if (!Inet3->stillExecuting())
            startWaitingRemoval();
    });
    connect(Command2, &Button::Click, this, &Kuvo::Command2_Click);
    connect(Command1, &Button::Click, this, &Kuvo::Command1_Click);
    connect(Command4, &Button::Click, this, &Kuvo::Command4_Click);
    connect(lstRemoteFile, &ListBox::Click, this, &Kuvo::lstRemoteFile_Click);
    connect(Hear, &Socket::connectionRequest, this, &Kuvo::Hear_ConnectionRequest);
    connect(Hear, &Socket::dataArrival, this, &Kuvo::Hear_DataArrival);
    connect(Hear, &Socket::peerClosed, this, &Kuvo::Hear_Close);
    connect(Hear, &Socket::error, this, [this](int number, const QString& description) {
        qCInfo(lcLobby, "probe listener: error %d %s", number, qPrintable(description));
        Hear_Close();
    });
}

void Kuvo::Form_Load()
{
    const QPointer<Kuvo> self(this);
    useLobbyAccount(*Inet1);
    Inet1->execute(QStringLiteral("DIR"));
    // The check that the server is there runs the event loop; the window
    // may have gone meanwhile.
    if (!self)
        return;
    useLobbyAccount(*Inet2);
    useLobbyAccount(*Inet3);
    listen();
}

void Kuvo::Form_QueryUnload()
{
    // What is left of the reader's steps ends with the window.
    m_nextSteps->stop();
    m_steps = ReaderSteps();
    m_hold->stop();
    startWaitingRemoval();
    Hear->close();
    // Knocks that the worker has not made yet are not made.
    PingSy->dropWaiting();
}

// ---- entries ----

void Kuvo::publish(const QString& address)
{
    ID->setText(address);
    publishEntry();
}

void Kuvo::removal(const QString& address)
{
    ID->setText(address);
    if (Inet3->stillExecuting()) {
        m_removalAfterUpload = address;
        return;
    }
    removeEntry();
}

void Kuvo::startWaitingRemoval()
{
    if (m_removalAfterUpload.isNull())
        return;
    const QString address = std::exchange(m_removalAfterUpload, QString());
    loggingFailure("removal", [this, &address] { startUnlessBusy(*Inet2, QStringLiteral("DELETE ") + address); });
}

void Kuvo::publishEntry()
{
    const QString address = ID->text();
    if (ID->saveFile(QStringLiteral("C:/") + address) != 0) {
        qCWarning(lcLobby) << "lobby entry file not saved, nothing put:" << ID->lastError();
        return;
    }
    startUnlessBusy(*Inet3, QStringLiteral("PUT C:/") + address + QLatin1Char(' ') + address);
}

void Kuvo::removeEntry()
{
    startUnlessBusy(*Inet2, QStringLiteral("DELETE ") + ID->text());
}

void Kuvo::Command2_Click()
{
    loggingFailure("Simpan", [this] { publishEntry(); });
}

void Kuvo::Command1_Click()
{
    if (Inet2->stillExecuting()) {
        msgbox::MsgBox(QStringLiteral("masih sibuk"));
        return;
    }
    loggingFailure("Hapus", [this] { removeEntry(); });
}

void Kuvo::Command4_Click()
{
    Inet1->cancel();
}

void Kuvo::lstRemoteFile_Click(const QString& itemText)
{
    STE->setCaption(itemText);
}

// ---- the listing reader ----

void Kuvo::Inet1_StateChanged()
{
    const QPointer<Kuvo> self(this);
    // The run's text, parsed as it grows: each chunk costs its own share.
    listing::Parser text;
    for (QString chunk = Inet1->getChunk(kChunkSize, kTextChunk); !chunk.isEmpty();
         chunk = Inet1->getChunk(kChunkSize, kTextChunk)) {
        // The windows stay responsive while a long listing comes in; any
        // handler may run here, an unload of this window too.
        QCoreApplication::processEvents();
        if (!self || unloading()) {
            qCInfo(lcLobby, "lobby window closed while its listing was read; the listing is dropped");
            return;
        }
        text.feed(chunk);
    }
    // The lines go to the list, the host list is refilled from the whole
    // list and every entry is knocked: as much as fits in this pass, the
    // rest in the next passes. What follows the last line is dropped.
    m_steps.addRun(text.take().items);
    runReaderSteps();
}

void Kuvo::runReaderSteps()
{
    if (m_inSteps || unloading())
        return;
    m_inSteps = true;
    QElapsedTimer pass;
    pass.start();
    while (m_steps.step(*this) && pass.nsecsElapsed() < kStepsPerPassNs) {
    }
    m_inSteps = false;
    if (!m_steps.pending())
        m_nextSteps->stop();
    else if (!m_nextSteps->isActive())
        m_nextSteps->start();
}

void Kuvo::appendToList(const QStringList& lines)
{
    lstRemoteFile->addItems(lines);
}

bool Kuvo::clearHostList(int count)
{
    login& hosts = windows::get<login>();
    if (hosts.removeLastHostItems(count) > 0)
        return false;
    m_hostList = &hosts;
    return true;
}

bool Kuvo::appendToHostList(const QStringList& items)
{
    if (!windows::loaded<login>() || &windows::get<login>() != m_hostList)
        return false;
    m_hostList->addHostItems(items);
    return true;
}

void Kuvo::knock(const QString& entry)
{
    probe::knockAt(entry, *PingSy);
}

QStringList Kuvo::entries() const
{
    QStringList all;
    all.reserve(lstRemoteFile->ListCount());
    for (int i = 0; i < lstRemoteFile->ListCount(); ++i)
        all.append(lstRemoteFile->List(i));
    return all;
}

// ---- the probe listener ----

void Kuvo::listen()
{
    m_hold->stop();
    Hear->close();
    Hear->setLocalPort(probe::port);
    Hear->listen();
}

void Kuvo::Hear_ConnectionRequest(int requestId)
{
    // One connection at a time: no listening while it is held.
    Hear->close();
    Hear->accept(requestId);
    if (Hear->state() != Socket::State::Connected) {
        qCInfo(lcLobby, "probe listener: connection request %d not taken over", requestId);
        listen();
        return;
    }
    m_hold->start();
}

void Kuvo::Hear_DataArrival()
{
    QString message;
    Hear->getData(message);
    if (message == probe::question) {
        Hear->sendData(probe::answer);
        listen();
    }
    if (message == probe::answer) {
        // Only an address the last probe run knocked joins the host list.
        const QString sender = Hear->remoteHostIP();
        if (m_steps.takeAnswer(sender))
            windows::get<login>().addHostItem(sender);
        else
            qCInfo(lcLobby) << "probe listener: pong from an address not knocked, ignored:" << sender;
        listen();
    }
    // Anything else, the prober's knock too, leaves the connection held.
}

void Kuvo::Hear_Close()
{
    // Only the end of a held connection; a listener that could not open
    // stays closed until the window loads again.
    const Socket::State state = Hear->state();
    if (state == Socket::State::Connected || state == Socket::State::ClosingByPeer)
        listen();
}
