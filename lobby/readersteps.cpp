/*
 * addRun queues a run's lines and restarts the refill and the probe. step first puts up to
 * itemsPerStep unlisted lines into the list, one batch a call, and only then moves through Clear,
 * Fill and Knock to Done.
 */
#include "lobby/readersteps.h"

#include <algorithm>

void ReaderSteps::addRun(QStringList lines)
{
    if (m_lines.isEmpty())
        m_lines = std::move(lines);   // a long list is not copied
    else
        m_lines += lines;
    // m_end is the whole list, earlier runs' lines included, and the refill and probe start at
    // index 0, so both cover every line.
    m_end = m_lines.size();
    m_phase = Phase::Clear;
    m_next = 0;
    // Pongs to an earlier run's knocks stop counting from here.
    m_knocked.clear();
}

bool ReaderSteps::step(Target& target)
{
    const auto upTo = [this](qsizetype from, qsizetype end) {
        return std::min<qsizetype>(m_itemsPerStep, end - from);
    };
    if (m_listed < m_lines.size()) {
        const qsizetype count = upTo(m_listed, m_lines.size());
        target.appendToList(m_lines.mid(m_listed, count));
        m_listed += count;
        // Host-list phases wait until the list has caught up with every line.
        return pending();
    }
    switch (m_phase) {
    case Phase::Clear:
        if (target.clearHostList(m_itemsPerStep)) {
            m_phase = Phase::Fill;
            m_next = 0;
        }
        break;
    case Phase::Fill: {
        const qsizetype count = upTo(m_next, m_end);
        if (!target.appendToHostList(m_lines.mid(m_next, count))) {
            // The host list was replaced: the new one is emptied before any item goes in.
            m_phase = Phase::Clear;
            break;
        }
        m_next += count;
        break;
    }
    case Phase::Knock:
        target.knock(m_lines.at(m_next));
        m_knocked.add(m_lines.at(m_next));
        ++m_next;
        break;
    case Phase::Done:
        break;
    }
    // The refill and the probe end where the list ended when they began.
    if (m_phase == Phase::Fill && m_next == m_end) {
        m_phase = Phase::Knock;
        m_next = 0;
    }
    if (m_phase == Phase::Knock && m_next == m_end)
        m_phase = Phase::Done;
    return pending();
}
