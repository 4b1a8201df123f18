// Clicks and double clicks on the two lists of the main window, delivered as
// the window system delivers them.
#include "mainwindow/dirlist.h"
#include "tests/mainwindow/form1harness.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

// The middle of entry `row` of `list`, in the coordinates of its top-level window.
QPoint entryInWindow(QListWidget *list, int row)
{
    const QPoint inViewport = list->visualItemRect(list->item(row)).center();
    return list->window()->mapFromGlobal(list->viewport()->mapToGlobal(inViewport));
}

// Through the window system, which turns a second press soon after the first
// into a double click: press, release, double click, release.
void doubleClick(QListWidget *list, int row)
{
    QTest::mouseDClick(list->window()->windowHandle(), Qt::LeftButton, {}, entryInWindow(list, row));
}

// A double click whose second press lands just across the border into the next
// entry, within the distance the window system still counts as a double click.
// Sent as the window system sends it; QTest's separate presses never make one.
void doubleClickAcrossBorder(QListWidget *list, int row)
{
    const QRect entry = list->visualItemRect(list->item(row));
    const QPoint first(entry.center().x(), entry.bottom() - 1);
    const QPoint second(entry.center().x(), entry.bottom() + 2);
    QWindow *window = list->window()->windowHandle();
    int time = QTest::lastMouseTimestamp;
    const auto send = [&](QPoint inViewport, QEvent::Type type) {
        const QPoint global = list->viewport()->mapToGlobal(inViewport);
        const Qt::MouseButtons down = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window, window->mapFromGlobal(global), global, down, Qt::LeftButton, type, {}, ++time);
    };
    send(first, QEvent::MouseButtonPress);
    send(first, QEvent::MouseButtonRelease);
    send(second, QEvent::MouseButtonPress);
    send(second, QEvent::MouseButtonRelease);
    // The next click is a click of its own.
    QTest::lastMouseTimestamp = time + QTest::mouseDoubleClickInterval;
}

void click(QListWidget *list, int row)
{
    QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, {}, entryInWindow(list, row));
}

QStringList entries(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

} // namespace

class Form1ListsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void doubleClickOnTheSelectionRemovesOneEntry_data();
    void doubleClickOnTheSelectionRemovesOneEntry();
    void doubleClickOnAFileAddsItOnce();
    void clicksAfterADoubleClickStillCount();

private:
    QTemporaryDir m_sources;
};

void Form1ListsTest::initTestCase()
{
    QVERIFY(m_sources.isValid());
    for (const char *name : {"a.mid", "b.mid", "c.mid"}) {
        QFile file(m_sources.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void Form1ListsTest::doubleClickOnTheSelectionRemovesOneEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");

    // The entry below moves up under the pointer: it stays.
    QTest::newRow("second of six") << 1 << QStringList{"/s/1.mid", "/s/3.mid", "/s/4.mid", "/s/5.mid", "/s/6.mid"};
    QTest::newRow("first") << 0 << QStringList{"/s/2.mid", "/s/3.mid", "/s/4.mid", "/s/5.mid", "/s/6.mid"};
    // Nothing moves under the pointer.
    QTest::newRow("last") << 5 << QStringList{"/s/1.mid", "/s/2.mid", "/s/3.mid", "/s/4.mid", "/s/5.mid"};
}

void Form1ListsTest::doubleClickOnTheSelectionRemovesOneEntry()
{
    QFETCH(int, row);
    QFETCH(QStringList, left);

    Form1Harness h;
    QTemporaryDir root;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    auto *list1 = h.find<QListWidget>("List1");
    list1->addItems({"/s/1.mid", "/s/2.mid", "/s/3.mid", "/s/4.mid", "/s/5.mid", "/s/6.mid"});

    doubleClick(list1, row);

    QCOMPARE(entries(list1), left);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Nombre de fichiers sélectionnés: 5"));
}

void Form1ListsTest::doubleClickOnAFileAddsItOnce()
{
    Form1Harness h;
    QTemporaryDir root;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    h.find<DirList>("Dir1")->setPath(m_sources.path());
    auto *file1 = h.find<QListWidget>("File1");
    QCOMPARE(file1->count(), 3);

    doubleClick(file1, 1);

    QCOMPARE(entries(h.find<QListWidget>("List1")), QStringList{m_sources.filePath(QStringLiteral("b.mid"))});
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Nombre de fichiers sélectionnés: 1"));

    // The file under the first press is the one added.
    doubleClickAcrossBorder(file1, 0);
    QCOMPARE(entries(h.find<QListWidget>("List1")),
             (QStringList{m_sources.filePath(QStringLiteral("b.mid")), m_sources.filePath(QStringLiteral("a.mid"))}));
}

void Form1ListsTest::clicksAfterADoubleClickStillCount()
{
    Form1Harness h;
    QTemporaryDir root;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    h.find<DirList>("Dir1")->setPath(m_sources.path());
    auto *file1 = h.find<QListWidget>("File1");
    auto *list1 = h.find<QListWidget>("List1");

    doubleClick(file1, 0);
    click(file1, 2);
    click(file1, 2);
    QCOMPARE(list1->count(), 3);
    doubleClick(list1, 0);
    click(list1, 0);
    QCOMPARE(entries(list1), QStringList{m_sources.filePath(QStringLiteral("c.mid"))});
}

QTEST_MAIN(Form1ListsTest)
#include "form1_lists_test.moc"
