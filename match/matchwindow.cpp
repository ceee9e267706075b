/*
 * One window class serves both match roles. The host listens on the match port and publishes its
 * lobby entry; the join window connects to the address the login window holds. A click on a cell
 * writes the own mark into a hidden state box and sends the cell's name, and received text goes to
 * dispatch, which acts on the ...Msg methods here. Timers do the rest: GraT paints cells from the
 * state boxes, WinTime scores lines into WR and the score file, Timer5 shows whose turn it is, and
 * Timers 1–4 type out the chat bubbles and then hide them. Whose turn it is rests only on the
 * cells' enabled state.
 */
#include "match/matchwindow.h"

#include "common/numtext.h"
#include "common/paths.h"
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "match/ch.h"
#include "match/layout.h"
#include "match/linkfailure.h"
#include "platform/ui/controls.h"
#include "platform/text/datafile.h"
#include "platform/ui/msgbox.h"
#include "platform/text/richtextbox.h"
#include "platform/runtimeerror.h"
#include "platform/net/socket.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/twips.h"
#include "start/connectionerror.h"
#include "start/im.h"
#include "start/login.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <limits>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMatch, "mirelak.match")

namespace {

// Both roles use this port: the host listens on it and join connects to it. It is below 1024, so
// on Linux listening may need root, which linkFailurePrompt tells.
constexpr int kMatchPort = 1009;
// Loading uses this spelling as it stands; setUnreadableScoreFileAside maps the save spelling
// through paths::dataFile.
const QString kScoreFileLoad = QStringLiteral("C:/velt");
const QString kScoreFileSave = QStringLiteral("C:\\velt");

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kGreen(0x00, 0xFF, 0x00);

} // namespace

// buildControls must come before applyStacking, which looks the controls up by object name.
MatchWindow::MatchWindow(Role role)
    : Form(7440, 5130, QString::fromUtf8(matchLayout(role).caption)), m_role(role)
{
    setObjectName(role == Role::Host ? QStringLiteral("host") : QStringLiteral("Join"));
    buildControls();
    applyStacking();
}

MatchWindow::~MatchWindow() = default;

// The host plays O and the join window X, so "own" and "opponent" swap between Oname/Xname and
// Omsg/Xmsg.
Label* MatchWindow::ownName() const { return m_role == Role::Host ? Oname : Xname; }
Label* MatchWindow::opponentName() const { return m_role == Role::Host ? Xname : Oname; }
Picture* MatchWindow::ownBubble() const { return m_role == Role::Host ? Omsg : Xmsg; }
Picture* MatchWindow::peerBubble() const { return m_role == Role::Host ? Xmsg : Omsg; }

void MatchWindow::buildControls()
{
    const bool h = m_role == Role::Host;
    const MatchLayout& L = matchLayout(m_role);
    auto text = [](const char* t) { return QString::fromUtf8(t); };
    setBackground(shippedPicture(L.background));

    // The board: cells in columns A..C from Left 2280, rows 1..3 from Top 1320.
    for (int i = 0; i < 9; ++i) {
        // i runs down each column first. For example, i = 5 is column 1, row 2, placed at Left
        // 3240, Top 3240.
        const int column = i / 3, row = i % 3;
        cell[i] = new Picture(this, twipsRect(2280 + 960 * column, 1320 + 960 * row, 975, 975));
        cell[i]->setObjectName(cellName(i));
        // i is captured by value, so each picture reports its own index.
        connect(cell[i], &Picture::Click, this, [this, i] { Cell_Click(i); });
        // The boxes stay hidden: their text is the cell's mark, read by GraT for the picture and
        // by WinTime for scoring.
        cellState[i] = new TextBox(this, twipsRect(L.stateLeft + 240 * column, L.stateTop + 240 * row, 255, 285));
        cellState[i]->setObjectName(cellName(i) + QLatin1Char('T'));
        cellState[i]->hide();
    }

    trans = named(new Picture(this, twipsRect(0, 0, 7455, 4575), true), "trans");
    trans->setPicture(shippedPicture("N"));
    trans->setVisible(L.overlayShown);
    infox = named(new Label(this, twipsRect(0, 2520, 7455, 375), text(L.bannerText),
                            {kGreen, QColor(Qt::black), 13.5, false, Qt::AlignHCenter}),
                  "infox");
    infox->setVisible(L.overlayShown);

    Label1 = named(new Label(this, twipsRect(3000, 240, 1455, 255), QStringLiteral("GILIRAN:"),
                             {kWhite, {}, 8.25, true, Qt::AlignHCenter}),
                   "Label1");
    // GIL is the turn indicator Timer5 repaints.
    GIL = named(new Picture(this, twipsRect(3480, 480, 495, 375), true), "GIL");

    const QString waiting = QStringLiteral("Menunggu Koneksi");
    Oname = named(new Label(this, twipsRect(L.Oname), waiting, {kWhite, {}, 12, true, L.onameAlignment}), "Oname");
    Xname = named(new Label(this, twipsRect(L.Xname), waiting, {kWhite, {}, 12, true, L.xnameAlignment}), "Xname");

    // Own total on the left, opponent total on the right.
    const QString totalCaption = QStringLiteral("Total Menang:");
    // The caption labels take their object names from the layout, which keeps applyStacking's
    // lists matching.
    ownTotalCaption = named(new Label(this, twipsRect(L.ownTotalCaption), totalCaption,
                                      {L.ownTotalColour, {}, L.totalCaptionSize, true, Qt::AlignHCenter}),
                            L.ownTotalCaptionName);
    WRL = named(new Label(this, twipsRect(L.WRL), QStringLiteral("0"), {L.ownTotalColour, {}, 24, false, Qt::AlignHCenter}),
                "WRL");
    opponentTotalCaption = named(new Label(this, twipsRect(L.opponentTotalCaption), totalCaption,
                                           {L.opponentTotalColour, {}, L.totalCaptionSize, true, Qt::AlignHCenter}),
                                 L.opponentTotalCaptionName);
    WRL2 = named(new Label(this, twipsRect(L.WRL2), QStringLiteral("0"),
                           {L.opponentTotalColour, {}, 24, false, Qt::AlignHCenter}),
                 "WRL2");

    // Speech bubbles, named by mark: the own one on the left, the peer's on
    // the right. X writes in red, O in blue, in both windows.
    Omsg = named(new Picture(this, twipsRect(L.Omsg)), "Omsg");
    Omsg->setPicture(shippedPicture(L.OmsgPicture));
    Omsg->hide();
    Xmsg = named(new Picture(this, twipsRect(L.Xmsg)), "Xmsg");
    Xmsg->setPicture(shippedPicture(L.XmsgPicture));
    Xmsg->hide();
    // MOUT types out the own chat text and message the peer's; Timer2 and Timer1 fill them.
    MOUT = named(new Label(this, twipsRect(240, 1200, 1575, 975), {}, {.foreColor = L.MOUTColour}), "MOUT");
    message = named(new Label(this, twipsRect(L.message), text(L.messageCaption), {.foreColor = L.messageColour}),
                    "message");
    message->setVisible(L.messageShown);

    Text1 = named(new TextBox(this, twipsRect(240, 4680, 4095, 285)), "Text1");
    Text1->setMaxLength(std::numeric_limits<int>::max());   // no length limit
    Command5 = named(new Button(this, twipsRect(4440, 4440, 2655, 255), QStringLiteral("Chat History")),
                     "Command5");
    Command1 = named(new Button(this, twipsRect(4440, 4680, 975, 255), QStringLiteral("Send")), "Command1");
    Command1->setEnabled(L.sendEnabled);
    Command2 = named(new Button(this, twipsRect(5400, 4680, 855, 255), QStringLiteral("Close")), "Command2");
    Command3 = named(new Button(this, twipsRect(6240, 4680, 855, 255), QStringLiteral("Restart")),
                     "Command3");
    // Restart waits for a peer; only the host's Restart is connected to a handler.
    Command3->setEnabled(false);

    // XO holds the own mark that Cell_Click copies into a state box.
    XO = named(new Label(this, twipsRect(L.XO), ownMark(m_role)), "XO");
    OutM = named(new Label(this, twipsRect(L.OutM), {}), "OutM");
    // TM and TM2 are the typewriter counters for the peer's and the own message, kept as text.
    TM = named(new Label(this, twipsRect(L.TM), QStringLiteral("0")), "TM");
    TM2 = named(new Label(this, twipsRect(L.TM2), QStringLiteral("0")), "TM2");
    for (Label* hidden : {XO, OutM, TM, TM2})
        hidden->hide();
    // WR holds the own total as text; it is what loadOwnTotal reads and saveOwnTotal writes.
    WR = named(new RichTextBox(this, QStringLiteral("0")), "WR");
    WR->setGeometry(twipsRect(L.WR));
    WR->hide();
    if (h) {
        info = named(new Label(this, twipsRect(240, 4320, 1215, 255), {}, {Qt::black, {}, 8.25, false,
                                                                            Qt::AlignHCenter}),
                     "info");
        info->hide();
        Command4 = named(new Button(this, twipsRect(5640, 3840, 975, 255), QStringLiteral("Command4")),
                         "Command4");
        Command4->hide();
    }

    WIN = new SoundPlayer(QStringLiteral("WIN"), this);
    Lose = new SoundPlayer(QStringLiteral("Lose"), this);
    MeC = new SoundPlayer(QStringLiteral("MeC"), this);
    MEX = new SoundPlayer(QStringLiteral("MEX"), this);
    MEI = new SoundPlayer(QStringLiteral("MEI"), this);
    mess = new SoundPlayer(QStringLiteral("mess"), this);
    OL = new SoundPlayer(QStringLiteral("OL"), this);

    auto timer = [this](const char* name, int interval, void (MatchWindow::*handler)()) {
        auto* t = new Timer(this, interval);
        t->setObjectName(QLatin1String(name));
        connect(t, &Timer::tick, this, handler);
        return t;
    };
    // Timers 1–4, Senddata and SD start at 0; the handler that needs one gives it an interval and
    // sets it back to 0 when done.
    GraT = timer("GraT", 10, &MatchWindow::GraT_Timer);
    WinTime = timer("WinTime", 10, &MatchWindow::WinTime_Timer);
    Timer5 = timer("Timer5", L.indicatorInterval, &MatchWindow::Timer5_Timer);
    Timer6 = timer("Timer6", 500, &MatchWindow::Timer6_Timer);
    Timer1 = timer("Timer1", 0, &MatchWindow::Timer1_Timer);
    Timer2 = timer("Timer2", 0, &MatchWindow::Timer2_Timer);
    Timer3 = timer("Timer3", 0, &MatchWindow::Timer3_Timer);
    Timer4 = timer("Timer4", 0, &MatchWindow::Timer4_Timer);
    // Only one of Senddata and SD is made, by role: totalMsg touches Senddata only for the host,
    // and SD is touched only by join's data_Connect and SD_Timer.
    if (h)
        Senddata = timer("Senddata", 0, &MatchWindow::Senddata_Timer);
    else
        SD = timer("SD", 0, &MatchWindow::SD_Timer);

    data = new Socket(this);
    data->setObjectName(QStringLiteral("data"));
    // Every signal is connected for both roles; the handlers return early on events not meant for
    // their role.
    connect(data, &Socket::connectionRequest, this, &MatchWindow::data_ConnectionRequest);
    connect(data, &Socket::connected, this, &MatchWindow::data_Connect);
    connect(data, &Socket::dataArrival, this, &MatchWindow::data_DataArrival);
    connect(data, &Socket::peerClosed, this, &MatchWindow::data_Close);
    connect(data, &Socket::error, this, &MatchWindow::data_Error);

    connect(Command1, &Button::Click, this, &MatchWindow::Command1_Click);
    connect(Command2, &Button::Click, this, &MatchWindow::Command2_Click);
    connect(Command5, &Button::Click, this, &MatchWindow::Command5_Click);
    if (h)
        connect(Command3, &Button::Click, this, &MatchWindow::Command3_Click);
    // Enter in the chat box sends as the Send button does.
    connect(Text1, &TextBox::KeyPress, this, &MatchWindow::Text1_KeyPress);
}

void MatchWindow::applyStacking()
{
    // Pictures and labels from front to back; controls with a window of their
    // own lie above all of them.
    static const char* const hostOrder[] = {
        "Label3", "WRL2", "WRL", "X", "Label1", "GIL", "infox", "trans", "MOUT", "message",
        "Xmsg", "Omsg", "TM2", "OutM", "TM", "Oname", "Xname", "XO", "info",
        "C3", "C2", "C1", "B3", "B2", "B1", "A3", "A2", "A1"};
    static const char* const joinOrder[] = {
        "Label5", "WRL2", "WRL", "Label2", "Label1", "GIL", "trans", "infox", "message", "MOUT",
        "OutM", "Omsg", "Xmsg", "TM2", "TM", "Oname", "Xname", "XO",
        "A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3"};
    // Raising from the end of the list forward leaves the first name on top; a name with no direct
    // child is passed over.
    auto raiseBackToFront = [this](auto& order) {
        for (auto it = std::rbegin(order); it != std::rend(order); ++it)
            if (auto* w = findChild<QWidget*>(QLatin1String(*it), Qt::FindDirectChildrenOnly))
                w->raise();
    };
    if (m_role == Role::Host)
        raiseBackToFront(hostOrder);
    else
        raiseBackToFront(joinOrder);
    for (auto* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<TextBox*>(w) || qobject_cast<Button*>(w) || qobject_cast<RichTextBox*>(w))
            w->raise();
}

// ---- set-up and closing ------------------------------------------------------

void MatchWindow::Form_Load()
{
    // The entry goes out before the socket listens; if listening then fails, data_Error takes the
    // entry off again.
    if (m_role == Role::Host)
        publishLobbyEntry();
    // The one history window of the run, loaded and kept hidden (a history
    // the player left open is hidden again).
    chatHistory().hide();
    prepareSoundPlayers();
    // The total is loaded before either label shows it; for the host, WRL is first set by Timer6.
    loadOwnTotal();
    if (m_role == Role::Join)
        WRL->setCaption(WR->text());
    // Closing first lets listen or connect start on a closed socket.
    data->close();
    if (m_role == Role::Host) {
        setCaption(QStringLiteral("Mirelak Online :: Host IP : ") + data->localIP()
                   + QStringLiteral(" :: ") + data->localHostName());
        data->setLocalPort(kMatchPort);
        data->listen();
    } else {
        setCaption(QStringLiteral("Mirelak Online :: CLient IP : ") + data->localIP());
        data->setRemoteHost(hostAddress());
        data->setRemotePort(kMatchPort);
        data->connectToRemote();
        // The join window's cells start locked: O, the host, moves first.
        Module1::DisableJoinCells();
    }
}

void MatchWindow::publishLobbyEntry()
{
    // A fresh lobby window, kept hidden, publishes this host's entry. A
    // lobby out of reach (its listing or the upload) is told once; a match
    // on the local network needs no lobby, so the window goes on.
    try {
        // The previous lobby window is unloaded before get, which the comment above calls a fresh
        // one.
        windows::unload<Kuvo>();
        Kuvo& lobby = windows::get<Kuvo>();
        lobby.hide();
        lobby.publish(data->localIP());
        // These are the listing and upload controls this publication used.
        tellConnectionFailureOf({lobby.Inet1, lobby.Inet3});
    } catch (const RuntimeError& e) {
        qCWarning(lcMatch, "lobby entry not published: error %d", e.number);
        tellConnectionFailure(e);
    }
}

void MatchWindow::removeLobbyEntry()
{
    try {
        windows::get<Kuvo>().removal(data->localIP());
    } catch (const RuntimeError& e) {
        qCWarning(lcMatch, "lobby entry not removed: error %d", e.number);
    }
}

void MatchWindow::Form_QueryUnload()
{
    // The entry goes before the socket closes. removal does not wait, and main's
    // inet::finishPending gives a running deletion time after the event loop ends.
    if (m_role == Role::Host)
        removeLobbyEntry();
    data->close();
}

void MatchWindow::Command2_Click()
{
    login& window = windows::get<login>();
    // The login window takes this window's place before this one unloads.
    window.setLeft(Left());
    window.setTop(Top());
    window.show();
    unload();
}

// ---- sound cues ----------------------------------------------------------------

void MatchWindow::prepareSoundPlayers()
{
    const QString folder = paths::programFolder();
    WIN->setFileName(folder + QStringLiteral("/WIN.wav"));
    MeC->setFileName(folder + QStringLiteral("/MeC.WAV"));
    MEX->setFileName(folder + QStringLiteral("/MeX.wav"));
    MEI->setFileName(folder + QStringLiteral("/MEI.wav"));
    Lose->setFileName(folder + QStringLiteral("/lose.wav"));
    mess->setFileName(folder + QStringLiteral("/Mess.wav"));
    OL->setFileName(folder + QStringLiteral("/OL.wav"));
    // Each cue is opened once and rewound; play rewinds again, so a cue played twice starts from
    // its beginning. The file names keep their mixed case, which a case-sensitive file system
    // matches exactly.
    for (SoundPlayer* player : {WIN, MeC, MEX, MEI, mess, Lose, OL}) {
        player->setCommand(QStringLiteral("open"));
        player->setCommand(QStringLiteral("prev"));
    }
}

void MatchWindow::play(SoundPlayer* cue)
{
    cue->setCommand(QStringLiteral("prev"));
    cue->setCommand(QStringLiteral("play"));
}

// ---- board renderer and turn indicator -------------------------------------------

void MatchWindow::GraT_Timer()
{
    // Nothing else runs during a pass, so each state box is read once.
    std::array<QString, 9> states;
    for (int i = 0; i < 9; ++i)
        states[i] = cellState[i]->text();
    // Each table entry is checked against all nine states. A cell whose state matches no entry
    // keeps the picture it had.
    for (const StatePicture& pair : kStatePictures) {
        const QLatin1String state(pair.state);
        for (int i = 0; i < 9; ++i)
            if (states[i] == state)
                cell[i]->setPicture(pictureStore().cellPicture(pair.picture));
    }
}

void MatchWindow::Timer5_Timer()
{
    // Cell 0 stands for all nine, since Module1 enables or disables them together. The host on its
    // turn shows O and while waiting X; join on its turn shows X and while waiting O.
    const bool ownTurn = cell[0]->isEnabled();
    const IM& store = pictureStore();
    const bool showO = (m_role == Role::Host) == ownTurn;
    GIL->setPicture(showO ? store.O : store.X);
}

void MatchWindow::setCellsEnabled(bool enabled)
{
    for (Picture* c : cell)
        c->setEnabled(enabled);
}

void MatchWindow::disableOwnCells()
{
    // Goes through the window registry, so the window registered for the role is the one changed.
    if (m_role == Role::Host)
        Module1::DisableHostCells();
    else
        Module1::DisableJoinCells();
}

void MatchWindow::enableOwnCells()
{
    if (m_role == Role::Host)
        Module1::EnableHostCells();
    else
        Module1::EnableJoinCells();
}

// ---- moves -----------------------------------------------------------------------

void MatchWindow::Cell_Click(int i)
{
    // Only an empty cell takes a move: the own mark goes in, the cell's name goes to the peer, and
    // own cells lock until cellMsg unlocks them. A taken cell only plays MEX.
    if (cellState[i]->text().isEmpty()) {
        cellState[i]->setText(XO->caption());
        Buffer = cellName(i);
        send(Buffer);
        disableOwnCells();
        play(MeC);
    } else {
        play(MEX);
    }
}

void MatchWindow::cellMsg(int i)
{
    // The peer's move is the opponent's mark in cell i; it hands the turn back.
    cellState[i]->setText(opponentMark(m_role));
    enableOwnCells();
    play(MEI);
}

// ---- peer link -------------------------------------------------------------------

void MatchWindow::send(const QString& text)
{
    data->sendData(text);
}

void MatchWindow::data_ConnectionRequest(int requestId)
{
    // The join window never listens, so a request can only be the host's.
    if (m_role != Role::Host)
        return;
    m_peerReached = true;
    // The same socket listens and carries the link, so it stops listening before it accepts.
    data->close();
    data->accept(requestId);
    // The host sends its name first, marked O. Join answers with its total in data_Connect and
    // sends its name when SD fires after its interval of 1000.
    send(kMarkO + Oname->caption());
    trans->hide();
    infox->hide();
    Command1->setEnabled(true);
    Command3->setEnabled(true);
    play(OL);
}

void MatchWindow::data_Connect()
{
    if (m_role != Role::Join)
        return;
    // From here on, data_Error stays silent for both roles.
    m_peerReached = true;
    send(kTotalPrefix + WR->text());
    SD->setInterval(1000);
}

void MatchWindow::data_DataArrival()
{
    // Buffer keeps the received text after dispatch; chatMsg and Timer1 read it from there.
    data->getData(Buffer);
    dispatch(m_role, Buffer, *this);
}

void MatchWindow::data_Close()
{
    // Both roles show the overlay and lock chat; only the host also closes the socket and disables
    // Restart.
    if (m_role == Role::Host) {
        data->close();
        showOverlay(true);
        Command1->setEnabled(false);
        Text1->setEnabled(false);
        Command3->setEnabled(false);
        infox->setCaption(QStringLiteral("Koneksi Terputus"));
    } else {
        showOverlay(true);
        infox->setCaption(QStringLiteral("Koneksi Terputus"));
        Command1->setEnabled(false);
        Text1->setEnabled(false);
    }
}

void MatchWindow::data_Error(int number, const QString& description)
{
    // The link itself has no error handling; the player is told once what
    // went wrong and the window stays as it is.
    // Once a peer was reached, its going away is the close event's business.
    if (m_linkErrorReported || m_peerReached)
        return;
    m_linkErrorReported = true;
    // superuser comes from the effective user id, which is what decides whether a port under 1024
    // may be bound.
    const LinkFailure failure{m_role, number, description,
                              m_role == Role::Join ? hostAddress() : QString(), kMatchPort, ::geteuid() == 0};
    msgbox::notify(linkFailurePrompt(failure), msgbox::Icon::Exclamation);
    // A host that does not listen (the port was taken) cannot be joined: its
    // entry leaves the lobby at once, so nobody picks it.
    if (m_role == Role::Host && data->state() != Socket::State::Listening)
        removeLobbyEntry();
}

// ---- names, totals, restart ------------------------------------------------------

void MatchWindow::totalMsg(const QString& rest)
{
    // The peer's total goes under the opponent caption. Only the host answers, through Senddata,
    // so the totals cross once and are not bounced back.
    WRL2->setCaption(rest);
    if (m_role == Role::Host)
        Senddata->setInterval(10);
}

void MatchWindow::nameMsg(const QString& rest)
{
    opponentName()->setCaption(rest);
}

void MatchWindow::Senddata_Timer()
{
    send(kTotalPrefix + WR->text());
    // One-shot: the timer is set back to 0 after its single send.
    Senddata->setInterval(0);
}

void MatchWindow::SD_Timer()
{
    send(kMarkX + Xname->caption());
    SD->setInterval(0);
}

void MatchWindow::Command3_Click()
{
    // The peer's restartMsg answers with its total, and both sides clear their boards; the cells'
    // enabled state is left as it is.
    send(kRestartMsg);
    showOverlay(false);
    clearBoard();
}

void MatchWindow::restartMsg()
{
    send(kTotalPrefix + WR->text());
    showOverlay(false);
    clearBoard();
}

void MatchWindow::clearBoard()
{
    // Only the state boxes are emptied; the cell pictures change through GraT.
    for (TextBox* state : cellState)
        state->setText(QString());
}

void MatchWindow::showOverlay(bool visible)
{
    trans->setVisible(visible);
    infox->setVisible(visible);
}

// ---- outcome check and the own total ---------------------------------------------

void MatchWindow::WinTime_Timer()
{
    // The states are read once for the pass, as GraT does.
    std::array<QString, 9> states;
    for (int i = 0; i < 9; ++i)
        states[i] = cellState[i]->text();
    const std::vector<Scored> scored = outcomeCheck(m_role, states);
    for (const Scored& s : scored) {
        showOverlay(true);
        infox->setCaption(outcomeBanner(s.kind, opponentName()->caption()));
        switch (s.kind) {
        case Outcome::OwnTriple: WR->setText(addToTotal(WR->text(), 3)); saveOwnTotal(); break;
        case Outcome::OwnLine: WR->setText(addToTotal(WR->text(), 1)); saveOwnTotal(); break;
        case Outcome::OpponentLine: WR->setText(addToTotal(WR->text(), -1)); saveOwnTotal(); break;
        case Outcome::OpponentTriple: WRL2->setCaption(addToTotal(WRL2->caption(), 3)); break;
        }
        for (int i : s.test->cells)
            cellState[i]->setText(states[i]);
        // Own lines play WIN; the opponent's lines play Lose.
        play(s.kind == Outcome::OwnLine || s.kind == Outcome::OwnTriple ? WIN : Lose);
    }
}

void MatchWindow::Timer6_Timer()
{
    WRL->setCaption(WR->text());
}

void MatchWindow::loadOwnTotal()
{
    const int error = WR->loadFile(kScoreFileLoad);
    // On error 75, WR's text as it stands is saved at once. Any other error, or text that is not a
    // number, marks the file unreadable, so the first save deals with it.
    if (error == 75)
        saveOwnTotal();
    else if (error != 0 || !isNumber(WR->text()))
        m_scoreFile = ScoreFile::Unreadable;
}

void MatchWindow::saveOwnTotal()
{
    // This is decided on the first save only; after it, the state is Usable or LeftAsItIs for the
    // rest of the window.
    if (m_scoreFile == ScoreFile::Unreadable)
        m_scoreFile = setUnreadableScoreFileAside() ? ScoreFile::Usable : ScoreFile::LeftAsItIs;
    if (m_scoreFile == ScoreFile::LeftAsItIs)
        return;
    // A failing save is told once per window; later failures are silent.
    if (WR->saveFile(kScoreFileSave) != 0 && !m_saveFailureReported) {
        m_saveFailureReported = true;
        msgbox::notify(QStringLiteral("Skor tidak dapat disimpan: %1\nPermainan tetap berjalan.")
                           .arg(WR->lastError()));
    }
}

// A score file that exists but could not be read is copied aside before it
// is first overwritten, so no total is lost without a trace. When no copy can
// be made, the file must not be overwritten: the player is told once, and
// the total goes on counting in the window only.
bool MatchWindow::setUnreadableScoreFileAside()
{
    const auto file = paths::dataFile(kScoreFileSave);
    // When no data-file path is mapped for the name, there is nothing to set aside and saving goes
    // on.
    if (!file)
        return true;
    // The copy's name carries the local time to the second, so asides made in different seconds do
    // not overwrite each other.
    const QString copy = *file + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Only a plain file is copied, never through a link; reading a FIFO
    // would wait for ever.
    const datafile::Problem copied = datafile::copy(*file, copy);
    if (copied == datafile::Problem::Missing)
        return true;   // nothing there to lose any more
    if (copied == datafile::Problem::None) {
        msgbox::notify(QStringLiteral("File skor tidak dapat dibaca. Salinannya disimpan sebagai\n%1").arg(copy));
        return true;
    }
    msgbox::notify(QStringLiteral("File skor tidak dapat dibaca dan dibiarkan apa adanya.\n"
                                  "Total Anda tetap dihitung di jendela ini, tetapi tidak disimpan."));
    return false;
}

// ---- chat ------------------------------------------------------------------------

void MatchWindow::Command1_Click() { sendChat(); }

void MatchWindow::Text1_KeyPress(int keyAscii)
{
    // 13 is the Enter key's character code.
    if (keyAscii == 13)
        sendChat();
}

void MatchWindow::sendChat()
{
    // Empty text sends nothing and starts no bubble.
    if (Text1->text().isEmpty())
        return;
    const QString chat = kChatPrefix + Text1->text();
    send(chat);
    // Only the host keeps the history, of its own lines and the peer's.
    if (m_role == Role::Host)
        appendHistory(Oname->caption(), chat);
    TM2->setCaption(QStringLiteral("0"));
    // TM2's counter restarts at 0 and Timer2 starts typing OutM into MOUT.
    Timer2->setInterval(50);
    OutM->setCaption(Text1->text());
    Text1->setText(QString());
    ownBubble()->show();
    MOUT->show();
}

void MatchWindow::chatMsg()
{
    peerBubble()->show();
    message->show();
    // Buffer still holds the received message with its prefix; appendHistory drops the prefix, and
    // Timer1 types from Buffer.
    if (m_role == Role::Host)
        appendHistory(Xname->caption(), Buffer);
    Timer1->setInterval(50);
    TM->setCaption(QStringLiteral("0"));
    play(mess);
}

void MatchWindow::appendHistory(const QString& name, const QString& chatMsg)
{
    // A history line drops the first four characters ("msg:"); a message too
    // short for that has no text to keep.
    if (chatMsg.size() < 4)
        return;
    // For the name N and the message "msg:hi", the history gets "N: hi" and a CR LF.
    chatHistory().appendLine(name + QStringLiteral(": ") + chatMsg.mid(4) + QStringLiteral("\r\n"));
}

void MatchWindow::Timer1_Timer()
{
    const TypewriterStep step = typewriterTick(TM->caption(), Buffer);
    TM->setCaption(step.counter);
    // Once all of the text is shown, typing stops and Timer3 is set to hide the peer's bubble
    // after 2000.
    if (step.finished) {
        Timer1->setInterval(0);
        Timer3->setInterval(2000);
    }
    message->setCaption(step.shown);
}

void MatchWindow::Timer2_Timer()
{
    const TypewriterStep step = typewriterTick(TM2->caption(), OutM->caption());
    TM2->setCaption(step.counter);
    // When the own text is fully typed, Timer4 is set to hide the own bubble after 2000.
    if (step.finished) {
        Timer2->setInterval(0);
        Text1->setText(QString());
        Timer4->setInterval(2000);
    }
    MOUT->setCaption(step.shown);
}

void MatchWindow::Timer3_Timer()
{
    peerBubble()->hide();
    message->hide();
    Timer3->setInterval(0);
}

void MatchWindow::Timer4_Timer()
{
    ownBubble()->hide();
    MOUT->hide();
    Timer4->setInterval(0);
}

void MatchWindow::Command5_Click()
{
    chatHistory().show();
}

// ---- turn-lock procedures ----------------------------------------------------------

namespace Module1 {
// Each procedure names its window through the registry, so the host procedures always reach the
// host window and the join ones the join window, whichever window calls them.
void DisableHostCells() { windows::get<host>().setCellsEnabled(false); }
void EnableHostCells() { windows::get<host>().setCellsEnabled(true); }
void DisableJoinCells() { windows::get<Join>().setCellsEnabled(false); }
void EnableJoinCells() { windows::get<Join>().setCellsEnabled(true); }
} // namespace Module1

QString hostAddress()
{
    // The join window connects to the address the login window holds.
    return windows::get<login>().hostAddress();
}
