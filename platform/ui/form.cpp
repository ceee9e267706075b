#include "platform/ui/form.h"

#include "platform/ui/controls.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <algorithm>
#include <QIcon>
#include <QPainter>
#include <QScreen>

Form::Form(int clientWidthTwips, int clientHeightTwips, const QString& caption)
{
    registerShippedFiles();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(px(clientWidthTwips), px(clientHeightTwips));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    static const QIcon icon = [] {
        QIcon i;
        for (const char* name : {"icon_16", "icon_32", "icon"})
            i.addPixmap(shippedPicture(name));
        return i;
    }();
    setWindowIcon(icon);
    setFont(windowFont());
}

Form::~Form() = default;

int Form::Left() const { return twips(pos().x()); }
int Form::Top() const { return twips(pos().y()); }
void Form::setLeft(int twipsLeft) { place(QPoint(px(twipsLeft), pos().y())); }
void Form::setTop(int twipsTop) { place(QPoint(pos().x(), px(twipsTop))); }

void Form::place(QPoint outer)
{
    if (!isVisible())
        m_placedWhileHidden = true;
    move(outer);
}

void Form::setBackground(const QPixmap& picture)
{
    m_background = picture;
    update();
}

void Form::paintEvent(QPaintEvent*)
{
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

// Some window managers take a window's place from the program only as the
// window first appears, and ignore any move asked for later: Weston's window
// manager for X11 programs (XWayland) does so. So a window is made on the
// screen (its native window) only once it stands where it is to appear: it is
// centred before that, and a window placed anew while hidden (the login window
// sent to the place of a closing match window) is made anew as it shows again,
// unless it holds a window of its own (the web view's, with another program's
// window inside, which would go with it).
void Form::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        if (m_centre) {
            m_centre = false;
            if (const QScreen* screen = this->screen()) {
                QRect outer = frameGeometry();
                outer.moveCenter(screen->availableGeometry().center());
                place(outer.topLeft());
            }
        }
        const auto children = findChildren<QWidget*>();
        const bool holdsWindows = std::any_of(children.begin(), children.end(), [](QWidget* child) {
            return child->testAttribute(Qt::WA_NativeWindow);
        });
        if (m_placedWhileHidden && testAttribute(Qt::WA_WState_Created) && !holdsWindows)
            destroy();
        m_placedWhileHidden = false;
    }
    QWidget::setVisible(visible);
}

void Form::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        emit MouseMove();
}

void Form::mousePressEvent(QMouseEvent* event)
{
    m_click.press(event, !childAt(event->position().toPoint()));
}

void Form::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_click.release(this, event))
        emit Click();
}

void Form::closeEvent(QCloseEvent* event)
{
    // The close box unloads the window, as the Close buttons do.
    event->accept();
    unload();
}

void Form::unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    Form_QueryUnload();
    hide();
    // Nothing of an unloaded window may run any more: no timer tick, no
    // socket event, no click.
    for (auto* timer : findChildren<Timer*>())
        timer->setEnabled(false);
    for (auto* child : findChildren<QObject*>())
        child->blockSignals(true);
    if (m_forget)
        m_forget();
    deleteLater();
    if (onNoWindowVisible) {
        const auto windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
            onNoWindowVisible();
    }
}
