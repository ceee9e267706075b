#pragma once
// A click as the window controls count it: a left button pressed on the
// control and released over it.
#include <QMouseEvent>
#include <QWidget>

class ClickTracker {
public:
    // A press that may start a click (a left press where `counts` holds).
    void press(const QMouseEvent* event, bool counts = true)
    {
        m_pressed = counts && event->button() == Qt::LeftButton;
    }
    // True when this release ends a click on the widget.
    bool release(const QWidget* widget, const QMouseEvent* event)
    {
        const bool click = m_pressed && event->button() == Qt::LeftButton
                           && widget->rect().contains(event->position().toPoint());
        m_pressed = false;
        return click;
    }

private:
    bool m_pressed = false;
};
