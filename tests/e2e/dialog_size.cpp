// Prints the client size, in pixels on the current display, that a dialog template gets:
// what the program's window must measure. Given a control identifier too, prints where that
// control stands in the client area instead: "x y width height".
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>

#include "platform/widgets/dialogbuilder.h"
#include "res/init_resources.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: dialog_size TEMPLATE-NUMBER [CONTROL-ID]\n");
        return 2;
    }
    const long id = std::strtol(argv[1], nullptr, 10);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InitFleetwingResources();
    QDialog dialog;
    if (!win::BuildDialog(&dialog, static_cast<win::WORD>(id))) {
        std::fprintf(stderr, "no dialog template %ld\n", id);
        return 1;
    }
    if (argc == 3) {
        const QWidget* control = win::GetDlgItem(&dialog, std::atoi(argv[2]));
        if (control == nullptr) {
            std::fprintf(stderr, "no control %s\n", argv[2]);
            return 1;
        }
        const QRect r = control->geometry();
        std::printf("%d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        return 0;
    }
    std::printf("%dx%d\n", dialog.width(), dialog.height());
    return 0;
}
