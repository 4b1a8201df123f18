/*
 * Stores what a caller sets on the window's controls in plain fields that a test can read back.
 * Setters change the field first and then hand a text entry to note(), which adds it to the fake's
 * own log and, when one is set, to a journal that other fakes can share. setOptions() and
 * processEvents() write no entry; the latter keeps its own count and list of waits.
 */
#include "tests/fakes/fakecontrols.h"

namespace fakes {

// Writes the flags by number, leaving index 0 false: (true, true, 22) sets options 1, 4 and 6.
void FakeControls::setOptions(bool mono, bool sixteenBits, int kiloHertz)
{
    options.fill(false);
    options[1] = mono;
    options[2] = !mono;
    options[3] = !sixteenBits;
    options[4] = sixteenBits;
    options[5] = kiloHertz == 11;
    options[6] = kiloHertz == 22;
    options[7] = kiloHertz == 32;
    options[8] = kiloHertz == 44;
}

void FakeControls::chooseOption(conversion::Option option)
{
    const int number = static_cast<int>(option);
    // Option buttons of one frame exclude each other.
    const int first = number <= 2 ? 1 : number <= 4 ? 3 : 5;
    const int last = number <= 2 ? 2 : number <= 4 ? 4 : 8;
    // Option 4 gives the range 3 to 4, so 3 is cleared, 4 is set and the other frames keep their
    // choice.
    for (int other = first; other <= last; ++other)
        options.at(other) = other == number;
    note(QStringLiteral("Option%1").arg(number));
}

void FakeControls::note(const QString &entry)
{
    log.append(entry);
    if (journal)
        journal->append(entry);
}

void FakeControls::setStatus(const QString &text, int colour)
{
    statusText = text;
    statusColour = colour;
    note(QStringLiteral("Status=%1|%2").arg(text).arg(colour));
}

void FakeControls::clearStatusText()
{
    statusText.clear();
    note(QStringLiteral("ClearStatus"));
}

void FakeControls::setLabel2(const QString &text)
{
    label2 = text;
    note(QStringLiteral("Label2=") + text);
}

void FakeControls::setLabel3(const QString &text)
{
    label3 = text;
    note(QStringLiteral("Label3=") + text);
}

void FakeControls::setLabel5(const QString &text)
{
    label5 = text;
    note(QStringLiteral("Label5=") + text);
}

void FakeControls::setButtonEnabled(conversion::Button button, bool on)
{
    const int number = static_cast<int>(button);
    enabled.at(number) = on;
    note(QStringLiteral("Button%1=%2").arg(number).arg(on ? "on" : "off"));
}

void FakeControls::hideSSCommand9()
{
    ssCommand9Visible = false;
    note(QStringLiteral("HideButton9"));
}

void FakeControls::setSliderMaximum(int maximum)
{
    sliderMaximum = maximum;
    note(QStringLiteral("SliderMaximum=%1").arg(maximum));
}

void FakeControls::setSliderValue(int value)
{
    sliderValue = value;
    note(QStringLiteral("Slider=%1").arg(value));
}

void FakeControls::clearList()
{
    list.clear();
    note(QStringLiteral("ClearList"));
}

void FakeControls::setPointer(int shape)
{
    pointer = shape;
    note(QStringLiteral("Pointer=%1").arg(shape));
}

void FakeControls::processEvents(std::chrono::milliseconds atMost)
{
    ++processEventsCalls;
    waits.push_back(atMost);
    if (clock)
        clock->advance(clockStep);
    // Run last, so that the callback sees the clock already advanced and this call already
    // counted.
    if (onProcessEvents)
        onProcessEvents();
}

void FakeControls::closeSecondaryWindows()
{
    ++secondaryWindowsClosed;
    note(QStringLiteral("CloseSecondaryWindows"));
}

void FakeControls::closeMainWindow()
{
    // Counted and logged before the handler runs, so entries the handler causes follow
    // "CloseMainWindow".
    ++mainWindowClosed;
    note(QStringLiteral("CloseMainWindow"));
    if (onCloseMainWindow)
        onCloseMainWindow();
}

} // namespace fakes
