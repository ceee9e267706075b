#pragma once
// Shared set-up for tests that build windows: a private data folder, sounds
// and message boxes recorded instead of played and shown, and helpers to
// click and wait like a player would.
#include "platform/net/tcpengine.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

class QWidget;
class WebBrowser;

// How long a test waits for what must come (an arrival, a tick, a window),
// in milliseconds: long enough for a busy, shared machine. A wait that ends
// early costs nothing.
constexpr int kPatience = 20000;
// The first page of a web view: its helper starts a browser engine, which on
// a busy machine takes the longest of all.
constexpr int kPageLoadPatience = 120000;

class TestEnvironment {
public:
    // Makes the data folder and switches recording on; as root, lets the web
    // view's engine run without its sandbox (it refuses root otherwise).
    TestEnvironment();
    ~TestEnvironment();
    QString dataFolder() const { return m_dir.path(); }
    QString dataFile(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A left click where a player would click, at a point of the window's client
// area in pixels: it lands on whatever control lies in front there.
void clickAt(QWidget* window, QPoint pixel);
// A left click in the middle of a control, through the window it sits in.
void clickOn(QWidget* control);

// Runs the event loop for the given time.
void runFor(int milliseconds);

// Sound commands recorded since the last clear, as "player command" texts.
QStringList cueLog();
// The players that played ("play" commands), in order.
QStringList playedCues();

// File content as a text (Latin-1), or a null string when missing.
QString readFile(const QString& path);

// Writes a small web page with the given title into the folder; returns its
// address (a file: URL).
QString writeTestPage(const QString& folder, const QString& title);

// Shows the window and waits until its web view has loaded a page: the
// page's title then; a null string when no page loaded within
// kPageLoadPatience or the load failed.
QString shownPageTitle(QWidget* window, WebBrowser* view);
// File permissions do not bind root, and CI runs the tests as root. Runs the
// named test function of this test program once more, as the unprivileged
// user nobody (through setpriv), from a copy of the program in a temporary
// folder that nobody can reach, with the TCP module beside it. Returns the
// child's exit code (0: passed), or -1 when it could not be run; its output
// is passed on.
int runTestAsNobody(const char* testFunction);
// The same as the user running the tests, from a copy of the program in a
// temporary folder outside the build tree, where of the program's modules
// (platform/modules.h) only those copied beside it are found: by default the
// TCP module, which the network controls need.
int runTestOutsideTheBuildTree(const char* testFunction,
                               const QStringList& modulesAlong = {QString::fromLatin1(tcp::moduleName)});

// A FIFO made where a file is expected. Opening a FIFO for reading waits for
// a writer; should anything wait on it for longer than `afterMs`, a writer
// comes and hands it `content`, so the test fails instead of hanging.
class FifoInTheWay {
public:
    FifoInTheWay(const QString& path, const QByteArray& content, int afterMs = 3000);
    ~FifoInTheWay();
    bool made() const { return m_made; }
    // The FIFO is still there, not replaced by a file.
    bool stillAFifo() const;
    // A reader waited on the FIFO and was handed the content. Code that
    // returned while this is still false did not wait on the FIFO: only the
    // hand-over lets a waiting reader go on.
    bool handedOver() const { return m_handed; }

private:
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_handed{false};
    std::thread m_writer;
};

// A symbolic link at a file's place, pointing at a file outside the data
// folder: one that holds `content`, or (nullopt) a dangling link whose target
// does not exist.
class LinkOutOfTheDataFolder {
public:
    LinkOutOfTheDataFolder(const QString& path, std::optional<QByteArray> content);
    bool made() const { return m_made; }
    // The link is still there, pointing where it did, and its target is as
    // it was made: the same bytes, or still missing.
    bool untouched() const;

private:
    QTemporaryDir m_outside;
    QString m_path;
    QString m_target;
    std::optional<QByteArray> m_content;
    bool m_made = false;
};
