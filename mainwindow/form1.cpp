/*
 * Builds the main window and routes its events. The constructor creates the controls at fixed
 * places, settles which covers which and the Tab order, then creates the Browsing object and
 * connects the signals last; each step uses pointers filled by the earlier ones. Choices in the
 * lists and the two selection buttons go to Browsing, the conversion buttons to m_conversion,
 * which holds the window as its Controls and answers through it. The read-me and about windows are
 * made on demand and tracked by QPointer, as no parent owns them.
 */
#include "mainwindow/form1.h"

#include "mainwindow/browsing.h"
#include "mainwindow/clicklist.h"
#include "mainwindow/dirlist.h"
#include "mainwindow/drivelist.h"
#include "mainwindow/filelist.h"
#include "windows/fonts.h"
#include "windows/form2.h"
#include "windows/form3.h"
#include "windows/icons.h"
#include "windows/placement.h"
#include "windows/windowflags.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <iterator>

using conversion::Button;
using conversion::Option;

namespace {

const QColor panelOrange(255, 192, 128);
const QColor frameGreen(128, 255, 128);
const QColor optionCyan(0, 255, 255);
const QColor optionYellow(255, 255, 0);
const QColor darkRed(192, 0, 0);
const QColor blue(0, 0, 255);

// A raised three-dimensional bevel, lit from the top left, that sinks while
// the button is pressed.
const char *const bevel = "QPushButton { background-color: palette(button); border-style: solid; border-width: 2px;"
                          " border-top-color: palette(light); border-left-color: palette(light);"
                          " border-bottom-color: palette(shadow); border-right-color: palette(shadow); }"
                          "QPushButton:pressed { border-top-color: palette(shadow); border-left-color: palette(shadow);"
                          " border-bottom-color: palette(light); border-right-color: palette(light); }";

template<typename Widget>
Widget *control(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new Widget(parent);
    // The name has to be set before a frame is styled, since styleFrame() builds its selector from
    // it. The geometry counts from the parent's corner, and the parent deletes the widget.
    widget->setObjectName(QLatin1String(name));
    widget->setPalette(standardPalette());
    widget->setGeometry(geometry);
    return widget;
}

// A frame filled with its colour, with an etched border whose top line runs
// through the middle of the caption.
void styleFrame(QGroupBox *box, const QColor &background, const QColor &text)
{
    // Half the caption's height becomes the top margin, which lowers the border to the middle of
    // the text: a height of 17 gives 8. The title and font must therefore be set before the frame
    // is styled.
    const int captionMiddle = box->title().isEmpty() ? 0 : box->fontMetrics().height() / 2;
    // A style sheet also reaches child widgets, so the selector names this one box: Frame4's rules
    // would otherwise apply to the frames inside it. Clipping at the margin carries the fill up
    // beside the caption, above the border. Colours go in as text, panelOrange as "#ffc080".
    box->setStyleSheet(QStringLiteral("QGroupBox#%1 { background-color: %2; background-clip: margin;"
                                      " border: 2px groove rgb(128, 128, 128); margin-top: %3px; }"
                                      "QGroupBox#%1::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                      " left: 6px; padding: 0px 2px; background-color: %2; color: %4; }")
                           .arg(box->objectName(), background.name(), QString::number(captionMiddle), text.name()));
}

QGroupBox *frame(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
                 const QColor &background, const QColor &text, const QFont &font)
{
    auto *box = control<QGroupBox>(parent, name, geometry);
    box->setTitle(caption);
    box->setFont(font);
    setColours(box, background, text);
    styleFrame(box, background, text);
    return box;
}

// Radio buttons with the same parent exclude one another, so `parent` decides the group: the rates
// in Frame7, the bits in Frame6 and mono or stereo in Frame5 each keep a choice of their own.
QRadioButton *option(QGroupBox *parent, const char *name, const QString &caption, const QRect &geometry,
                     const QColor &background)
{
    auto *button = control<QRadioButton>(parent, name, geometry);
    button->setText(caption);
    button->setFont(fonts::msSerif(8.25, true));
    setBackground(button, background);
    return button;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = control<QPushButton>(parent, name, geometry);
    button->setText(caption);
    button->setFont(fonts::msSerif(9.75, true));
    button->setStyleSheet(QLatin1String(bevel));
    return button;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
              const QColor &background, const QColor &text, const QFont &font)
{
    auto *widget = control<QLabel>(parent, name, geometry);
    // A QLabel otherwise guesses the format, and a text that looks like HTML would be rendered as
    // markup instead of shown as it is.
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setWordWrap(true);
    widget->setText(caption);
    widget->setFont(font);
    setColours(widget, background, text);
    return widget;
}

} // namespace

// m_conversion receives *this before any control exists and is declared ahead of the control
// pointers. Its constructor may keep the reference but must not call a Controls method: the
// pointers are not even null by then.
Form1::Form1(media::MediaDevice &mmControl1, media::MediaDevice &mmControl2, media::OutputVolume &volume,
             const media::Clock &clock, QWidget *parent)
    : QWidget(parent, fixedWindowFlags())
    , m_conversion(*this, mmControl1, mmControl2, volume, clock)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Conversion de fichiers Midi en Wav"));
    setWindowIcon(picture("tuba"));
    setBackground(this, QColor(0, 64, 0));
    setFixedSize(twips(8520), twips(5880));

    createControls();
    setStackingOrder();
    setFocusOrder();
    m_browsing = new Browsing(*m_drive1, *m_dir1, *m_file1, *m_list1, *this, m_conversion.variables(), this);
    connectEvents();
}

Form1::~Form1()
{
    // The secondary windows have no parent; those still open go with the main window.
    delete m_form2.data();
    // A QPointer turns null once its window is destroyed, so a window already gone is not deleted
    // twice; deleting null does nothing.
    delete m_form3.data();
}

void Form1::createControls()
{
    m_frame4 = frame(this, "Frame4", QStringLiteral("Options"), twipsRect(5880, 120, 2535, 3255), panelOrange, darkRed,
                     fonts::msSerif(12, true));
    m_frame7 = frame(m_frame4, "Frame7", QStringLiteral("Fréquence"), twipsRect(120, 2040, 2295, 1095), frameGreen,
                     blue, fonts::msSerif(9.75, true));
    // optionButton() returns a reference to the slot of m_option for this option, so the
    // assignment files the button there. optionChosen() and chooseOption() use the same slot
    // without a null check: each option they may be given needs its button here.
    optionButton(Option::Rate44) =
        option(m_frame7, "Option8", QStringLiteral("44 KHz"), twipsRect(1200, 720, 975, 255), optionCyan);
    optionButton(Option::Rate32) =
        option(m_frame7, "Option7", QStringLiteral("32 KHz"), twipsRect(1200, 360, 975, 255), optionCyan);
    optionButton(Option::Rate22) =
        option(m_frame7, "Option6", QStringLiteral("22 KHz"), twipsRect(120, 720, 975, 255), optionYellow);
    optionButton(Option::Rate11) =
        option(m_frame7, "Option5", QStringLiteral("11 KHz"), twipsRect(120, 360, 975, 255), optionYellow);
    m_frame6 = frame(m_frame4, "Frame6", QStringLiteral("Nombre de bits"), twipsRect(120, 1200, 2295, 735), frameGreen,
                     blue, fonts::msSerif(9.75, true));
    optionButton(Option::Bits16) =
        option(m_frame6, "Option4", QStringLiteral("16 bits"), twipsRect(1200, 360, 975, 255), optionCyan);
    optionButton(Option::Bits8) =
        option(m_frame6, "Option3", QStringLiteral("8 bits"), twipsRect(120, 360, 975, 255), optionCyan);
    m_frame5 = frame(m_frame4, "Frame5", QStringLiteral("Mono/stéréo"), twipsRect(120, 360, 2295, 735), frameGreen,
                     blue, fonts::msSerif(9.75, true));
    optionButton(Option::Stereo) =
        option(m_frame5, "Option2", QStringLiteral("Stéréo"), twipsRect(1200, 360, 975, 255), optionCyan);
    optionButton(Option::Mono) =
        option(m_frame5, "Option1", QStringLiteral("Mono"), twipsRect(120, 360, 975, 255), optionCyan);

    // Frame3 has no caption: the drive and directory lists fill it.
    m_frame3 = control<QGroupBox>(this, "Frame3", twipsRect(120, 120, 1335, 3255));
    setBackground(m_frame3, panelOrange);
    styleFrame(m_frame3, panelOrange, QColor());
    m_dir1 = new DirList(m_frame3);
    m_dir1->setObjectName(QStringLiteral("Dir1"));
    m_dir1->setPalette(standardPalette());
    m_dir1->setGeometry(twipsRect(0, 360, 1335, 2730));
    m_drive1 = new DriveList(m_frame3);
    m_drive1->setObjectName(QStringLiteral("Drive1"));
    m_drive1->setPalette(standardPalette());
    m_drive1->setGeometry(twipsRect(0, 0, 1335, 315));

    m_frame2 = frame(this, "Frame2", QStringLiteral("MIDIS"), twipsRect(1440, 120, 1695, 3255), panelOrange, blue,
                     fonts::msSerif(9.75, true));
    m_file1 = new FileList(m_frame2);
    m_file1->setObjectName(QStringLiteral("File1"));
    m_file1->setPalette(standardPalette());
    m_file1->setGeometry(twipsRect(0, 360, 1695, 2700));
    m_file1->setFont(fonts::msSerif(6.75, true));
    setTextColour(m_file1, darkRed);

    m_frame1 = frame(this, "Frame1", QStringLiteral("Fichiers sélectionnés"), twipsRect(3120, 120, 2655, 3255),
                     panelOrange, blue, fonts::msSerif(9.75, true));
    m_list1 = control<ClickList>(m_frame1, "List1", twipsRect(0, 360, 2535, 2700));
    m_list1->setFont(fonts::msSerif(6.75, true));
    m_list1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list1->setSortingEnabled(false);
    setTextColour(m_list1, QColor(0, 128, 0));

    m_text1 = control<QLineEdit>(this, "Text1", twipsRect(3120, 5280, 5295, 495));
    m_text1->setFont(fonts::msSerif(9.75, true));
    // textChanged comes from setText(), clear() and typing alike, so the tooltip follows the text
    // without the callers seeing to it.
    connect(m_text1, &QLineEdit::textChanged, this, &Form1::fitStatusToolTip);

    commandButton(Button::Microphone) = control<QPushButton>(this, "SSCommand9", twipsRect(2280, 5040, 615, 615));
    commandButton(Button::Microphone)->setStyleSheet(QLatin1String(bevel));
    commandButton(Button::Microphone)->setIcon(picture("volume"));
    commandButton(Button::Microphone)->setIconSize(QSize(twips(480), twips(480)));
    commandButton(Button::Microphone)->setToolTip(QStringLiteral("Réglage du volume"));
    commandButton(Button::Microphone)->setAccessibleName(QStringLiteral("Réglage du volume"));
    commandButton(Button::Ecouter) =
        pushButton(this, "SSCommand8", QStringLiteral("Ecouter"), twipsRect(5880, 4080, 1215, 495));
    commandButton(Button::APropos) =
        pushButton(this, "SSCommand7", QStringLiteral("A propos"), twipsRect(5880, 4680, 1215, 495));
    commandButton(Button::LisezMoi) =
        pushButton(this, "SSCommand6", QStringLiteral("Lisez-moi"), twipsRect(7200, 4680, 1215, 495));
    commandButton(Button::Abandon) =
        pushButton(this, "SSCommand5", QStringLiteral("Abandon"), twipsRect(7200, 3480, 1215, 495));
    commandButton(Button::Quitter) =
        pushButton(this, "SSCommand4", QStringLiteral("Quitter"), twipsRect(7200, 4080, 1215, 495));

    m_label5 = label(this, "Label5", QString(), twipsRect(600, 4560, 2055, 375), frameGreen, darkRed,
                     fonts::msSerif(12, true));
    m_label3 = label(this, "Label3", QStringLiteral(" 99 : 99"), twipsRect(720, 5040, 1455, 495), QColor(0, 0, 0),
                     QColor(255, 255, 0), fonts::timesNewRoman(20.25, true));
    // Label2 is the ground for its neighbours: it spans 120 to 3015 across and 4080 to 5775 down,
    // with Label5, Label3 and SSCommand9 inside. A later sibling stands higher, so it hides those
    // three until setStackingOrder() raises them.
    m_label2 = label(this, "Label2", QString(), twipsRect(120, 4080, 2895, 1695), frameGreen, darkRed,
                     fonts::msSerif(13.5, true));
    m_label1 = label(this, "Label1", QStringLiteral("Position du fichier en cours"), twipsRect(3120, 4080, 2655, 1095),
                     frameGreen, darkRed, fonts::msSerif(9.75, true));

    m_slider1 = control<QSlider>(this, "Slider1", twipsRect(3120, 4560, 2655, 510));
    m_slider1->setOrientation(Qt::Horizontal);
    m_slider1->setRange(0, 10);
    m_slider1->setValue(0);
    m_slider1->setTickPosition(QSlider::TicksBelow);
    m_slider1->setTickInterval(1);
    // The default page step is 10, which would take the slider across this whole range at once.
    m_slider1->setPageStep(1);
    // The slider lies over Label1; filling its own background keeps the label from showing
    // through.
    m_slider1->setAutoFillBackground(true);

    commandButton(Button::Convertir) =
        pushButton(this, "SSCommand3", QStringLiteral("Convertir"), twipsRect(5880, 3480, 1215, 495));
    commandButton(Button::ToutDeselectionner) =
        pushButton(this, "SSCommand2", QStringLiteral("Tout désélectionner"), twipsRect(3120, 3480, 2655, 495));
    commandButton(Button::ToutSelectionner) =
        pushButton(this, "SSCommand1", QStringLiteral("Tout sélectionner"), twipsRect(120, 3480, 2895, 495));
}

void Form1::setStackingOrder()
{
    // From the bottom up. The labels lie under every other control; among the
    // others, each frame covers the edge of the frame to its right.
    QWidget *const bottomToTop[] = {
        m_label1,
        m_label2,
        m_label3,
        m_label5,
        commandButton(Button::ToutSelectionner),
        commandButton(Button::ToutDeselectionner),
        commandButton(Button::Convertir),
        m_slider1,
        commandButton(Button::Quitter),
        commandButton(Button::Abandon),
        commandButton(Button::LisezMoi),
        commandButton(Button::APropos),
        commandButton(Button::Ecouter),
        commandButton(Button::Microphone),
        m_text1,
        m_frame1,
        m_frame2,
        m_frame3,
        m_frame4,
    };
    // raise() lifts a widget above its siblings, so each call goes on top of the last and Frame4
    // ends highest. It shows where frames overlap: Frame3 ends at 120 + 1335 = 1455 and Frame2
    // starts at 1440, so Frame3, raised later, covers 15 twips of it. A child of the window left
    // out of the array would end beneath all those in it.
    for (QWidget *widget : bottomToTop)
        widget->raise();
}

void Form1::setFocusOrder()
{
    // By default Tab follows the order of creation, and createControls() makes the options from 44
    // KHz back to Mono, the reverse of what is wanted here.
    QWidget *const order[] = {
        m_text1,
        m_list1,
        m_drive1,
        m_dir1,
        optionButton(Option::Mono),
        optionButton(Option::Stereo),
        optionButton(Option::Bits8),
        optionButton(Option::Bits16),
        optionButton(Option::Rate11),
        optionButton(Option::Rate22),
        optionButton(Option::Rate32),
        optionButton(Option::Rate44),
        m_file1,
        commandButton(Button::ToutSelectionner),
        commandButton(Button::ToutDeselectionner),
        commandButton(Button::Convertir),
        m_slider1,
        commandButton(Button::Quitter),
        commandButton(Button::Abandon),
        commandButton(Button::LisezMoi),
        commandButton(Button::APropos),
        commandButton(Button::Ecouter),
        commandButton(Button::Microphone),
    };
    // setTabOrder() links one pair, so each pair must begin where the last one ended: Text1 to
    // List1, then List1 to Drive1, 22 links for 23 controls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_text1->setFocus();
}

void Form1::connectEvents()
{
    connect(m_drive1, &DriveList::changed, m_browsing, &Browsing::drive1Change);
    connect(m_dir1, &DirList::changed, m_browsing, &Browsing::dir1Change);
    connect(m_file1, &FileList::fileClicked, m_browsing, &Browsing::file1Click);
    connect(m_list1, &ClickList::entryClicked, m_browsing, &Browsing::list1Click);
    connect(commandButton(Button::ToutSelectionner), &QPushButton::clicked, m_browsing, &Browsing::sscommand1Click);
    connect(commandButton(Button::ToutDeselectionner), &QPushButton::clicked, m_browsing, &Browsing::sscommand2Click);

    // Form1::processEvents() runs an event loop of its own: when a handler of m_conversion calls
    // it, further clicks are delivered before that handler has returned. With `this` as context,
    // the connection ends with the window whose member the lambda uses.
    connect(commandButton(Button::Convertir), &QPushButton::clicked, this, [this] { m_conversion.convertirClick(); });
    connect(commandButton(Button::Quitter), &QPushButton::clicked, this, [this] { m_conversion.quitterClick(); });
    connect(commandButton(Button::Abandon), &QPushButton::clicked, this, [this] { m_conversion.abandonClick(); });
    connect(commandButton(Button::Ecouter), &QPushButton::clicked, this, [this] { m_conversion.ecouterClick(); });

    connect(commandButton(Button::LisezMoi), &QPushButton::clicked, this, &Form1::sscommand6Click);
    connect(commandButton(Button::APropos), &QPushButton::clicked, this, &Form1::sscommand7Click);
    connect(commandButton(Button::Microphone), &QPushButton::clicked, this, &Form1::sscommand9Click);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The user's closing and closeMainWindow() both arrive here. The conversion is unloaded first,
    // while the controls it writes to still exist; the event is then accepted without a condition,
    // so nothing here keeps the window open.
    m_conversion.unload();
    // The about and read-me windows have no parent: left open, they would keep
    // the program running with its main window gone.
    closeSecondaryWindows();
    event->accept();
}

void Form1::sscommand6Click()
{
    // m_readMe is handed over only when the window is made. Later clicks bring the same window
    // back through the QPointer; if it has been destroyed meanwhile, the pointer is null and a new
    // one is made.
    if (!m_form3)
        m_form3 = new Form3(m_readMe);
    m_form3->show();
    m_form3->raise();
    m_form3->activateWindow();
}

void Form1::sscommand7Click()
{
    if (!m_form2)
        m_form2 = new Form2;
    // show() changes nothing for a window already visible behind another; raise() brings it to the
    // front and activateWindow() asks for the keyboard focus.
    m_form2->show();
    m_form2->raise();
    m_form2->activateWindow();
}
