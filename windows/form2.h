#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The about window " A propos": a credit line above an "OK" button. It is
// created when shown and destroyed when closed.
class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(QWidget *parent = nullptr);

private:
    QLabel *m_label1;
    QPushButton *m_command1;
};
