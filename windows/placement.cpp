#include "windows/placement.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QtMath>

namespace {

qreal logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

int twips(int value)
{
    return qRound(value * logicalDpi() / 1440.0);
}

QRect twipsRect(int left, int top, int width, int height)
{
    // Converting the edges rather than the sizes keeps adjacent controls adjacent at any dpi.
    const int x = twips(left);
    const int y = twips(top);
    return QRect(x, y, twips(left + width) - x, twips(top + height) - y);
}

namespace {

// Moves the window so that its frame, as far as it is known, has the screen's middle.
void moveToMiddle(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

// The window system adds the frame when the window is shown, at once or a
// little later: until then the window is centred without it. Centres the
// window again whenever its frame turns out other than the one it was centred
// with, until it has been moved elsewhere.
class FrameCentring : public QObject {
    Q_OBJECT
public:
    explicit FrameCentring(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    void centre()
    {
        moveToMiddle(m_window);
        m_placedAt = m_window->pos();
        m_frame = m_window->frameGeometry().size();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched != m_window || (type != QEvent::Show && type != QEvent::Move))
            return false;
        if (m_window->pos() != m_placedAt)
            deleteLater();
        else if (m_window->frameGeometry().size() != m_frame)
            centre();
        return false;
    }

private:
    QWidget *const m_window;
    QPoint m_placedAt;
    QSize m_frame;
};

} // namespace

void centreOnScreen(QWidget *window)
{
    auto *centring = window->findChild<FrameCentring *>(QString(), Qt::FindDirectChildrenOnly);
    if (!centring)
        centring = new FrameCentring(window);
    centring->centre();
}

QPalette standardPalette()
{
    QPalette palette = QApplication::palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r == QPalette::NoRole)
                continue;
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    return palette;
}

void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    setBackground(widget, background);
    setTextColour(widget, text);
}

void setBackground(QWidget *widget, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget *widget, const QColor &text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

#include "placement.moc"
