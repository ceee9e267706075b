#include "common/settings.h"
#include "platform/text/richtextbox.h"
#include "platform/text/rtf.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

class TestRichTextBox : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusedPath_data();
    void refusedPath();
    void loadMissingFile();
    void folderInTheWay();
    void unusablePath_data();
    void unusablePath();
    void linkInTheWay_data();
    void linkInTheWay();
    void saveReplacesFile();
    void loadPlainTextFile_data();
    void loadPlainTextFile();
    void permissionDenied();
    void editor();

private:
    QString filePath(const QString& name) const { return dataFolder_->filePath(name); }
    void writeFile(const QString& name, const QByteArray& content);
    QStringList folderEntries() const;

    std::unique_ptr<QTemporaryDir> dataFolder_;
};

void TestRichTextBox::init()
{
    dataFolder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dataFolder_->isValid());
    settings::setOverride(settings::Key::DataFolder, dataFolder_->path());
}

void TestRichTextBox::cleanup()
{
    settings::clearOverrides();
    dataFolder_.reset();
}

void TestRichTextBox::writeFile(const QString& name, const QByteArray& content)
{
    QFile file(filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList TestRichTextBox::folderEntries() const
{
    return QDir(dataFolder_->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestRichTextBox::refusedPath_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::newRow("climbing out") << "C:/../velt";
    QTest::newRow("sub folder") << "C:\\sub\\velt";
    QTest::newRow("no drive root") << "velt";
    QTest::newRow("empty name") << "C:/";
}

// A path that names no file of the data folder is refused with its own error
// and neither touches the text nor writes anything.
void TestRichTextBox::refusedPath()
{
    QFETCH(QString, programPath);
    RichTextBox box(nullptr, "0");

    QCOMPARE(box.saveFile(programPath), RichTextBox::BadFileName);
    QVERIFY(box.lastError().startsWith("Bad file name or number"));
    QCOMPARE(box.loadFile(programPath), RichTextBox::BadFileName);
    QCOMPARE(box.text(), QStringLiteral("0"));
    QCOMPARE(folderEntries(), QStringList());
    QVERIFY(!QFile::exists(QFileInfo(dataFolder_->path()).dir().filePath("velt")));
}

void TestRichTextBox::loadMissingFile()
{
    RichTextBox box(nullptr, "0");
    QCOMPARE(box.loadFile("C:/velt"), RichTextBox::PathFileAccessError);
    QCOMPARE(box.text(), QStringLiteral("0"));
    QVERIFY(box.lastError().startsWith("Path/File access error"));

    // The caller's answer to a missing score file: save the text there.
    QCOMPARE(box.saveFile("C:/velt"), 0);
    QVERIFY(box.lastError().isEmpty());
    QCOMPARE(box.loadFile("C:\\velt"), 0);
    QCOMPARE(box.text(), QStringLiteral("0"));
}

// A folder where the file should be, or a data folder that cannot be made.
void TestRichTextBox::folderInTheWay()
{
    QVERIFY(QDir(dataFolder_->path()).mkdir("velt"));
    RichTextBox box(nullptr, "0");
    QCOMPARE(box.loadFile("C:/velt"), RichTextBox::PathFileAccessError);
    QCOMPARE(box.saveFile("C:/velt"), RichTextBox::PathFileAccessError);
    QVERIFY(QFileInfo(filePath("velt")).isDir());

    writeFile("plain", "x");
    settings::setOverride(settings::Key::DataFolder, filePath("plain") + "/data");
    QCOMPARE(box.saveFile("C:/velt"), RichTextBox::PathFileAccessError);
}

void TestRichTextBox::unusablePath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("socket") << "socket";
    QTest::newRow("device") << "device";
}

// A FIFO, a socket or a device where the file should be is refused at once,
// by the load and by the save, as an unusable path; it stays as it is.
void TestRichTextBox::unusablePath()
{
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(filePath("velt"));
    std::unique_ptr<FifoInTheWay> fifo;
    int listening = -1;
    if (kind == "fifo") {
        fifo = std::make_unique<FifoInTheWay>(filePath("velt"), rtf::document("9"));
        QVERIFY(fifo->made());
    } else if (kind == "socket") {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    } else {
        if (geteuid() != 0)
            QSKIP("only the superuser makes device nodes");
        QCOMPARE(::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);   // like /dev/null
    }
    const auto kindOfFile = [&] {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    };
    const auto before = kindOfFile();

    RichTextBox box(nullptr, "0");
    QCOMPARE(box.loadFile("C:/velt"), RichTextBox::PathFileAccessError);
    QVERIFY2(!fifo || !fifo->handedOver(), "the load waited on the file");
    QCOMPARE(box.text(), QStringLiteral("0"));
    QVERIFY(box.lastError().startsWith("Path/File access error"));
    QCOMPARE(box.saveFile("C:\\velt"), RichTextBox::PathFileAccessError);
    QCOMPARE(kindOfFile(), before);
    QCOMPARE(folderEntries(), QStringList{"velt"});
    if (listening >= 0)
        ::close(listening);
}

void TestRichTextBox::linkInTheWay_data()
{
    QTest::addColumn<std::optional<QByteArray>>("target");   // nullopt: dangling
    QTest::newRow("to a file outside") << std::optional<QByteArray>(rtf::document("7"));
    QTest::newRow("dangling") << std::optional<QByteArray>();
}

// A symbolic link at the file's place, pointing out of the data folder, is
// refused by the load and by the save like a FIFO: nothing is read or
// written through it, and it stays as it is.
void TestRichTextBox::linkInTheWay()
{
    QFETCH(std::optional<QByteArray>, target);
    LinkOutOfTheDataFolder link(filePath("velt"), target);
    QVERIFY(link.made());

    RichTextBox box(nullptr, "0");
    QCOMPARE(box.loadFile("C:/velt"), RichTextBox::PathFileAccessError);
    QCOMPARE(box.text(), QStringLiteral("0"));
    QCOMPARE(box.saveFile("C:/velt"), RichTextBox::PathFileAccessError);
    QVERIFY(box.lastError().startsWith("Path/File access error"));
    QVERIFY(link.untouched());
    QCOMPARE(folderEntries(), QStringList{"velt"});
}

// A save replaces the whole file in one step and leaves no temporary file.
void TestRichTextBox::saveReplacesFile()
{
    writeFile("velt", rtf::document(QString(5000, 'x')));
    RichTextBox box(nullptr, "-1");
    QCOMPARE(box.saveFile("C:\\velt"), 0);

    QFile file(filePath("velt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), rtf::document("-1"));
    QCOMPARE(folderEntries(), QStringList{"velt"});
}

void TestRichTextBox::loadPlainTextFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("127.0.0.1\r\n") << "127.0.0.1\r\n";
    QTest::newRow("utf-8") << QByteArray("Se\xc3\xb1or") << QStringLiteral("Señor");
    QTest::newRow("latin-1") << QByteArray("Se\xf1or") << QStringLiteral("Señor");
    QTest::newRow("windows-1252") << QByteArray("\x93" "5 \x80\x94\x85") << QStringLiteral("“5 €”…");
    QTest::newRow("cut utf-8 sequence") << QByteArray("a\xc3") << QStringLiteral("a\u00C3");
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("rtf not at the start") << QByteArray(" {\\rtf1 a}") << " {\\rtf1 a}";
}

// A file that is no RTF document reads as plain text.
void TestRichTextBox::loadPlainTextFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    writeFile("192.168.1.5", content);
    RichTextBox box(nullptr, "RichTextBox1");
    QCOMPARE(box.loadFile("C:/192.168.1.5"), 0);
    QCOMPARE(box.text(), text);
}

void TestRichTextBox::permissionDenied()
{
    if (geteuid() == 0) {
        QCOMPARE(runTestAsNobody("permissionDenied"), 0);
        return;
    }
    writeFile("velt", rtf::document("4"));
    QFile::setPermissions(filePath("velt"), QFileDevice::WriteOwner);
    RichTextBox box(nullptr, "0");
    QCOMPARE(box.loadFile("C:/velt"), RichTextBox::PermissionDenied);
    QCOMPARE(box.text(), QStringLiteral("0"));

    QFile::setPermissions(filePath("velt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dataFolder_->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(box.saveFile("C:/velt"), RichTextBox::PermissionDenied);
    QFile::setPermissions(dataFolder_->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(box.loadFile("C:/velt"), 0);
    QCOMPARE(box.text(), QStringLiteral("4"));
}

// A box is a hidden store until shown; shown, its editor shows the text and
// the user's edits become the text with CR LF line breaks.
void TestRichTextBox::editor()
{
    RichTextBox box(nullptr, "Budi:  halo\r\n");
    QVERIFY(box.isHidden());
    auto* edit = box.findChild<QPlainTextEdit*>();
    QVERIFY(edit);
    QCOMPARE(edit->toPlainText(), QStringLiteral("Budi:  halo\n"));

    QSignalSpy changed(&box, &RichTextBox::textChanged);
    box.show();
    box.setText("a\r\nb");
    QCOMPARE(box.text(), QStringLiteral("a\r\nb")); // the editor does not rewrite it
    QCOMPARE(edit->toPlainText(), QStringLiteral("a\nb"));
    QCOMPARE(changed.count(), 1);

    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "c");
    QCOMPARE(box.text(), QStringLiteral("a\r\nb\r\nc"));
    QVERIFY(changed.count() >= 3);
}

QTEST_MAIN(TestRichTextBox)
#include "tst_richtextbox.moc"
