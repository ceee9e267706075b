/*
 * Gives the window its controls, all sized by pixel geometry and sharing one sans-serif font from
 * windowFont. Each control turns Qt input into its own signal: Picture emits Click only for a
 * left-button press and release inside it, TextBox emits KeyPress with a character code before
 * normal editing, and Button forwards clicked. Label shows a plain-text caption styled by a
 * LabelLook and emits Change only when the caption differs. Timer keeps its interval and enabled
 * flag and restarts its QTimer whenever either one changes.
 */
#include "platform/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QFont windowFont(double pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // The style hint lets Qt fall back to some sans-serif face when the named family is not
    // installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

Picture::Picture(QWidget* parent, QRect geometry, bool stretch)
    : QWidget(parent), m_stretch(stretch)
{
    setGeometry(geometry);
}

void Picture::setPicture(const QPixmap& picture)
{
    // Re-assigning the picture already shown changes nothing on screen; the
    // renderer and the turn indicator do that every few milliseconds.
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    update();
    emit pictureChanged();
}

void Picture::paintEvent(QPaintEvent*)
{
    // A null picture paints nothing, so whatever lies behind the widget shows through.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Stretching scales the picture to the whole widget; otherwise it is drawn at its own size
    // from the top-left corner and clipped.
    if (m_stretch)
        painter.drawPixmap(rect(), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

void Picture::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Picture::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that leaves the widget before release, or any other button, gives no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit Click();
}

Label::Label(QWidget* parent, QRect geometry, const QString& caption, const LabelLook& look)
    : QLabel(caption, parent)
{
    setGeometry(geometry);
    setFont(windowFont(look.pointSize, look.bold));
    setWordWrap(true);
    // Wrapped captions always hang from the top edge.
    setAlignment(look.alignment | Qt::AlignTop);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, look.foreColor);
    // Without a back colour the label is not filled, and the form's background shows behind the
    // text.
    if (look.backColor) {
        pal.setColor(QPalette::Window, *look.backColor);
        setAutoFillBackground(true);
    }
    setPalette(pal);
    // Captions are shown literally, so a "<" in them is never read as markup.
    setTextFormat(Qt::PlainText);
}

void Label::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    emit Change();
}

TextBox::TextBox(QWidget* parent, QRect geometry) : QLineEdit(parent)
{
    setGeometry(geometry);
    setFont(windowFont());
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    int keyAscii = 0;
    // Return and Enter both report 13; any other key reports the first character of its text, so
    // 'a' gives 97, and keys without text report nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        keyAscii = 13;
    else if (!event->text().isEmpty())
        keyAscii = event->text().at(0).unicode();
    if (keyAscii != 0)
        emit KeyPress(keyAscii);
    // The line edit still gets the key after KeyPress, so handlers see the text as it was before
    // this key.
    QLineEdit::keyPressEvent(event);
}

Button::Button(QWidget* parent, QRect geometry, const QString& caption)
    : QPushButton(caption, parent)
{
    setGeometry(geometry);
    setFont(windowFont());
    connect(this, &QPushButton::clicked, this, &Button::Click);
}

Timer::Timer(QObject* parent, int interval, bool enabled)
    : QObject(parent), m_interval(interval), m_enabled(enabled)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
    rearm();
}

void Timer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    rearm();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    rearm();
}

void Timer::rearm()
{
    // An interval of zero or less stops the timer. Each change restarts the count from zero.
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}
