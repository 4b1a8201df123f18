#include "mainwindow/clicklist.h"

ClickList::ClickList(QWidget *parent)
    : QListWidget(parent)
{
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!m_inDoubleClick)
            emit entryClicked(index.row());
    });
}

void ClickList::mousePressEvent(QMouseEvent *event)
{
    m_inDoubleClick = false;
    QListWidget::mousePressEvent(event);
}

void ClickList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The view treats a double click away from the entry first pressed as a
    // new press, whose release would be a second click: the flag is set after.
    QListWidget::mouseDoubleClickEvent(event);
    m_inDoubleClick = true;
}

void ClickList::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    m_inDoubleClick = false;
}
