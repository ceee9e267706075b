#pragma once
// A web browser control: shows the page at an address. The page is drawn by
// the web view helper (mirelak-webview, a program of its own) whose window is
// placed inside the control, so the web engine never loads into this program
// and goes away with the control.
//
// The helper starts at the first navigation, which a window makes while it
// loads, so the helper program loads while the window is shown and painted.
// It goes on once the control has been painted (before, on a busy machine,
// the engine's start would hold up the window's first paint): it then loads
// the page and places it in the control. Until the page shows, the control
// shows the page's own ground colour: the colour a local page (qrc: or
// file:) names in its <meta name="theme-color"> element, white for any other
// page. A page that cannot be reached shows the web engine's own error page;
// nothing is reported to the window.
//
// Placing the helper's window inside the control needs the X11 platform
// (xcb); on any other platform the page still loads, unseen, in a helper
// without a screen.
#include <QColor>
#include <QString>
#include <QWidget>

class QProcess;

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    WebBrowser(QWidget* parent, QRect geometry);
    ~WebBrowser() override;

    // Shows the page at the address (the helper starts if it has not yet).
    void navigate(const QString& url);

    // The address last navigated to, and the title of the page shown (empty
    // until a page has loaded).
    QString locationURL() const { return m_url; }
    QString title() const { return m_title; }
    // What the control shows until the page is placed in it.
    QColor groundColour() const { return m_ground; }

    // The helper program, found beside the program (or in the build tree).
    static QString helperProgram();
    // The ground colour of the page at the address (see above).
    static QColor groundColourOf(const QString& url);

signals:
    // A page finished loading (or failed to: then the error page is shown)
    // and is shown in the control.
    void loadFinished(bool ok);
    void titleChanged(const QString& title);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void startHelper();
    void sendNavigate();
    void readReports();

    QProcess* m_helper = nullptr;
    QString m_url;
    QString m_title;
    QColor m_ground = Qt::white;
    bool m_placed = false;
};
