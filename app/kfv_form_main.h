#pragma once
// The main window. For now a shell with the program's title.

#include <QMainWindow>

class TKFVFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TKFVFormMain(QWidget *parent = nullptr);
};
