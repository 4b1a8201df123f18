#include "mainwindow/form1.h"

#include "mainwindow/clicklist.h"
#include "mainwindow/pathentries.h"
#include "windows/form2.h"
#include "windows/form3.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace {

QColor statusColour(int number)
{
    // The dark colours of the classic sixteen-colour palette.
    switch (number) {
    case conversion::Bleu:
        return QColor(0, 0, 128);
    case conversion::Cyan:
        return QColor(0, 128, 128);
    case conversion::Rouge:
        return QColor(128, 0, 0);
    default:
        return QColor();
    }
}

// Whether `text` shows whole in the line edit `box`.
bool showsWhole(const QLineEdit &box, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    // A line edit keeps two pixels clear on either side of its text.
    const int room = contents.width() - box.textMargins().left() - box.textMargins().right() - 2 * 2;
    return box.fontMetrics().horizontalAdvance(text) <= room;
}

} // namespace

void Form1::fitStatusToolTip()
{
    // A message wider than the line is read whole from its tooltip.
    const QString text = m_text1->text();
    m_text1->setToolTip(showsWhole(*m_text1, text) ? QString() : text);
}

void Form1::setStatus(const QString &text, int colour)
{
    // A SoundFont problem stands over the selection's news until it is
    // solved: no file can be converted meanwhile. A run tells its own news.
    if (m_soundFontProblem && !m_conversion.runUnderWay()) {
        if (const QString problem = m_soundFontProblem(); !problem.isEmpty()) {
            showStatus(problem, conversion::Rouge);
            return;
        }
    }
    showStatus(text, colour);
}

void Form1::showStatus(const QString &text, int colour)
{
    m_text1->setText(text);
    // A long message shows from its beginning.
    m_text1->setCursorPosition(0);
    const QColor textColour = statusColour(colour);
    if (!textColour.isValid())
        return;
    QPalette palette = m_text1->palette();
    palette.setColor(QPalette::Text, textColour);
    m_text1->setPalette(palette);
}

void Form1::clearStatusText()
{
    m_text1->clear();
}

void Form1::setLabel2(const QString &text)
{
    m_label2->setText(text);
}

void Form1::setLabel3(const QString &text)
{
    m_label3->setText(text);
}

void Form1::setLabel5(const QString &text)
{
    m_label5->setText(text);
}

void Form1::setButtonEnabled(conversion::Button button, bool enabled)
{
    commandButton(button)->setEnabled(enabled);
}

void Form1::hideSSCommand9()
{
    commandButton(conversion::Button::Microphone)->hide();
}

void Form1::setSliderMaximum(int maximum)
{
    m_slider1->setMaximum(maximum);
}

void Form1::setSliderValue(int value)
{
    m_slider1->setValue(value);
}

int Form1::listCount() const
{
    return m_list1->count();
}

QString Form1::listEntry(int index) const
{
    return entryPath(m_list1->item(index));
}

void Form1::clearList()
{
    m_list1->clear();
}

bool Form1::optionChosen(conversion::Option option) const
{
    return optionButton(option)->isChecked();
}

void Form1::chooseOption(conversion::Option option)
{
    optionButton(option)->setChecked(true);
}

void Form1::setPointer(int pointer)
{
    // The pointer holds over the whole window, the status line's text cursor included.
    switch (pointer) {
    case conversion::PointerHourglass:
        setCursor(Qt::WaitCursor);
        m_text1->setCursor(Qt::WaitCursor);
        break;
    case conversion::PointerArrowHourglass:
        setCursor(Qt::BusyCursor);
        m_text1->setCursor(Qt::BusyCursor);
        break;
    default:
        unsetCursor();
        m_text1->setCursor(Qt::IBeamCursor);
        break;
    }
}

void Form1::processEvents(std::chrono::milliseconds atMost)
{
    // A loop of its own sleeps until an event or the time comes: a pause costs
    // no processor time.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(atMost);
    loop.exec();
}

void Form1::closeSecondaryWindows()
{
    if (m_form2)
        m_form2->close();
    if (m_form3)
        m_form3->close();
}

void Form1::closeMainWindow()
{
    close();
}
