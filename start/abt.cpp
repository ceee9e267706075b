#include "start/abt.h"

#include "common/paths.h"
#include "platform/ui/controls.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/twips.h"

#include <QIcon>

namespace {

// A picture shown at its own size with its top left at the given place.
Picture* pictureAt(QWidget* parent, int left, int top, const char* name)
{
    const QPixmap pixmap = shippedPicture(name);
    auto* picture = new Picture(parent, QRect(QPoint(px(left), px(top)), pixmap.size()));
    picture->setPicture(pixmap);
    return picture;
}

} // namespace

ABt::ABt() : Form(5730, 2955, QStringLiteral("About Mirelak"))
{
    setObjectName(QStringLiteral("ABt"));
    // A fixed tool window: small title bar with a close box, not in the
    // taskbar, no icon.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon());
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(0xC0, 0x40, 0x00));
    setPalette(ground);
    setAutoFillBackground(true);
    // It has no owner to centre on; the middle of the screen it is.
    centreWhenFirstShown();

    Image2 = named(pictureAt(this, -120, 480, "about_panel"), "Image2");
    Image1 = named(pictureAt(this, 0, 0, "about_title"), "Image1");
    Label1 = named(new Label(this, twipsRect(120, 3720, 5775, 255), QStringLiteral("More Then Games!"),
                             {QColor(0xFF, 0xFF, 0x00), {}, 9.75, false, Qt::AlignHCenter}),
                   "Label1");
    AB = new SoundPlayer(QStringLiteral("AB"), this);

    connect(this, &Form::Click, this, &ABt::Form_Click);
    connect(Image1, &Picture::Click, this, &ABt::Image1_Click);
    connect(Image2, &Picture::Click, this, &ABt::Image2_Click);
}

void ABt::Form_Load()
{
    AB->setFileName(paths::programFolder() + QStringLiteral("/AB.MID"));
    AB->setCommand(QStringLiteral("Open"));
    AB->setCommand(QStringLiteral("Prev"));
    AB->setCommand(QStringLiteral("Play"));
}

void ABt::Form_Click() { unload(); }
void ABt::Image1_Click() { unload(); }
void ABt::Image2_Click() { unload(); }
