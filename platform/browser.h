#pragma once
// A web browser control: shows the page at an address. The page is drawn by
// the web view helper (mirelak-webview, a program of its own) whose window is
// placed inside the control, so the web engine never loads into this program
// and goes away with the control.
//
// The helper starts only once the control has been painted: the window's
// pictures and texts come first, the page fills in when it has loaded. Until
// then the control shows a plain white ground. A page that cannot be reached
// shows the web engine's own error page; nothing is reported to the window.
//
// Placing the helper's window inside the control needs the X11 platform
// (xcb); on any other platform the page still loads, unseen, in a helper
// without a screen.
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

    // The helper program, found beside the program (or in the build tree).
    static QString helperProgram();

signals:
    // A page finished loading (or failed to: then the error page is shown).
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
    bool m_startScheduled = false;
};
