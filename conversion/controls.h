#pragma once

#include <QString>

#include <chrono>

namespace conversion {

// Colour numbers of the status line.
enum StatusColour : int { Bleu = 1, Cyan = 3, Rouge = 4 };

// The main window's buttons; each value is the number of its control SSCommandN.
enum class Button : int {
    ToutSelectionner = 1,
    ToutDeselectionner = 2,
    Convertir = 3,
    Quitter = 4,
    Abandon = 5,
    LisezMoi = 6,
    APropos = 7,
    Ecouter = 8,
    Microphone = 9,
};

// The format options; each value is the number of its control OptionN.
enum class Option : int {
    Mono = 1,
    Stereo = 2,
    Bits8 = 3,
    Bits16 = 4,
    Rate11 = 5,
    Rate22 = 6,
    Rate32 = 7,
    Rate44 = 8,
};

// Shapes of the window's mouse pointer.
enum Pointer : int { PointerDefault = 0, PointerHourglass = 11, PointerArrowHourglass = 13 };

// The controls of the main window that the conversion reads and writes. The
// window implements it over its widgets; tests implement it over plain values.
class Controls {
public:
    virtual ~Controls() = default;

    // Text1: the text replaces the whole line, then the colour is set.
    virtual void setStatus(const QString &text, int colour) = 0;
    // Text1 emptied, its colour left as it is.
    virtual void clearStatusText() = 0;

    virtual void setLabel2(const QString &text) = 0;
    virtual void setLabel3(const QString &text) = 0;
    virtual void setLabel5(const QString &text) = 0;

    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    virtual void hideSSCommand9() = 0;

    virtual void setSliderMaximum(int maximum) = 0;
    virtual void setSliderValue(int value) = 0;

    // List1.
    virtual int listCount() const = 0;
    virtual QString listEntry(int index) const = 0;
    virtual void clearList() = 0;

    virtual bool optionChosen(Option option) const = 0;
    // Chooses the option, and so clears the others of its frame.
    virtual void chooseOption(Option option) = 0;

    virtual void setPointer(int pointer) = 0;

    // Lets the window handle its events as they come (clicks, device events,
    // its closing) for `atMost` of real time, sleeping while none comes.
    virtual void processEvents(std::chrono::milliseconds atMost) = 0;

    // Form2 and Form3, whether open or not, without showing them.
    virtual void closeSecondaryWindows() = 0;
    virtual void closeMainWindow() = 0;
};

} // namespace conversion
