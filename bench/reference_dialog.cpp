// The reference for the console's running costs: a bare Qt dialog that plays one GIF with
// QLabel and QMovie, nothing else.
//
//   reference_dialog GIF-FILE
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference_dialog GIF-FILE\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Reference dialog"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    layout->addWidget(label);
    QMovie movie(QString::fromLocal8Bit(argv[1]));
    if (!movie.isValid()) {
        std::fprintf(stderr, "reference_dialog: %s is no picture\n", argv[1]);
        return 1;
    }
    label->setMovie(&movie);
    movie.start();
    dialog.show();
    return app.exec();
}
