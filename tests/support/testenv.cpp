#include "support/testenv.h"

#include "common/settings.h"
#include "platform/inet.h"
#include "platform/browser.h"
#include "platform/msgbox.h"
#include "platform/soundplayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

TestEnvironment::TestEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    settings::clearOverrides();
}

void clickAt(QWidget* window, QPoint pixel)
{
    QWidget* target = window->childAt(pixel);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, pixel);
    QTest::mouseClick(target, Qt::LeftButton, {}, local);
}

void clickOn(QWidget* control)
{
    QWidget* window = control->window();
    clickAt(window, control->mapTo(window, control->rect().center()));
}

void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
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
    return QString::fromLatin1(f.readAll());
}

QString writeTestPage(const QString& folder, const QString& title)
{
    const QString path = folder + QStringLiteral("/page.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8()
               + "</title></head><body style=\"background:#8c0\">Halo</body></html>");
    return QUrl::fromLocalFile(path).toString();
}

QString shownPageTitle(QWidget* window, WebBrowser* view)
{
    QSignalSpy loaded(view, &WebBrowser::loadFinished);
    window->show();
    if (!loaded.wait(30000) || !loaded.first().first().toBool())
        return {};
    return view->title();
}
