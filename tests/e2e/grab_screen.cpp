// Saves what the X display shows (the whole screen, or one window given by its id, or a part
// of that window given as X Y WIDTH HEIGHT) as a PNG.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: grab_screen OUT.png [WINDOW-ID [X Y WIDTH HEIGHT]]\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const WId window = argc >= 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
    int part[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 7 && i < 4; ++i) {
        part[i] = std::atoi(argv[3 + i]);
    }
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(window, part[0], part[1], part[2], part[3]);
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
