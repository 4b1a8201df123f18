/*
 * Builds the about window entirely in its constructor. The window's own font, colour and fixed
 * size come first, then the label and the button, and last the focus and the position. The
 * button's click is wired to close(), which also deletes the window.
 */
#include "windows/form2.h"

#include "windows/fonts.h"
#include "windows/icons.h"
#include "windows/placement.h"
#include "windows/windowflags.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

Form2::Form2(QWidget *parent)
    : QWidget(parent, fixedWindowFlags())
    , m_label1(new QLabel(this))
    , m_command1(new QPushButton(this))
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" A propos"));
    setWindowIcon(picture("eye"));
    // The label and the button set no font of their own and inherit this one.
    setFont(fonts::msSerif(12, true));
    setBackground(this, QColor(0, 255, 255));
    // At 15 twips a pixel, 3270 by 1725 is 218 by 115 pixels.
    setFixedSize(twips(3270), twips(1725));

    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setPalette(standardPalette());
    m_label1->setGeometry(twipsRect(120, 120, 3015, 1095));
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setWordWrap(true);
    m_label1->setText(
        QStringLiteral("midiwav " MIDIWAV_VERSION " : joue des fichiers MIDI et les enregistre en fichiers WAV."));
    // Comes after the standard palette, which would otherwise replace these two colours.
    setColours(m_label1, QColor(255, 255, 0), QColor(192, 0, 0));

    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setPalette(standardPalette());
    m_command1->setGeometry(twipsRect(1080, 1320, 1095, 375));
    m_command1->setText(QStringLiteral("OK"));
    m_command1->setDefault(true);
    connect(m_command1, &QPushButton::clicked, this, &QWidget::close);

    m_command1->setFocus();
    // Centring needs the final size, so it follows setFixedSize.
    centreOnScreen(this);
}
