#pragma once

#include <QWidget>

class QPushButton;
class QTextEdit;

// The read-me window: shows the file "Lisez.moi" of the program directory,
// read-only. It is created when shown and destroyed when closed.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(QWidget *parent = nullptr);

private:
    void showReadMe(const QString &path);

    QTextEdit *m_richTextBox1;
    QPushButton *m_command1;
};
