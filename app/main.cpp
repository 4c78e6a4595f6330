#include "app/kfv_form_main.h"
#include "app/kfv_main_sequence.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return KfvRunMainSequence(app, [](TKFVFormMain &) { return QApplication::exec(); });
}
