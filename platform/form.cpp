/*
 * A fixed-size top-level window measured in twips, which px and twips convert to and from pixels.
 * It paints an optional background picture and centres itself on its first show. It reports mouse
 * moves and clicks only when they land on its bare surface. unload is the single way it goes away:
 * the query hook runs, the window hides, its timers and signals go quiet, it is deleted from the
 * event loop, and a handler runs once no top-level window remains visible.
 */
#include "platform/form.h"

#include "platform/controls.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <algorithm>
#include <QIcon>
#include <QPainter>
#include <QScreen>

// The pictures are compiled into the program's library; a static library
// must register them itself.
static void initAssets() { Q_INIT_RESOURCE(assets); }

Form::Form(int clientWidthTwips, int clientHeightTwips, const QString& caption)
{
    // The static initialiser registers the pictures once per process, however many forms are
    // built.
    static const bool assetsReady = (initAssets(), true);
    Q_UNUSED(assetsReady);
    // Closing never deletes the window; unload's deleteLater does.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(px(clientWidthTwips), px(clientHeightTwips));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    // The icon is built once and shared, and the platform picks the best of the three sizes.
    static const QIcon icon = [] {
        QIcon i;
        for (const char* file : {":/pictures/icon_16.png", ":/pictures/icon_32.png", ":/pictures/icon.png"})
            i.addFile(QLatin1String(file));
        return i;
    }();
    setWindowIcon(icon);
    setFont(windowFont());
}

Form::~Form() = default;

int Form::Left() const { return twips(pos().x()); }
int Form::Top() const { return twips(pos().y()); }
void Form::setLeft(int twipsLeft) { move(px(twipsLeft), pos().y()); }
void Form::setTop(int twipsTop) { move(pos().x(), px(twipsTop)); }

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

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show centres; later shows keep wherever the window was put.
    if (!m_centre)
        return;
    m_centre = false;
    if (const QScreen* screen = this->screen()) {
        // frameGeometry includes the title bar, so the whole window is centred within the screen's
        // available area.
        QRect outer = frameGeometry();
        outer.moveCenter(screen->availableGeometry().center());
        move(outer.topLeft());
    }
}

void Form::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        emit MouseMove();
}

void Form::mousePressEvent(QMouseEvent* event)
{
    // The press records whether it hit the bare form; the release then decides whether it
    // completes a click.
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
    // A second call, for example from a handler run during Form_QueryUnload, does nothing.
    if (m_unloading)
        return;
    m_unloading = true;
    // The query hook runs before anything is hidden or blocked, so its handlers still work.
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
    // The window is deleted once control returns to the event loop, because unload may be running
    // inside one of its own children's handlers.
    deleteLater();
    if (onNoWindowVisible) {
        // This window is already hidden, so it does not count as visible.
        const auto windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
            onNoWindowVisible();
    }
}
