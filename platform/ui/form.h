#pragma once
// A top-level window of the program: fixed client area given in twips, a
// background picture, a caption, and a position in twips. Windows are made
// and loaded through the window registry (common/windows.h).
#include "platform/ui/click.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class Form : public QWidget {
    Q_OBJECT
public:
    Form(int clientWidthTwips, int clientHeightTwips, const QString& caption);
    ~Form() override;

    // Runs once, right after the window is made, while it is still hidden.
    virtual void Form_Load() {}
    // Runs whenever the window is about to unload, whatever the cause.
    virtual void Form_QueryUnload() {}

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    // Outer position of the window, in twips.
    int Left() const;
    int Top() const;
    void setLeft(int twipsLeft);
    void setTop(int twipsTop);

    void setBackground(const QPixmap& picture);

    // Shown: a window is put on the screen where it stands then (see form.cpp).
    void setVisible(bool visible) override;

    // The window is centred on the screen when it is first shown.
    void centreWhenFirstShown() { m_centre = true; }

    // Runs the unload handler, stops every timer and event of the window and
    // forgets the global instance; the next use makes a fresh window.
    void unload();
    bool unloading() const { return m_unloading; }

    // Called after an unload leaves no window of the program visible; the
    // program sets it to end itself then.
    static inline std::function<void()> onNoWindowVisible;

    // Set by the window registry: clears its slot when the window unloads.
    void setForget(std::function<void()> forget) { m_forget = std::move(forget); }

signals:
    // The mouse moved over the window's own background, where no control
    // lies (sent only while mouse tracking is on, or a button is held).
    void MouseMove();
    // A click on the window's own background.
    void Click();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap m_background;
    std::function<void()> m_forget;
    bool m_unloading = false;
    ClickTracker m_click;
    bool m_centre = false;
    bool m_placedWhileHidden = false;
    void place(QPoint outer);
};
