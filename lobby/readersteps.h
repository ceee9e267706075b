#pragma once
// The listing reader's last steps, a little at a time: the lines a run read
// go to the end of the list, then the host list is cleared and refilled with
// the whole list in list order, and then every entry of the list is knocked,
// each once, in list order. The window does one step after another while its
// time for the event-loop pass lasts, and goes on in the next pass, so a
// long list never holds the event loop for long.
//
// Runs of the reader may come while an earlier run's steps still go on (a
// run nested in another's read loop, the next state change of the listing
// control). No line is lost or doubled: the list gets every run's lines, in
// the order the runs handed them over. The refill and the probe, though, are
// the latest run's alone: a new run replaces what an earlier one had not yet
// done of them, and its refill starts again from a cleared host list. Once
// no step is left, the list holds every run's lines and the host list holds
// exactly the list's items, as if each run had done all its steps at once.
#include "lobby/probe.h"

#include <QStringList>

class ReaderSteps {
public:
    // What the steps act on: the window's list, the login window's host
    // list and the prober.
    struct Target {
        virtual void appendToList(const QStringList& lines) = 0;
        // Removes at most count items from the end of the host list; true
        // once it is empty.
        virtual bool clearHostList(int count) = 0;
        // False when the host list in place is not the one cleared last (its
        // window was replaced meanwhile): nothing is appended, and the
        // refill starts again.
        virtual bool appendToHostList(const QStringList& items) = 0;
        virtual void knock(const QString& entry) = 0;

    protected:
        ~Target() = default;
    };

    // At most itemsPerStep lines or items go to a list or leave the host
    // list in one step; a step of the probe knocks at one entry.
    explicit ReaderSteps(int itemsPerStep = 256) : m_itemsPerStep(itemsPerStep) {}

    // A run of the reader parsed these lines (maybe none). Its refill and
    // probe replace those of earlier runs; the probe run it starts is the
    // last one from now on.
    void addRun(QStringList lines);

    // Does the next step; false when none is left.
    bool step(Target& target);
    bool pending() const { return m_listed < m_lines.size() || m_phase != Phase::Done; }

    // A "pong" from the sender: true the first time for an address that the
    // last probe run knocked.
    bool takeAnswer(const QString& sender) { return m_knocked.takeAnswer(sender); }

private:
    enum class Phase { Clear, Fill, Knock, Done };

    int m_itemsPerStep;

    QStringList m_lines;       // every run's lines, in the order they came: the list to be
    qsizetype m_listed = 0;    // how many of them are in the list
    Phase m_phase = Phase::Done;
    qsizetype m_end = 0;       // the list's size when the latest run handed its lines over
    qsizetype m_next = 0;      // the next item of the refill or of the probe
    probe::Knocked m_knocked;  // the addresses the last probe run knocked so far
};
