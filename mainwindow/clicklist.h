#pragma once

#include <QListWidget>

// A list box that tells each click on an entry once. The second click of a
// double click is part of that double click, not a new click, even when the
// first click removed the entry under the pointer or the second press lands on
// the next entry.
class ClickList : public QListWidget {
    Q_OBJECT
public:
    explicit ClickList(QWidget *parent = nullptr);

signals:
    // A mouse click that pressed and released on the entry `row`.
    void entryClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // From a double click to the release that ends it.
    bool m_inDoubleClick = false;
};
