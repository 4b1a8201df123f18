// The about and read-me windows: layout, centring and the read-me text.
#include "tests/support/centring.h"
#include "windows/form2.h"
#include "windows/form3.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Compared with what QFontInfo reports, which is the face really used and not the one asked for.
// The tests therefore need this font installed: a fallback face fails them.
const QString serif = QStringLiteral("Liberation Serif");

// Checks what the two windows share. A failed check returns from this function only, so the
// calling test goes on to its next line although it is already marked as failed.
void checkFixedWindow(const QWidget &window, const QSize &size)
{
    QCOMPARE(window.size(), size);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(window.minimumSize(), size);
    QCOMPARE(window.maximumSize(), size);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.isModal());
    QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!window.windowIcon().isNull());
    // An icon can list files that do not load and still not be null. Asking for a pixmap forces
    // the load, so a missing picture shows up here.
    QVERIFY(!window.windowIcon().pixmap(16, 16).isNull());
    QVERIFY(!window.windowIcon().pixmap(32, 32).isNull());
}

// The widgets that Tab reaches, in order, from the one the window focuses first.
QStringList focusOrder(QWidget &window, const QString &first)
{
    // The name must belong to a child of the window, since the walk starts from that widget and
    // ends on coming back to it.
    QWidget *start = window.findChild<QWidget *>(first);
    QStringList order;
    QWidget *widget = start;
    do {
        // The chain is a ring that also holds the window itself and widgets Tab passes over, such
        // as labels; these are left out of the result.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &window && widget != &window)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    return order;
}

// The directory must end in a slash, as the file name is appended directly. The window is never
// shown: its constructor has already loaded the text.
QString readMeShown(const QString &directory)
{
    Form3 form3(directory + QStringLiteral("Lisez.moi"));
    return form3.findChild<QTextEdit *>(QStringLiteral("RichTextBox1"))->toPlainText();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in this order,
// initTestCase first. A slot ending in _data supplies the rows for the test of the same name.
class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aboutWindow();
    void readMeWindow();
    void centredAgainAfterReopening();
    void centredWithItsFrame_data();
    void centredWithItsFrame();
    void readMeContentShown();
    void shippedReadMeShown();
    void missingOrUnreadableReadMe_data();
    void missingOrUnreadableReadMe();
};

void WindowsTest::initTestCase()
{
    // Sizes in points turn into pixels through this resolution: at 96 dots per inch, 12 points are
    // 16 pixels. If it differs, this fails and the other tests do not run.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
}

void WindowsTest::aboutWindow()
{
    Form2 form2;
    QCOMPARE(form2.objectName(), QStringLiteral("Form2"));
    QCOMPARE(form2.windowTitle(), QStringLiteral(" A propos"));
    checkFixedWindow(form2, QSize(218, 115));
    QCOMPARE(form2.palette().color(form2.backgroundRole()), QColor(0, 255, 255));
    QVERIFY(form2.autoFillBackground());

    auto *label1 = form2.findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(label1);
    QCOMPARE(label1->geometry(), QRect(8, 8, 201, 73));
    QCOMPARE(label1->palette().color(label1->backgroundRole()), QColor(255, 255, 0));
    QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    QCOMPARE(label1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(label1->wordWrap());
    // The credit line names the program, what it does and its version.
    QVERIFY(label1->text().contains(QStringLiteral("midiwav")));
    QVERIFY(label1->text().contains(QStringLiteral("MIDI")));
    QVERIFY(label1->text().contains(QStringLiteral("WAV")));
    QVERIFY(label1->text().contains(QStringLiteral(MIDIWAV_VERSION)));

    auto *command1 = form2.findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(command1);
    QCOMPARE(command1->geometry(), QRect(72, 88, 73, 25));
    QCOMPARE(command1->text(), QStringLiteral("OK"));
    // A child inherits its parent's palette, so this makes sure that the button keeps the
    // application's colour and not the window's cyan.
    QCOMPARE(command1->palette().color(QPalette::Button), QApplication::palette(command1).color(QPalette::Button));

    // Both controls use the window's font.
    for (QWidget *widget :
         {static_cast<QWidget *>(&form2), static_cast<QWidget *>(label1), static_cast<QWidget *>(command1)}) {
        QCOMPARE(QFontInfo(widget->font()).family(), serif);
        QCOMPARE(widget->font().pointSizeF(), 12.0);
        QCOMPARE(widget->font().weight(), QFont::Bold);
    }
    // The label takes no focus, which leaves the button as the only stop.
    QCOMPARE(focusOrder(form2, QStringLiteral("Command1")), QStringList({"Command1"}));

    // The text fits its label: the credit line is not cut at the bottom.
    const QRect needed =
        label1->fontMetrics().boundingRect(QRect(0, 0, label1->width(), 10000), Qt::TextWordWrap, label1->text());
    // The text is measured at the label's own width with 10000 pixels of height to spare, so the
    // result is the full height it needs, to hold against the label's 73. A failure prints that
    // height.
    QVERIFY2(needed.height() <= label1->height(), qPrintable(QString::number(needed.height())));

    // "OK" closes and destroys the window.
    form2.setAttribute(Qt::WA_DeleteOnClose, false);
    // With delete-on-close turned off just above, closing only hides the window; it lives on the
    // stack and must not be deleted.
    form2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form2));
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(!form2.isVisible());
}

void WindowsTest::readMeWindow()
{
    QTemporaryDir directory;
    // The directory is empty, so the box holds the message about the missing file. That gives the
    // typing check below some text to damage.
    Form3 form3(directory.filePath(QStringLiteral("Lisez.moi")));
    QCOMPARE(form3.objectName(), QStringLiteral("Form3"));
    QCOMPARE(form3.windowTitle(), QStringLiteral("Form3"));
    checkFixedWindow(form3, QSize(443, 276));
    QCOMPARE(form3.palette().color(form3.backgroundRole()), QColor(64, 0, 64));
    QVERIFY(form3.autoFillBackground());

    auto *box = form3.findChild<QTextEdit *>(QStringLiteral("RichTextBox1"));
    QVERIFY(box);
    QCOMPARE(box->geometry(), QRect(8, 8, 425, 233));
    QCOMPARE(box->palette().color(QPalette::Base), QApplication::palette(box).color(QPalette::Base));
    QVERIFY(box->isReadOnly());
    QCOMPARE(QFontInfo(box->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(box->font().pointSizeF(), 8.5);
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    auto *command1 = form3.findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(command1);
    QCOMPARE(command1->geometry(), QRect(168, 248, 105, 25));
    QCOMPARE(command1->text(), QStringLiteral("O K"));
    QCOMPARE(QFontInfo(command1->font()).family(), serif);
    QCOMPARE(command1->font().pointSizeF(), 12.0);
    QCOMPARE(command1->font().weight(), QFont::Bold);

    // The button comes first although the text box stands above it.
    QCOMPARE(focusOrder(form3, QStringLiteral("Command1")), QStringList({"Command1", "RichTextBox1"}));
    form3.setAttribute(Qt::WA_DeleteOnClose, false);
    form3.show();
    // Being exposed is not enough here: the application has a focus widget only once one of its
    // windows is active.
    QVERIFY(QTest::qWaitForWindowActive(&form3));
    QCOMPARE(QApplication::focusWidget(), command1);
    // The user reads and scrolls, but cannot change the text.
    const QString before = box->toPlainText();
    // The focus moves to the box first, so that the keys reach it as they would from a user.
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("typed"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->toPlainText(), before);
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(!form3.isVisible());
}

void WindowsTest::centredAgainAfterReopening()
{
    // The second round shows that a new window is centred afresh and does not take over the place
    // where the first one was left.
    for (int round = 0; round < 2; ++round) {
        // The window is allocated with new because closing it deletes it.
        auto *form2 = new Form2;
        form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(form2));
        QVERIFY(isCentred(form2));
        form2->move(5, 7);
        // The guarded pointer turns null once the window is destroyed. Deletion waits for the
        // event loop, so the check below retries instead of looking once.
        QPointer<Form2> closed = form2;
        form2->close();
        QTRY_VERIFY(closed.isNull());
    }
}

void WindowsTest::centredWithItsFrame_data()
{
    // The column name must match the one that QFETCH asks for in the test.
    QTest::addColumn<bool>("readMe");
    QTest::newRow("Form2") << false;
    QTest::newRow("Form3") << true;
}

void WindowsTest::centredWithItsFrame()
{
    QFETCH(bool, readMe);
    QTemporaryDir directory;
    std::unique_ptr<QWidget> window;
    if (readMe)
        window = std::make_unique<Form3>(directory.filePath(QStringLiteral("Lisez.moi")));
    else
        window = std::make_unique<Form2>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The window system has given it a frame, which the centring must count.
    QVERIFY(window->frameGeometry().size() != window->size());
    // With a screen 1280 pixels wide at 0 and a frame 219 wide, x = 530 gives 1060 + 219 - 1280 =
    // -1, which passes; x = 529 gives -3 and fails.
    QVERIFY(isCentred(window.get()));

    // Moved elsewhere, it stays there, shown again or not.
    window->move(5, 7);
    // pos() counts from the corner of the frame, as move() does, so the two agree whatever the
    // frame's thickness.
    QCOMPARE(window->pos(), QPoint(5, 7));
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Centring again on a later show would undo the user's own placing of the window.
    QCOMPARE(window->pos(), QPoint(5, 7));
}

void WindowsTest::readMeContentShown()
{
    QTemporaryDir directory;
    // The accents and quotation marks show that the file is read as UTF-8. The 200 line breaks
    // make the text far taller than the box, so that it has to scroll.
    const QString text = QStringLiteral("Première ligne : « Wav » et Anom.log\n") + QString(200, QLatin1Char('\n'))
        + QStringLiteral("Dernière ligne\n");
    QFile file(directory.filePath(QStringLiteral("Lisez.moi")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing writes out the buffered text; the window below reads the file as soon as it is
    // constructed.
    file.close();

    Form3 form3(directory.filePath(QStringLiteral("Lisez.moi")));
    form3.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *box = form3.findChild<QTextEdit *>(QStringLiteral("RichTextBox1"));
    QCOMPARE(box->toPlainText(), text);
    form3.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form3));
    // A child counts as visible only when its window is shown, so this comes after show().
    QVERIFY(box->verticalScrollBar()->isVisible());
    // The text must open at its first line, not at the end of what was loaded.
    QCOMPARE(box->verticalScrollBar()->value(), 0);
}

void WindowsTest::shippedReadMeShown()
{
    // The macro's path must end in a slash, as readMeShown adds none.
    const QString shown = readMeShown(QStringLiteral(MIDIWAV_PROGRAM_DIR));
    // The topics are UTF-8 literals, hence fromUtf8 before the search. A failure prints the topic
    // that was not found.
    for (const char *topic : {"Convertir", "Anom.log", "« Wav »", "MIDIWAV_INPUT=synth", "MIDIWAV_INPUT=card",
                              "MIDIWAV_SOUNDFONT", "Rien ne s'entend", "Rien n'est enregistré"})
        QVERIFY2(shown.contains(QString::fromUtf8(topic)), topic);
}

void WindowsTest::missingOrUnreadableReadMe_data()
{
    QTest::addColumn<bool>("asDirectory");
    QTest::newRow("missing") << false;
    // A directory exists under the right name but cannot be opened as a file, so this row fails
    // any check that looks only at existence.
    QTest::newRow("a directory in its place") << true;
}

void WindowsTest::missingOrUnreadableReadMe()
{
    QFETCH(bool, asDirectory);
    QTemporaryDir directory;
    if (asDirectory)
        QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("Lisez.moi")));

    const QString shown = readMeShown(directory.path() + QLatin1Char('/'));
    QVERIFY2(shown.contains(QStringLiteral("introuvable")), qPrintable(shown));
    // The message has to give the full path, so that the user can see where the file was looked
    // for.
    QVERIFY(shown.contains(directory.path() + QStringLiteral("/Lisez.moi")));
}

// The test class is declared in a .cpp file, so its moc code has to be included here, after the
// class.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
