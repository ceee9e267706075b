/*
 * Measures event-loop responsiveness and memory growth from Linux's per-thread CPU clock and
 * /proc. LoopWatch ticks a precise timer, and each tick takes the wall time and the thread's CPU
 * time since the previous tick, keeping the largest of each. start must come before stop; stop
 * takes a last tick and reads the kernel's peak resident memory. WaitSight counts the paints of a
 * window it asks to repaint every 50 ms, and notes whether a busy override cursor was ever set.
 */
#include "support/loopwatch.h"

#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <time.h>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into one count: 2 s and 500 ns give 2000000500.
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

} // namespace

long residentKiB()
{
    return statusField("VmRSS:");
}

long peakResidentKiB()
{
    return statusField("VmHWM:");
}

LoopWatch::LoopWatch(int intervalMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_owner, [this] { tick(); });
}

void LoopWatch::start()
{
    // Resets the kernel's high-water mark of resident memory to what is
    // resident now.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    m_startKiB = residentKiB();
    m_peakGrowthKiB = 0;
    m_longestNs = 0;
    m_longestBusyNs = 0;
    m_ticks = 0;
    m_cpuNs = threadCpuNs();
    m_clock.start();
    m_timer.start();
}

void LoopWatch::stop()
{
    // The closing tick counts the gap since the last timer tick, so a hold just before stop is
    // still measured.
    tick();
    m_timer.stop();
    // Both values are in KiB, and the peak comes from the high-water mark that start reset to the
    // resident memory of that moment.
    m_peakGrowthKiB = peakResidentKiB() - m_startKiB;
}

void LoopWatch::tick()
{
    m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed());
    m_clock.restart();
    const qint64 cpu = threadCpuNs();
    // Only this thread's CPU time is counted, so time spent waiting for a processor shows in
    // m_longestNs but not here.
    m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_cpuNs);
    m_cpuNs = cpu;
    ++m_ticks;
}

QString LoopWatch::summary() const
{
    return QStringLiteral("longest event-loop gap %1 ms (most CPU in one %2 ms), peak resident memory %3%4 MiB")
        .arg(longestGapMs(), 0, 'f', 1)
        .arg(longestBusyMs(), 0, 'f', 1)
        .arg(peakGrowthMiB() >= 0 ? QStringLiteral("+") : QString())
        .arg(peakGrowthMiB(), 0, 'f', 1);
}

WaitSight::WaitSight(QWidget* window)
{
    window->installEventFilter(this);
    QObject::connect(&m_sampler, &QTimer::timeout, this, [this, window] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // Once a busy cursor is seen it stays recorded, even after the cursor is restored.
        m_busyCursor = m_busyCursor || (cursor && cursor->shape() == Qt::BusyCursor);
        // A repaint is asked for at each sample, so paints() shows whether the loop got to paint
        // at all during a wait.
        window->update();
    });
    m_sampler.start(50);
}

bool WaitSight::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++m_paints;
    return false;
}

void measured(const QString& text)
{
    const char* tag = QTest::currentDataTag();
    // Tests without data rows print an empty tag.
    std::printf("MEASURED %s(%s): %s\n", QTest::currentTestFunction(), tag ? tag : "", qPrintable(text));
    std::fflush(stdout);
}
