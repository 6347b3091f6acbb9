// The reference for the console's running costs: a bare Qt dialog that plays one GIF with
// QLabel and QMovie, nothing else.
//
//   reference_dialog [--text] GIF-FILE
//
// With --text the dialog also shows one line of text: the least any window that draws text pays
// (the font set-up at start, the text stack in memory), shown beside the figures for what it
// explains.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    const bool withText = argc == 3 && std::strcmp(argv[1], "--text") == 0;
    if (argc != 2 && !withText) {
        std::fprintf(stderr, "usage: reference_dialog [--text] GIF-FILE\n");
        return 2;
    }
    const char* gif = argv[argc - 1];
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Reference dialog"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    layout->addWidget(label);
    if (withText) {
        layout->addWidget(new QLabel(QStringLiteral("Reference dialog"), &dialog));
    }
    QMovie movie(QString::fromLocal8Bit(gif));
    if (!movie.isValid()) {
        std::fprintf(stderr, "reference_dialog: %s is no picture\n", gif);
        return 1;
    }
    label->setMovie(&movie);
    movie.start();
    dialog.show();
    return app.exec();
}
