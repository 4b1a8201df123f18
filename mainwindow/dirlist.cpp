/*
 * Holds one absolute, cleaned path and rebuilds the whole list from it at each change. fill()
 * stores every entry's path and depth as item data: the delegate turns the depth into an indent,
 * and activation hands the path to setPath(). The constructor calls fill() directly, so the
 * starting directory raises no changed().
 */
#include "mainwindow/dirlist.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int DepthRole = Qt::UserRole + 1;
constexpr int IndentStep = 8;

// Shifts each entry right by its depth in the tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so the entry gets narrower instead of running past the right
        // edge.
        shifted.rect.setLeft(shifted.rect.left() + indent(index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The width must grow by the same indent, or the view would underestimate how far deep
        // entries reach; depth 3 adds 24 pixels.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
    }

private:
    static int indent(const QModelIndex &index) { return index.data(DepthRole).toInt() * IndentStep; }
};

QString childPath(const QString &directory, const QString &name)
{
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

} // namespace

DirList::DirList(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    current = QDir::currentPath();
    fill();
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { setPath(item->data(PathRole).toString()); });
}

QString DirList::path() const
{
    return current;
}

void DirList::setPath(const QString &directory)
{
    // Cleaned so that equal places compare equal: from "/home/u", ".." gives "/home". The work is
    // on the text alone, so symbolic links are not resolved.
    const QString wanted = QDir::cleanPath(QDir(current).absoluteFilePath(directory));
    if (wanted == current)
        return;
    current = wanted;
    fill();
    // Raised last, so a receiver that calls path() gets the new directory.
    emit changed();
}

QString DirList::entryPath(int index) const
{
    const QListWidgetItem *entry = item(index);
    return entry ? entry->data(PathRole).toString() : QString();
}

void DirList::fill()
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon &icon, const QString &text, const QString &path, int depth) {
        auto *entry = new QListWidgetItem(icon, text, this);
        entry->setData(PathRole, path);
        entry->setData(DepthRole, depth);
    };

    // "/home/u" gives "/" at depth 0, "/home" at 1 and "/home/u" at 2, with its subdirectories at
    // 3. For the root there are no names, and "/" itself is the current directory.
    const QStringList names = current.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString ancestor = QStringLiteral("/");
    add(open, ancestor, ancestor, 0);
    for (int depth = 0; depth < names.size(); ++depth) {
        ancestor = childPath(ancestor, names[depth]);
        add(open, names[depth], ancestor, depth + 1);
    }
    // Must come before the subdirectories are added, while the last row is still the current
    // directory.
    setCurrentRow(count() - 1);

    // An unreadable directory lists no subdirectory; its ancestors stay.
    const QStringList subdirectories =
        QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString &name : subdirectories)
        add(closed, name, childPath(current, name), names.size() + 1);
}
