// The window timer: its interval is its on/off switch. Pictures, text
// boxes, and the message box's plain button.
#include "platform/ui/controls.h"
#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void timerIntervalIsItsSwitch()
    {
        Timer timer(nullptr, 0);
        QSignalSpy ticks(&timer, &Timer::tick);
        QTest::qWait(60);
        QCOMPARE(ticks.count(), 0);          // interval 0: stopped

        QThread* uiThread = QThread::currentThread();
        bool onUiThread = true;
        connect(&timer, &Timer::tick, [&] { onUiThread = onUiThread && QThread::currentThread() == uiThread; });
        timer.setInterval(10);               // arms it
        QTRY_VERIFY(ticks.count() >= 3);
        QVERIFY(onUiThread);

        timer.setInterval(0);                // stops it
        const int stopped = ticks.count();
        QTest::qWait(60);
        QCOMPARE(ticks.count(), stopped);

        timer.setInterval(20);
        timer.setEnabled(false);             // a disabled timer never ticks
        QTest::qWait(60);
        QCOMPARE(ticks.count(), stopped);
    }

    // A tick never comes sooner than its interval after the interval was
    // told set, however long the thread is held up meanwhile (the typed-out
    // bubbles' checks time ticks from that moment).
    void ticksCountFromTheIntervalSet()
    {
        Timer timer(nullptr, 0);
        QElapsedTimer clock;
        clock.start();
        qint64 told = -1, ticked = -1;
        connect(&timer, &Timer::intervalSet, [&] {
            QThread::msleep(40);             // held up as the interval is set
            told = clock.elapsed();
        });
        connect(&timer, &Timer::tick, [&] {
            if (ticked < 0)
                ticked = clock.elapsed();
        });
        timer.setInterval(50);
        QTRY_VERIFY(ticked >= 0);
        QVERIFY2(ticked - told >= 50 - 1, qPrintable(QString::number(ticked - told)));
    }

    void oneShotArmedTwiceTicksOnce()
    {
        // A one-shot timer stops itself in its tick; arming it again before
        // the tick leaves one pending tick.
        Timer timer(nullptr, 0);
        int count = 0;
        connect(&timer, &Timer::tick, [&] { ++count; timer.setInterval(0); });
        timer.setInterval(30);
        timer.setInterval(30);               // again, before it could tick
        QTRY_COMPARE(count, 1);
        QTest::qWait(150);                   // five intervals more: no second tick
        QCOMPARE(count, 1);
    }

    void pictureSkipsReassigningTheSamePicture()
    {
        QWidget parent;
        Picture picture(&parent, QRect(0, 0, 10, 10));
        QPixmap a(4, 4), b(4, 4);
        picture.setPicture(a);
        QCOMPARE(picture.picture().cacheKey(), a.cacheKey());
        picture.setPicture(b);
        QCOMPARE(picture.picture().cacheKey(), b.cacheKey());
    }

    // Every shipped picture reads as its file holds it, whether read ahead
    // (on a thread of its own) or when asked, and reading them loads no
    // image format plugin (which would load their libraries too).
    void shippedPicturesLoadNoImagePlugin()
    {
        const QStringList files = QDir(QStringLiteral(":/pictures")).entryList({QStringLiteral("*.png")});
        QVERIFY(files.size() > 20);
        std::vector<QByteArray> names;
        for (const QString& file : files)
            names.push_back(file.chopped(4).toLatin1());
        readPicturesAhead({names[0].constData(), names[1].constData(), names[2].constData(), names[3].constData()});
        QList<QImage> read;
        for (const QByteArray& name : names) {
            const QPixmap picture = shippedPicture(name.constData());
            QVERIFY2(!picture.isNull(), name.constData());
            read << picture.toImage();
        }
        QVERIFY(shippedPicture("no_such_picture").isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/imageformats/"), mapped.constData());
        // As Qt's own reader, which may ask the plugins, reads them.
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QImage qtRead = QImage(QStringLiteral(":/pictures/") + files[i]);
            QVERIFY2(read[i] == qtRead.convertToFormat(read[i].format()), qPrintable(files[i]));
        }
    }

    void disabledPictureTakesNoClick()
    {
        QWidget window;
        window.resize(50, 50);
        Picture picture(&window, QRect(0, 0, 50, 50));
        QSignalSpy clicks(&picture, &Picture::Click);
        QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        picture.setEnabled(false);
        QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
    }

    void enterInTextBoxGivesKeyCode13()
    {
        QWidget window;
        TextBox box(&window, QRect(0, 0, 100, 20));
        QList<int> codes;
        connect(&box, &TextBox::KeyPress, [&](int code) { codes << code; });
        QTest::keyClicks(&box, "ab");
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(codes, (QList<int>{'a', 'b', 13}));
        QCOMPARE(box.text(), QString("ab"));
    }

    // A message box has a plain OK button: no icon on it, even where the
    // style puts icons on dialog buttons, as the styles of X11 desktops do.
    void messageBoxButtonIsPlain()
    {
        class IconsOnDialogButtons : public QProxyStyle {
        public:
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const override
            {
                return hint == SH_DialogButtonBox_ButtonsHaveIcons
                    ? 1 : QProxyStyle::styleHint(hint, option, widget, data);
            }
        };
        const QString previousStyle = QApplication::style()->name();
        QApplication::setStyle(new IconsOnDialogButtons);
        const auto restore = qScopeGuard([&] { QApplication::setStyle(previousStyle); });
        const QDialogButtonBox dialogButtons(QDialogButtonBox::Ok);
        QVERIFY(!dialogButtons.button(QDialogButtonBox::Ok)->icon().isNull());   // the style's own

        msgbox::setRecording(false);
        msgbox::notify(QStringLiteral("Tes"), msgbox::Icon::Critical);
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())), 10000);
        QCOMPARE(box->buttons().size(), 1);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QVERIFY(ok);
        QVERIFY(ok->icon().isNull());
        box->close();
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
