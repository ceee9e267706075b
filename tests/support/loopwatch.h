#pragma once
// Watches the event loop and the memory while it runs: the longest time
// between two ticks of a fine timer (no tick comes while anything holds the
// loop), and the peak resident memory above what it was at the start. Tests
// and the benchmark tools (bench/bench_*) use it alike.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// The longest event-loop gap a test allows while the network holds a request
// for 5 s or more (the tests set up no shorter hold): far above what
// scheduling on a busy machine adds (gaps of over a second were seen), far
// below the hold itself, which a wait on the network would show whole.
inline constexpr double kGapBoundMs = 2500;

class LoopWatch {
public:
    // The timer's interval. 0 ticks at every pass of the event loop (and
    // keeps it from sleeping): the gaps are then the passes themselves.
    explicit LoopWatch(int intervalMs = 5);

    void start();
    void stop();

    double longestGapMs() const { return m_longestNs / 1e6; }
    // The most CPU time the watching thread spent between two ticks: what
    // the program itself held the loop for. On a busy machine a gap can be
    // much longer, when the thread waited for a processor meanwhile.
    double longestBusyMs() const { return m_longestBusyNs / 1e6; }
    // The ticks since start(): with interval 0, the passes of the event loop.
    long ticks() const { return m_ticks; }
    // The peak resident memory since start() (the kernel's high-water mark,
    // reset then) minus the resident memory at start(), in MiB.
    double peakGrowthMiB() const { return m_peakGrowthKiB / 1024.0; }
    // "longest event-loop gap 12.3 ms (most CPU in one 11.9 ms), peak
    // resident memory +4.1 MiB"
    QString summary() const;

private:
    void tick();

    QObject m_owner;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
    qint64 m_cpuNs = 0;           // the thread's CPU time at the last tick
    qint64 m_longestBusyNs = 0;
    long m_ticks = 0;
    long m_startKiB = 0;
    long m_peakGrowthKiB = 0;
};

// What a player sees of a window while a wait runs: the window is asked to
// repaint every 50 ms; paints() counts the paints it got since, and
// busyCursorSeen() tells whether a busy cursor was over the windows at any
// of those times.
class WaitSight : public QObject {
public:
    explicit WaitSight(QWidget* window);
    int paints() const { return m_paints; }
    bool busyCursorSeen() const { return m_busyCursor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_sampler;
    int m_paints = 0;
    bool m_busyCursor = false;
};

// Prints a figure measured by the running test beside its output:
// "MEASURED function(data tag): text".
void measured(const QString& text);

// The process's resident memory now and its peak, in KiB, from
// /proc/self/status.
long residentKiB();
long peakResidentKiB();
