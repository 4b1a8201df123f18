#pragma once

#include "conversion/controls.h"
#include "conversion/conversion.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class Browsing;
class ClickList;
class DirList;
class DriveList;
class FileList;
class Form2;
class Form3;

namespace media {
class Clock;
class MediaDevice;
class MediaSystem;
class OutputVolume;
} // namespace media

// The main window. It lays out the controls and maps the clicks onto the
// conversion and the browsing, which do the work; the devices and volumes
// belong to the caller and must outlive the window.
class Form1 : public QWidget, public conversion::Controls {
    Q_OBJECT
public:
    Form1(media::MediaDevice &mmControl1, media::MediaDevice &mmControl2, media::OutputVolume &volume,
          const media::Clock &clock, QWidget *parent = nullptr);
    ~Form1() override;

    // The load handler, run once before the window is first shown: the
    // conversion's start-up, then the window's title. `programDirectory` is the
    // executable's directory as the system reports it
    // (QCoreApplication::applicationDirPath()).
    void load(const QString &programDirectory);

    // Follows the SoundFont of `media`, which must outlive the window: one that
    // is missing or unusable is told in red as soon as that is known, and
    // stays on the status line over the selection's news until it is solved;
    // "Convertir" then refuses to start and says why. A .sf2 file dropped onto
    // the window is loaded in its place, outside runs, and kept in the user's
    // settings once loaded. Called right after load().
    void followSoundFont(media::MediaSystem &media);

    // The files named on the command line, put in the selection list; the
    // first of those that are not files is told in red, with why.
    void selectFiles(const QStringList &paths);

    conversion::Conversion &conversion() { return m_conversion; }

    // conversion::Controls
    void setStatus(const QString &text, int colour) override;
    void clearStatusText() override;
    void setLabel2(const QString &text) override;
    void setLabel3(const QString &text) override;
    void setLabel5(const QString &text) override;
    void setButtonEnabled(conversion::Button button, bool enabled) override;
    void hideSSCommand9() override;
    void setSliderMaximum(int maximum) override;
    void setSliderValue(int value) override;
    int listCount() const override;
    QString listEntry(int index) const override;
    void clearList() override;
    bool optionChosen(conversion::Option option) const override;
    void chooseOption(conversion::Option option) override;
    void setPointer(int pointer) override;
    void processEvents(std::chrono::milliseconds atMost) override;
    void closeSecondaryWindows() override;
    void closeMainWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void setStackingOrder();
    void setFocusOrder();
    void connectEvents();
    void fitStatusToolTip();
    void sscommand6Click();
    void sscommand7Click();
    void sscommand9Click();
    // Text1 with the text and colour given, whatever stands there.
    void showStatus(const QString &text, int colour);
    // The SoundFont a drag carries, that a drop would load; empty when none.
    QString draggedSoundFont(const QDropEvent &event) const;
    void dropSoundFont(const QString &path);
    void soundFontSettled();

    QPushButton *&commandButton(conversion::Button button) { return m_ssCommand[static_cast<int>(button)]; }
    QRadioButton *&optionButton(conversion::Option option) { return m_option[static_cast<int>(option)]; }
    QRadioButton *optionButton(conversion::Option option) const { return m_option[static_cast<int>(option)]; }

    conversion::Conversion m_conversion;

    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame2 = nullptr;
    QGroupBox *m_frame3 = nullptr;
    QGroupBox *m_frame4 = nullptr;
    QGroupBox *m_frame5 = nullptr;
    QGroupBox *m_frame6 = nullptr;
    QGroupBox *m_frame7 = nullptr;
    QRadioButton *m_option[9] = {}; // Option1 to Option8, by conversion::Option
    QPushButton *m_ssCommand[10] = {}; // SSCommand1 to SSCommand9, by conversion::Button
    DriveList *m_drive1 = nullptr;
    DirList *m_dir1 = nullptr;
    FileList *m_file1 = nullptr;
    ClickList *m_list1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_label5 = nullptr;
    QSlider *m_slider1 = nullptr;
    Browsing *m_browsing = nullptr;

    QPointer<Form2> m_form2;
    QPointer<Form3> m_form3;
    QString m_readMe; // the read-me file the start-up found

    media::MediaSystem *m_media = nullptr; // set by followSoundFont()
    // Why nothing can be converted, in French; empty while the SoundFont
    // loads or once it has loaded.
    std::function<QString()> m_soundFontProblem;
    // The SoundFont dropped and still loading.
    QString m_droppedSoundFont;
};
