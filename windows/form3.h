#pragma once

#include <QWidget>

class QPushButton;
class QTextEdit;

// The read-me window: shows the read-me file "Lisez.moi" it is given,
// read-only. It is created when shown and destroyed when closed.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(const QString &readMe, QWidget *parent = nullptr);

private:
    void showReadMe(const QString &path);

    QTextEdit *m_richTextBox1;
    QPushButton *m_command1;
};
