#include "platform/ui/controls.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>

#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <vector>

QFont windowFont(double pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void loadFontConfigurationAhead()
{
    std::thread([] { FcInit(); }).detach();
}

// The files are compiled into the program's library; a static library must
// register them itself.
static void initAssets() { Q_INIT_RESOURCE(assets); }

void registerShippedFiles()
{
    static const bool registered = (initAssets(), true);
    Q_UNUSED(registered);
}

namespace {

QString shippedFile(const char* name)
{
    return QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name));
}

// libpng's own reader, to 32-bit pixels: it needs no application object
// (Qt's reader asks the application for its image format plugins), so a
// picture can be read on any thread while the application starts.
QImage readShipped(const QString& file)
{
    // No QFile: the first thread to make an object of Qt's counts as its
    // main thread, and this may be another one.
    const QResource resource(file);
    const QByteArray data = resource.uncompressedData();
    if (data.isEmpty())
        return {};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.constData(), size_t(data.size())))
        return {};
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    // Qt's 32-bit formats hold a pixel as one number: B, G, R, A in memory
    // on a little-endian machine.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(int(png.width), int(png.height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()
        || !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

// The pictures being read ahead, by file; the user-interface thread alone
// touches the map once the reading thread has started.
std::map<QString, std::future<QImage>>& readingAhead()
{
    static std::map<QString, std::future<QImage>> reading;
    return reading;
}

} // namespace

void readPicturesAhead(std::initializer_list<const char*> names)
{
    registerShippedFiles();
    std::vector<std::pair<QString, std::promise<QImage>>> jobs;
    for (const char* name : names) {
        auto& [file, promise] = jobs.emplace_back(shippedFile(name), std::promise<QImage>());
        readingAhead()[file] = promise.get_future();
    }
    std::thread([jobs = std::move(jobs)]() mutable {
        for (auto& [file, promise] : jobs)
            promise.set_value(readShipped(file));
    }).detach();
}

QPixmap shippedPicture(const char* name)
{
    registerShippedFiles();
    const QString file = shippedFile(name);
    QPixmap picture;
    if (QPixmapCache::find(file, &picture))
        return picture;
    if (const auto ahead = readingAhead().find(file); ahead != readingAhead().end()) {
        // Taken, not copied: the pixmap keeps the image's pixels.
        picture = QPixmap::fromImage(ahead->second.get());
        readingAhead().erase(ahead);
    } else if (QResource(file).isValid()) {
        picture = QPixmap::fromImage(readShipped(file));
    } else {
        return picture;
    }
    QPixmapCache::insert(file, picture);
    return picture;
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
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    if (m_stretch)
        painter.drawPixmap(rect(), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

void Picture::mousePressEvent(QMouseEvent* event)
{
    m_click.press(event);
    event->accept();
}

void Picture::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_click.release(this, event))
        emit Click();
}

Label::Label(QWidget* parent, QRect geometry, const QString& caption, const LabelLook& look)
    : QLabel(parent)
{
    // The format before the text: a label given another format sets its
    // text anew.
    setTextFormat(Qt::PlainText);
    setGeometry(geometry);
    setFont(windowFont(look.pointSize, look.bold));
    setWordWrap(true);
    setAlignment(look.alignment | Qt::AlignTop);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, look.foreColor);
    if (look.backColor) {
        pal.setColor(QPalette::Window, *look.backColor);
        setAutoFillBackground(true);
    }
    setPalette(pal);
    setText(caption);
}

void Label::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    emit Change();
}

void Label::mousePressEvent(QMouseEvent* event)
{
    m_click.press(event);
    event->accept();
    emit MouseDown();
}

void Label::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit MouseMove();
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_click.release(this, event))
        emit Click();
}

ComboBox::ComboBox(QWidget* parent, QRect geometry) : QComboBox(parent)
{
    setGeometry(geometry);
    setFont(windowFont());
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void ComboBox::AddItems(const QStringList& items)
{
    const QString kept = currentText();
    const QSignalBlocker quiet(this);
    addItems(items);
    setCurrentIndex(-1);
    setEditText(kept);
}

void ComboBox::Clear()
{
    const QString kept = currentText();
    const QSignalBlocker quiet(this);
    clear();
    setEditText(kept);
}

int ComboBox::RemoveLastItems(int count)
{
    const int removed = std::min(count, this->count());
    if (removed > 0) {
        const QString kept = currentText();
        const QSignalBlocker quiet(this);
        model()->removeRows(this->count() - removed, removed);
        setEditText(kept);
    }
    return this->count();
}

QStringList ComboBox::items() const
{
    QStringList all;
    for (int i = 0; i < count(); ++i)
        all << itemText(i);
    return all;
}

ListBox::ListBox(QWidget* parent, QRect geometry) : QListWidget(parent)
{
    setGeometry(geometry);
    setFont(windowFont());
    // Every item is one line of text in the window's font, as in a list box:
    // one item's size serves for all, and a long list is laid out a batch
    // at a time between event-loop passes rather than all at once after
    // every change.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit Click(item->text()); });
}

QString ListBox::List(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

Shape::Shape(QWidget* parent, QRect geometry, QColor borderColor, int borderWidth)
    : QWidget(parent), m_borderColor(borderColor), m_borderWidth(borderWidth)
{
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(m_borderColor, m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const int inset = m_borderWidth / 2;
    painter.drawRect(rect().adjusted(inset, inset, -inset - (m_borderWidth % 2 ? 1 : 0), -inset - (m_borderWidth % 2 ? 1 : 0)));
}

TextBox::TextBox(QWidget* parent, QRect geometry) : QLineEdit(parent)
{
    setGeometry(geometry);
    setFont(windowFont());
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    int keyAscii = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        keyAscii = 13;
    else if (!event->text().isEmpty())
        keyAscii = event->text().at(0).unicode();
    if (keyAscii != 0)
        emit KeyPress(keyAscii);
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
    emit intervalSet(milliseconds);
    rearm();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    rearm();
}

void Timer::rearm()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}
