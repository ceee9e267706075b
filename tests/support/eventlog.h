#pragma once
// Records what controls do, in order, from the moment they are watched: a
// label's captions ("MOUT=hi"), a timer's intervals and ticks ("Timer2 50",
// "Timer2 ticked", noted once the tick's handler has run), a control shown
// or hidden ("MOUT shown"), each with the
// time it came. Tests check order, content and which timer ran with which
// interval from the record, instead of sampling the controls at moments
// that a busy machine may let pass.
#include "platform/ui/controls.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

class EventLog : public QObject {
public:
    EventLog() { m_clock.start(); }

    void watch(Label* label, const QString& name)
    {
        connect(label, &Label::Change, this, [this, label, name] { add(name + u'=' + label->caption()); });
        watchShown(label, name);
    }

    void watch(Timer* timer, const QString& name)
    {
        connect(timer, &Timer::intervalSet, this, [this, name](int ms) { add(name + u' ' + QString::number(ms)); });
        connect(timer, &Timer::tick, this, [this, name] { add(name + QStringLiteral(" ticked")); });
    }

    void watchShown(QWidget* widget, const QString& name)
    {
        m_names.insert(widget, name);
        widget->installEventFilter(this);
    }

    // Every event so far, oldest first.
    const QStringList& events() const { return m_events; }
    // The events that start with the prefix (a control's name), in order.
    QStringList of(const QString& prefix) const { return m_events.filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix))); }
    // Index of the first event equal to `event` at or after `from`; -1 if none.
    int indexOf(const QString& event, int from = 0) const { return m_events.indexOf(event, from); }
    // Milliseconds from the first event at index a to the one at index b.
    qint64 between(int a, int b) const { return m_times.at(b) - m_times.at(a); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            add(m_names.value(watched) + (event->type() == QEvent::Show ? QStringLiteral(" shown") : QStringLiteral(" hidden")));
        return false;
    }

private:
    void add(const QString& event)
    {
        m_events << event;
        m_times << m_clock.elapsed();
    }

    QElapsedTimer m_clock;
    QStringList m_events;
    QList<qint64> m_times;
    QHash<QObject*, QString> m_names;
};
