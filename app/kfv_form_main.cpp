#include "app/kfv_form_main.h"

TKFVFormMain::TKFVFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("KFVFormMain"));
    setWindowTitle(QStringLiteral("KelvoPDF Folvane"));
}
