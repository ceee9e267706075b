#include "platform/browser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcBrowser, "mirelak.browser")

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

void WebBrowser::navigate(const QString& url)
{
    m_url = url;
    if (m_helper)
        sendNavigate();
}

void WebBrowser::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
    // The helper starts right after the first paint of the window.
    if (!m_helper && !m_startScheduled && !m_url.isEmpty()) {
        m_startScheduled = true;
        QTimer::singleShot(0, this, &WebBrowser::startHelper);
    }
}

void WebBrowser::startHelper()
{
    m_helper = new QProcess;
    m_helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString window = QStringLiteral("0");
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        window = QString::number(winId());
    } else {
        // Nothing to place the helper's window in: it draws without a screen.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_helper->setProcessEnvironment(environment);
    }
    connect(m_helper, &QProcess::readyReadStandardOutput, this, &WebBrowser::readReports);
    connect(m_helper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        qCWarning(lcBrowser) << "web view helper" << helperProgram() << "failed:" << error;
    });
    m_helper->start(helperProgram(), {window, QString::number(width()), QString::number(height())});
    sendNavigate();
}

void WebBrowser::sendNavigate()
{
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
