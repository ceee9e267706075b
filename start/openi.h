#pragma once
// The start window: the start page, a title picture under a splash logo for
// the first four seconds, the introduction, and three skinned buttons:
// "Mulai" (on to the login window), "Keluar" (end) and "Kreator" (the about
// window and the credits).
#include "platform/ui/form.h"

#include <functional>

class Label;
class Picture;
class Timer;
class WebBrowser;

class openi : public Form {
    Q_OBJECT
public:
    openi();

    void Form_Load() override;

    // ---- controls, front to back ----
    Timer* Timer1;         // splash timer
    WebBrowser* wb;        // start page
    Picture* DK;           // splash logo, in front of Image1
    Label* Label3;         // "Versi 1.0"
    Label* Label2;         // maker line
    Label* Label1;         // introduction, then the credits
    Label *About, *Quit, *Play;   // captions "Kreator", "Keluar", "Mulai"
    Picture *T1, *T2, *T3;        // their bitmaps
    Picture* Image2;       // behind Label1, never seen
    Picture* Image1;       // title picture

    // ---- handlers ----
    void Timer1_Timer();
    void Play_Click();     // "Mulai"
    void Quit_Click();     // "Keluar"
    void About_Click();    // "Kreator"

    // What the window needs first (its pictures and icon, the font
    // configuration), read meanwhile on threads of their own: called at the
    // program's start, before the application object is made, which takes
    // longer.
    static void readAhead();

    // Logs a step of the program's start with the time it is reached, in
    // milliseconds since the epoch ("<step> at <ms>"), when the category
    // mirelak.start logs debug lines: scripts/bench-start.sh breaks the
    // time to the first paint down by these. The steps before the window's
    // first paint are kept and logged with it.
    static void logStartStep(const char* step);

    // The two texts of Label1.
    static QString introductionText();
    static QString creditsText();

    // The window's thin border; the client area lies this far inside.
    static constexpr int kBorder = 3;

    // How "Mulai" loads the login window. Tests put a failing load here.
    static std::function<Form&()> loadLogin;

signals:
    // The window's first paint is done, its controls' included: what the
    // program need not do before it waits for this.
    void firstPaintDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_painted = false;
};
