// Shows the main window after its start-up, over fake devices, optionally
// with the about and read-me windows, and saves a picture of the screen.
// Used by scripts/screenshot.sh under a virtual X server.
//
//   midiwav_screenshot OUTPUT.png PROGRAM_DIRECTORY [about] [readme]
#include "mainwindow/form1.h"
#include "media/devices/clock.h"
#include "tests/fakes/fakedevice.h"
#include "tests/fakes/fakevolume.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        qWarning("usage: midiwav_screenshot OUTPUT.png PROGRAM_DIRECTORY [about] [readme]");
        return 2;
    }

    fakes::FakeDevice mmControl1;
    fakes::FakeDevice mmControl2;
    fakes::FakeVolume volume;
    media::ManualClock clock;
    Form1 form(mmControl1, mmControl2, volume, clock);
    form.load(arguments.at(2));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    if (arguments.contains(QStringLiteral("about")))
        form.findChild<QPushButton *>(QStringLiteral("SSCommand7"))->click();
    if (arguments.contains(QStringLiteral("readme")))
        form.findChild<QPushButton *>(QStringLiteral("SSCommand6"))->click();
    QTest::qWait(300);

    // Only the part of the screen that the program's windows cover.
    QRect area;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            area |= window->frameGeometry();
    }
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return picture.save(arguments.at(1)) ? 0 : 1;
}
