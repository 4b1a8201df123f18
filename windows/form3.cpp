/*
 * Builds the read-me window and fills it once, while it is being constructed. The controls are set
 * up first, then the tab order, focus and position, and at the end the file is loaded into the
 * text box. A file that cannot be opened leaves a message in the same box, so the window has text
 * to show in that case too.
 */
#include "windows/form3.h"

#include "windows/fonts.h"
#include "windows/icons.h"
#include "windows/placement.h"
#include "windows/windowflags.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QTextEdit>

Form3::Form3(const QString &readMe, QWidget *parent)
    : QWidget(parent, fixedWindowFlags())
    , m_richTextBox1(new QTextEdit(this))
    , m_command1(new QPushButton(this))
{
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Form3"));
    setWindowIcon(picture("notepad"));
    setBackground(this, QColor(64, 0, 64));
    // At 15 twips a pixel this is 443 by 276 pixels.
    setFixedSize(twips(6645), twips(4140));

    m_richTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
    m_richTextBox1->setPalette(standardPalette());
    m_richTextBox1->setGeometry(twipsRect(120, 120, 6375, 3495));
    m_richTextBox1->setFont(fonts::msSansSerif(8.5, false));
    // Must come before the interaction flags below: setReadOnly resets them and would drop
    // selection by keyboard.
    m_richTextBox1->setReadOnly(true);
    // Read-only, yet reachable from the keyboard so that the arrows scroll the text.
    m_richTextBox1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_richTextBox1->setFocusPolicy(Qt::StrongFocus);
    m_richTextBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_richTextBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_richTextBox1->setLineWrapMode(QTextEdit::WidgetWidth);
    m_richTextBox1->setLocale(QLocale(QLocale::French, QLocale::France));

    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setPalette(standardPalette());
    m_command1->setGeometry(twipsRect(2520, 3720, 1575, 375));
    m_command1->setText(QStringLiteral("O K"));
    m_command1->setFont(fonts::msSerif(12, true));
    m_command1->setDefault(true);
    connect(m_command1, &QPushButton::clicked, this, &QWidget::close);

    // Tab order follows creation by default, which would put the text box before the button.
    setTabOrder(m_command1, m_richTextBox1);
    m_command1->setFocus();

    centreOnScreen(this);
    showReadMe(readMe);
}

void Form3::showReadMe(const QString &path)
{
    QFile file(path);
    // Opening fails for a missing file, a directory or one without read permission, and all of
    // them end in the message below. Text mode turns CRLF line ends into plain line feeds.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Set as plain text, so markup in the file is shown as written.
        m_richTextBox1->setPlainText(QString::fromUtf8(file.readAll()));
        return;
    }
    m_richTextBox1->setPlainText(QStringLiteral("Le fichier Lisez.moi est introuvable ou illisible. "
                                                "Il a été cherché ici : %1")
                                     .arg(QDir::toNativeSeparators(path)));
}
