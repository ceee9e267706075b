#pragma once
// platform/ui: the window controls the windows above are built from (forms,
// pictures, labels, text boxes, buttons, timers, lists, message boxes, the
// web browser) and the Qt platform choice. Everything here lives on the
// user-interface thread; the web browser's pages are drawn by a helper
// program of their own (webview/), so the web engine never loads here.
//
// Qt-backed stand-ins for the window controls the program is built from.
// Each keeps the behaviour the game relies on: Visible and Enabled gate
// clicks, a picture shows a shared store picture, a timer's interval is its
// on/off switch.
#include "platform/ui/click.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>

// Makes the files shipped inside the program (assets/assets.qrc: pictures,
// pages) readable. Each window does so as it is made.
void registerShippedFiles();

// A picture shipped with the program, assets/pictures/<name>.png ("T1",
// "openi_title"), as read once; a null picture when there is none by that
// name. Read by libpng alone: Qt's reader, left to find the format itself,
// first loads every image format plugin installed, with their libraries, to
// ask each whether it reads PNG.
QPixmap shippedPicture(const char* name);

// Reads the named shipped pictures on a thread of their own, from now on,
// so that shippedPicture() finds them read (or waits for the one it asks
// for to be). For the program's start: called before the application
// object is made, which takes longer than the reading.
void readPicturesAhead(std::initializer_list<const char*> names);

// A windowless image. Takes the click where it lies in front (a hidden or
// disabled picture takes none).
class Picture : public QWidget {
    Q_OBJECT
public:
    Picture(QWidget* parent, QRect geometry, bool stretch = false);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    bool stretch() const { return m_stretch; }

signals:
    void Click();
    // The picture shown changed (re-assigning the same picture is no change).
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QPixmap m_picture;
    bool m_stretch;
    ClickTracker m_click;
};

struct LabelLook {
    QColor foreColor = Qt::black;
    std::optional<QColor> backColor = std::nullopt;   // opaque when set, else transparent
    double pointSize = 8.25;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A windowless text. Where it lies in front it takes the mouse: a press, the
// moves over it (and, while a button is held, the moves anywhere until the
// release) and the click of a press released over it. Nothing below it sees
// those events.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, QRect geometry, const QString& caption, const LabelLook& look = {});

    QString caption() const { return text(); }
    void setCaption(const QString& caption);

signals:
    // The caption changed.
    void Change();
    void MouseDown();
    void MouseMove();
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracker m_click;
};

// An editable text with a drop-down list of items. Changing the items never
// changes the text; picking an item from the list copies it into the text.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, QRect geometry);

    QString text() const { return currentText(); }
    void setText(const QString& text) { setEditText(text); }
    void AddItem(const QString& item) { AddItems({item}); }
    // The items appended in order, as AddItem one after the other would.
    void AddItems(const QStringList& items);
    void Clear();
    // The last count items removed (all when there are fewer); returns how
    // many are left.
    int RemoveLastItems(int count);
    QStringList items() const;
};

// A list of texts, in the order they were added. Click carries the text of
// the item clicked.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    ListBox(QWidget* parent, QRect geometry);

    void AddItem(const QString& item) { addItem(item); }
    int ListCount() const { return count(); }
    QString List(int index) const;

signals:
    void Click(const QString& itemText);
};

// A rectangle outline; it takes no mouse input.
class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QWidget* parent, QRect geometry, QColor borderColor, int borderWidth = 2);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_borderColor;
    int m_borderWidth;
};

// A one-line text box. KeyPress carries the key code (13 for Enter) before
// the key reaches the box.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, QRect geometry);

signals:
    void KeyPress(int keyAscii);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class Button : public QPushButton {
    Q_OBJECT
public:
    Button(QWidget* parent, QRect geometry, const QString& caption);

signals:
    void Click();
};

// A window timer. It runs while it is enabled and its interval is not 0;
// setting a non-zero interval (re)arms it, 0 stops it. Ticks come on the
// user-interface thread from the event loop.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent, int interval = 0, bool enabled = true);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void tick();
    // The interval was set, to the value given (0 included); it comes just
    // before the timer (re)arms, so no tick comes sooner than the interval
    // after it.
    void intervalSet(int milliseconds);

private:
    void rearm();
    QTimer m_timer;
    int m_interval;
    bool m_enabled;
};

// Gives a control the name it has on its window; returns the control.
template <class T>
T* named(T* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

// Font used where the original look names MS Sans Serif.
QFont windowFont(double pointSize = 8.25, bool bold = false);

// Loads the system's font configuration (fontconfig's, which Qt's font
// database reads at the first text) on a thread of its own, from now on.
// For the program's start, before the application object is made.
void loadFontConfigurationAhead();
