#pragma once

#include "conversion/controls.h"
#include "media/devices/clock.h"

#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace fakes {

// The window's controls as plain values, in their layout state (every button
// enabled, no option chosen, Label3 showing " 99 : 99"). Every change is also
// appended to `log`, in order ("Status=Lecture du fichier ci-dessus en cours|3",
// "ClearStatus", "Label2=...", "Button3=off", "Slider=2", "Pointer=13", ...).
//
// processEvents() notes the wait it is given in `waits`, advances `clock` by
// `clockStep` when a clock is given, then runs `onProcessEvents` when set: a
// test delivers its queued device events or clicks there. Without either, a
// pause that waits on the clock would never end. The hand clock need not keep
// to the real time of the waits: a step longer than a wait stands for a clock
// that runs faster, as the engine's does when it renders as fast as it can.
class FakeControls : public conversion::Controls {
public:
    QString statusText;
    int statusColour = 0; // 0: never set
    QString label2;
    QString label3 = QStringLiteral(" 99 : 99");
    QString label5;
    // By the controls' numbers, as conversion::Button and conversion::Option have them.
    std::array<bool, 10> enabled{true, true, true, true, true, true, true, true, true, true};
    bool ssCommand9Visible = true;
    int sliderMaximum = 0;
    int sliderValue = 0;
    QStringList list;
    std::array<bool, 9> options{};
    int pointer = 0;

    int processEventsCalls = 0;
    std::vector<std::chrono::milliseconds> waits;
    int secondaryWindowsClosed = 0;
    int mainWindowClosed = 0;
    QStringList log;
    // When set, every entry of `log` is also appended there.
    QStringList *journal = nullptr;

    media::ManualClock *clock = nullptr;
    std::chrono::nanoseconds clockStep = std::chrono::milliseconds(10);
    std::function<void()> onProcessEvents;
    // Run by closeMainWindow(), as the window runs its unload handler.
    std::function<void()> onCloseMainWindow;

    // Mono or Stéréo, 8 or 16 bits, and 11, 22, 32 or 44 KHz (any other rate:
    // no rate button chosen).
    void setOptions(bool mono, bool sixteenBits, int kiloHertz);
    bool buttonEnabled(conversion::Button button) const { return enabled.at(static_cast<int>(button)); }

    void setStatus(const QString &text, int colour) override;
    void clearStatusText() override;
    void setLabel2(const QString &text) override;
    void setLabel3(const QString &text) override;
    void setLabel5(const QString &text) override;
    void setButtonEnabled(conversion::Button button, bool on) override;
    void hideSSCommand9() override;
    void setSliderMaximum(int maximum) override;
    void setSliderValue(int value) override;
    int listCount() const override { return list.size(); }
    QString listEntry(int index) const override { return list.value(index); }
    void clearList() override;
    bool optionChosen(conversion::Option option) const override { return options.at(static_cast<int>(option)); }
    void chooseOption(conversion::Option option) override;
    void setPointer(int shape) override;
    void processEvents(std::chrono::milliseconds atMost) override;
    void closeSecondaryWindows() override;
    void closeMainWindow() override;

private:
    void note(const QString &entry);
};

} // namespace fakes
