#pragma once
// The two match windows. host (own mark "O") and Join (own mark "X") share one
// layout and one set of handlers; the role decides the mirrored parts.
#include "common/cells.h"
#include "match/rules.h"
#include "platform/ui/form.h"

#include <array>

class Button;
class Label;
class Picture;
class RichTextBox;
class Socket;
class SoundPlayer;
class TextBox;
class Timer;

class MatchWindow : public Form, public MessageActions {
    Q_OBJECT
public:
    explicit MatchWindow(Role role);
    ~MatchWindow() override;

    Role role() const { return m_role; }

    void Form_Load() override;
    void Form_QueryUnload() override;

    // ---- controls, named as on the window ----
    std::array<Picture*, 9> cell{};      // A1 .. C3
    std::array<TextBox*, 9> cellState{}; // A1T .. C3T: the board
    Picture* trans;                      // overlay in front of the board
    Label* infox;                        // banner
    Label* Label1;                       // "GILIRAN:"
    Picture* GIL;                        // turn indicator
    Label* Oname;                        // O player's name
    Label* Xname;                        // X player's name
    Label* ownTotalCaption;              // host: X, join: Label2
    Label* WRL;                          // own total shown
    Label* opponentTotalCaption;         // host: Label3, join: Label5
    Label* WRL2;                         // opponent total
    Picture* Omsg;                       // O player's bubble
    Picture* Xmsg;                       // X player's bubble
    Label* MOUT;                         // own bubble text
    Label* message;                      // peer bubble text
    TextBox* Text1;                      // chat input line
    Button* Command5;                    // "Chat History"
    Button* Command1;                    // "Send"
    Button* Command2;                    // "Close"
    Button* Command3;                    // "Restart"
    Label* XO;                           // own mark
    Label* OutM;                         // own chat text being typed
    Label* TM;                           // incoming typewriter count
    Label* TM2;                          // outgoing typewriter count
    RichTextBox* WR;                     // own total
    Label* info = nullptr;               // host only, never shown
    Button* Command4 = nullptr;          // host only, never shown
    SoundPlayer *WIN, *Lose, *MeC, *MEX, *MEI, *mess, *OL;
    Timer* GraT;                         // board renderer
    Timer* WinTime;                      // outcome check
    Timer* Timer5;                       // turn indicator
    Timer* Timer6;                       // own total display
    Timer *Timer1, *Timer2, *Timer3, *Timer4;   // typewriters and bubble holds
    Timer* Senddata = nullptr;           // host: one-shot total answer
    Timer* SD = nullptr;                 // join: one-shot name send
    Socket* data;                        // peer link

    QString Buffer;                      // message buffer

    // Own-name and opponent-name labels, bubbles and the one-shot timer of
    // this role.
    Label* ownName() const;
    Label* opponentName() const;
    Picture* ownBubble() const;
    Picture* peerBubble() const;

    // The turn lock: the nine cells enabled or disabled together.
    void setCellsEnabled(bool enabled);

    // ---- handlers ----
    void GraT_Timer();
    void WinTime_Timer();
    void Timer5_Timer();
    void Timer6_Timer();
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Senddata_Timer();
    void SD_Timer();
    void Cell_Click(int cellIndex);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command5_Click();
    void Text1_KeyPress(int keyAscii);
    void data_ConnectionRequest(int requestId);
    void data_Connect();
    void data_DataArrival();
    void data_Close();
    void data_Error(int number, const QString& description);

    // Plays a sound cue: rewind, then play.
    static void play(SoundPlayer* cue);

    // Message actions of the dispatch.
    void totalMsg(const QString& rest) override;
    void restartMsg() override;
    void chatMsg() override;
    void nameMsg(const QString& rest) override;
    void cellMsg(int cellIndex) override;

private:
    void buildControls();
    void applyStacking();
    void publishLobbyEntry();
    void removeLobbyEntry();
    void prepareSoundPlayers();
    void loadOwnTotal();
    void saveOwnTotal();
    bool setUnreadableScoreFileAside();
    void send(const QString& text);
    void sendChat();
    void clearBoard();
    void showBanner(const QString& text);
    void showOverlay(bool visible);
    void appendHistory(const QString& name, const QString& chatMsg);
    void disableOwnCells();
    void enableOwnCells();

    Role m_role;
    // The score file as the window found it: usable, unreadable (to be
    // copied aside before it is overwritten), or left as it is because no
    // copy could be made.
    enum class ScoreFile { Usable, Unreadable, LeftAsItIs };
    ScoreFile m_scoreFile = ScoreFile::Usable;
    bool m_saveFailureReported = false;
    bool m_linkErrorReported = false;
    bool m_peerReached = false;
};

// The host's window: listens for one joiner, plays "O".
class host : public MatchWindow {
    Q_OBJECT
public:
    host() : MatchWindow(Role::Host) {}
};

// The joiner's window: connects to the host, plays "X".
class Join : public MatchWindow {
    Q_OBJECT
public:
    Join() : MatchWindow(Role::Join) {}
};

// The turn-lock procedures: each switches the nine cells of one window.
namespace Module1 {
void DisableHostCells();
void EnableHostCells();
void DisableJoinCells();
void EnableJoinCells();
} // namespace Module1

// Where the join window connects to: the host address held by the login
// window.
QString hostAddress();
