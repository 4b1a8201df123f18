#pragma once

#include "mainwindow/form1.h"
#include "media/devices/clock.h"
#include "tests/fakes/fakedevice.h"
#include "tests/fakes/fakevolume.h"

#include <QWidget>

// The main window over fake devices and volumes and a hand-driven clock, in
// its layout state until the test runs load().
struct Form1Harness {
    fakes::FakeDevice mmControl1;
    fakes::FakeDevice mmControl2;
    fakes::FakeVolume volume;
    media::ManualClock clock;
    Form1 form{mmControl1, mmControl2, volume, clock};

    template<typename Widget = QWidget>
    Widget *find(const char *name)
    {
        return form.findChild<Widget *>(QLatin1String(name));
    }
};
