/*
 * Helpers for tests. TestEnvironment points the data folder at a temporary directory and switches
 * message boxes, sounds and network to recording backends. Free functions click, pump the event
 * loop, read back recorded sound commands, and re-run a test function in a child process from a
 * copied program. FifoInTheWay and LinkOutOfTheDataFolder plant a FIFO or a symbolic link where a
 * file is expected. Their queries let a test check afterwards whether the code under test waited
 * on the FIFO, or left the link and its target alone.
 */
#include "support/testenv.h"

#include "common/settings.h"
#include "platform/modules.h"
#include "platform/net/inet.h"
#include "platform/ui/browser.h"
#include "platform/ui/msgbox.h"
#include "platform/sound/soundplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TestEnvironment::TestEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Each recorder is cleared and the network record is reset, so a test starts from empty
    // records whatever ran earlier in the same process.
    settings::setOverride(settings::Key::DataFolder, m_dir.path());
    msgbox::setRecording(true);
    msgbox::clearRecorded();
    sound::setBackend(sound::Backend::Record);
    sound::clearRecorded();
    inet::setBackend(inet::Backend::Record);
    inet::clearRecorded();
    inet::setRecordedFailure(0);
    inet::setRecordedListing({});
}

TestEnvironment::~TestEnvironment()
{
    // Only the settings overrides are undone; the recording backends stay switched on.
    settings::clearOverrides();
}

void clickAt(QWidget* window, QPoint pixel)
{
    // Where no child lies at the point, the click goes to the window itself. The point is then
    // mapped into the target's own coordinates.
    QWidget* target = window->childAt(pixel);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, pixel);
    QTest::mouseClick(target, Qt::LeftButton, {}, local);
}

void clickOn(QWidget* control)
{
    QWidget* window = control->window();
    // The click goes through clickAt, so it lands on whatever lies in front of the control's
    // centre, not necessarily on the control.
    clickAt(window, control->mapTo(window, control->rect().center()));
}

void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of 1 to 5 ms. For example, 12 ms runs as 5, 5, then about 2.
    while (timer.elapsed() < milliseconds)
        QTest::qWait(qMax<qint64>(1, qMin<qint64>(5, milliseconds - timer.elapsed())));
}

QStringList cueLog()
{
    QStringList lines;
    for (const auto& r : sound::recorded())
        lines << r.player + QLatin1Char(' ') + r.command;
    return lines;
}

QStringList playedCues()
{
    QStringList lines;
    for (const auto& r : sound::recorded())
        if (r.command.compare(QLatin1String("play"), Qt::CaseInsensitive) == 0)
            lines << r.player;
    return lines;
}

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into one character, so any content reads without loss.
    return QString::fromLatin1(f.readAll());
}

QString writeTestPage(const QString& folder, const QString& title)
{
    const QString path = folder + QStringLiteral("/page.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The title is HTML-escaped, so markup in it shows as text.
    file.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8()
               + "</title></head><body style=\"background:#8c0\">Halo</body></html>");
    return QUrl::fromLocalFile(path).toString();
}

QString shownPageTitle(QWidget* window, WebBrowser* view)
{
    QSignalSpy loaded(view, &WebBrowser::loadFinished);
    window->show();
    // Only the first loadFinished counts; its first argument is the success flag.
    if (!loaded.wait(kPageLoadPatience) || !loaded.first().first().toBool())
        return {};
    return view->title();
}

namespace {

// Copies the module where this program finds it into the folder.
bool copyModule(const QString& name, const QString& folder)
{
    const QByteArray latin1 = name.toLatin1();
    // The first existing place wins. The copy keeps the module's file name so the copied program
    // finds it beside itself.
    for (const QString& place : modules::places(latin1.constData())) {
        if (QFile::exists(place))
            return QFile::copy(place, folder + u'/' + modules::fileName(latin1.constData()));
    }
    return false;
}

// Runs the named test function of this test program once more, from a copy
// of the program in a temporary folder with the named modules beside it; as
// nobody, in a folder only it may enter, when asked.
int runTestFromCopy(const char* testFunction, bool asNobody, const QStringList& modulesAlong)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // -1 cannot be confused with a child's exit code, which is never negative.
    if (!folder.isValid() || !QFile::copy(QCoreApplication::applicationFilePath(), program))
        return -1;
    for (const QString& name : modulesAlong) {
        if (!copyModule(name, folder.path())) {
            qWarning("%s of a copy of this program: module %s not copied", testFunction, qPrintable(name));
            return -1;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList command{program, QString::fromLatin1(testFunction)};
    if (asNobody) {
        const auto readAndRun = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                | QFileDevice::ExeOther;
        // Owner gets full rights; group and others get read and execute but no write. The
        // unprivileged child can therefore enter and run but not write here.
        QFile::setPermissions(folder.path(), readAndRun);
        QFile::setPermissions(program, readAndRun);
        for (const QString& name : modulesAlong)
            QFile::setPermissions(folder.filePath(modules::fileName(name.toLatin1().constData())), readAndRun);
        // The child's home and temporary folder become /tmp, and the runner's runtime folder is
        // not passed on.
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
            + command;
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder.path());
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // takeFirst makes either the copied program or setpriv the program to run.
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(120000)) {
        qWarning("%s of a copy of this program: not ended within 120 s (%s)", testFunction,
                 qPrintable(child.errorString()));
        child.kill();
        child.waitForFinished();
        return -1;
    }
    // A crashed child also yields -1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

int runTestAsNobody(const char* testFunction)
{
    return runTestFromCopy(testFunction, true, {QString::fromLatin1(tcp::moduleName)});
}

int runTestOutsideTheBuildTree(const char* testFunction, const QStringList& modulesAlong)
{
    return runTestFromCopy(testFunction, false, modulesAlong);
}

FifoInTheWay::FifoInTheWay(const QString& path, const QByteArray& content, int afterMs) : m_path(path)
{
    // mkfifo fails if anything exists at the path; then no writer starts and made() is false.
    m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (!m_made)
        return;
    m_writer = std::thread([this, content, afterMs] {
        const auto start = std::chrono::steady_clock::now();
        // Waits in 10 ms steps until afterMs pass or the destructor sets m_done.
        while (!m_done && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(afterMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Opening for writing without a reader fails; with one waiting, it
        // lets the reader go on.
        while (!m_done) {
            // A non-blocking open for writing fails while no reader has the FIFO open, so it is
            // retried every 10 ms.
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const auto written = ::write(fd, content.constData(), size_t(content.size()));
                ::close(fd);
                // Set only after the content was written and the FIFO closed.
                m_handed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

FifoInTheWay::~FifoInTheWay()
{
    // Both loops check m_done within 10 ms. Joining before the members go away matters because the
    // thread reads m_path, m_done and m_handed.
    m_done = true;
    if (m_writer.joinable())
        m_writer.join();
}

bool FifoInTheWay::stillAFifo() const
{
    struct stat info;
    // lstat does not follow a link, so a link to a FIFO does not count as one.
    return ::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

LinkOutOfTheDataFolder::LinkOutOfTheDataFolder(const QString& path, std::optional<QByteArray> content)
    : m_path(path), m_target(m_outside.filePath(QStringLiteral("target"))), m_content(std::move(content))
{
    if (!m_outside.isValid())
        return;
    if (m_content) {
        QFile target(m_target);
        // If the target cannot be written in full, the link is not made and made() stays false.
        if (!target.open(QIODevice::WriteOnly) || target.write(*m_content) != m_content->size())
            return;
    }
    m_made = QFile::link(m_target, m_path);
}

bool LinkOutOfTheDataFolder::untouched() const
{
    // A removed link, or one retargeted elsewhere, fails here.
    if (QFileInfo(m_path).symLinkTarget() != m_target)
        return false;
    QFile target(m_target);
    // With no content, the link stays untouched only while its target is still missing.
    if (!m_content)
        return !target.exists();
    return target.open(QIODevice::ReadOnly) && target.readAll() == *m_content;
}
