#include "platform/ui/browser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcBrowser, "mirelak.browser")

namespace {

// The helper's window can be placed inside ours on X11 only.
bool canPlaceHelperWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QProcess* newHelper()
{
    auto* helper = new QProcess;
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its window goes inside ours, an X11 window: the helper runs on X11 too,
    // whatever platform the environment names. With nothing to place its
    // window in, it draws without a screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       canPlaceHelperWindow() ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    helper->setProcessEnvironment(environment);
    QObject::connect(helper, &QProcess::errorOccurred, helper, [](QProcess::ProcessError error) {
        qCWarning(lcBrowser) << "web view helper" << WebBrowser::helperProgram() << "failed:" << error;
    });
    helper->start(WebBrowser::helperProgram(), {});
    return helper;
}

// The colour the page names in <meta name="theme-color" content="...">, its
// words in any case, spaces where the tag allows them; empty when it names
// none. Read by hand: compiling a regular expression took longer than all
// the rest of the reading, on the way to the start window's first paint.
QByteArray themeColourIn(const QByteArray& page)
{
    // The words are found in a lower-case copy, the colour in the page.
    const QByteArray lower = page.toLower();
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (qsizetype at = 0; (at = lower.indexOf("<meta", at)) >= 0;) {
        at += 5;
        // Spaces (at least one, when needed), then the word.
        const auto next = [&](bool spaceNeeded, QByteArrayView word) {
            const qsizetype from = at;
            while (at < lower.size() && isSpace(lower[at]))
                ++at;
            if ((spaceNeeded && at == from) || !lower.sliced(at).startsWith(word))
                return false;
            at += word.size();
            return true;
        };
        if (next(true, "name") && next(false, "=") && next(false, "\"theme-color\"") && next(true, "content")
            && next(false, "=") && next(false, "\"")) {
            const qsizetype end = page.indexOf('"', at);
            return end < 0 ? QByteArray() : page.mid(at, end - at);
        }
    }
    return {};
}

} // namespace

WebBrowser::WebBrowser(QWidget* parent, QRect geometry) : QWidget(parent)
{
    setGeometry(geometry);
    // A window of its own, to hold the helper's window. The windowless
    // controls beside it need none: it lies above them all.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_NativeWindow);
}

WebBrowser::~WebBrowser()
{
    if (!m_helper)
        return;
    if (m_helper->state() == QProcess::NotRunning) {
        delete m_helper;
        return;
    }
    // The helper ends by itself once its input closes; nothing waits for it.
    // (It is no child of the control, whose signals the window's unload
    // blocks: it must still be told when the helper has ended.)
    m_helper->disconnect(this);
    m_helper->closeWriteChannel();
    connect(m_helper, &QProcess::finished, m_helper, &QObject::deleteLater);
    QTimer::singleShot(5000, m_helper, [helper = m_helper] { helper->kill(); });
}

QString WebBrowser::helperProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/mirelak-webview");
#ifdef MIRELAK_WEBVIEW_BUILD_PATH
    if (!QFileInfo(beside).isExecutable())
        return QStringLiteral(MIRELAK_WEBVIEW_BUILD_PATH);
#endif
    return beside;
}

QColor WebBrowser::groundColourOf(const QString& url)
{
    const QUrl address(url);
    QString file;
    if (address.scheme() == QLatin1String("qrc"))
        file = QLatin1Char(':') + address.path();
    else if (address.isLocalFile())
        file = address.toLocalFile();
    QFile page(file);
    // Only a plain file is read: a FIFO would wait for a writer.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !page.open(QIODevice::ReadOnly))
        return Qt::white;
    const QColor colour(QString::fromUtf8(themeColourIn(page.read(64 * 1024))));
    return colour.isValid() ? colour : QColor(Qt::white);
}

void WebBrowser::navigate(const QString& url)
{
    m_url = url;
    m_ground = groundColourOf(url);
    update();
    if (!m_helper)
        startHelper();
    if (m_placed)
        sendNavigate();
}

void WebBrowser::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_ground);
    // Once painted, the control has its window: the page goes into it. The
    // helper waits for its first command, so on a busy machine the engine's
    // start holds up no window's first paint.
    if (!m_placed && m_helper) {
        m_placed = true;
        sendNavigate();
        const QString window = canPlaceHelperWindow() ? QString::number(winId()) : QStringLiteral("0");
        m_helper->write(QStringLiteral("place %1 %2 %3\n").arg(window).arg(width()).arg(height()).toUtf8());
    }
}

void WebBrowser::startHelper()
{
    m_helper = newHelper();
    connect(m_helper, &QProcess::readyReadStandardOutput, this, &WebBrowser::readReports);
}

void WebBrowser::sendNavigate()
{
    m_helper->write("ground " + m_ground.name().toLatin1() + '\n');
    m_helper->write("navigate " + QUrl(m_url).toEncoded() + '\n');
}

void WebBrowser::readReports()
{
    while (m_helper->canReadLine()) {
        const QString line = QString::fromUtf8(m_helper->readLine()).chopped(1);
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        if (kind == QLatin1String("title")) {
            m_title = line.section(QLatin1Char(' '), 1);
            emit titleChanged(m_title);
        } else if (kind == QLatin1String("loaded")) {
            m_title = line.section(QLatin1Char(' '), 2);
            qCDebug(lcBrowser) << "page loaded:" << m_url;
            emit loadFinished(line.section(QLatin1Char(' '), 1, 1) == QLatin1String("1"));
        }
    }
}
