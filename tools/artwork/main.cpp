// fw_artwork: draws the program's artwork and writes it into a folder.
//
//   fw_artwork <folder> [--contact-sheet <file.png>]
//   fw_artwork --icons <folder>   the icon as PNG files for the desktop's icon theme:
//                                 <folder>/<n>x<n>/apps/fleetwing.png for each size
//
// Runs with Qt's offscreen platform whatever the environment says, so it needs no display.
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "tools/artwork/artwork.h"
#include "tools/artwork/wingmark.h"

namespace {

// The sizes the desktop's icon theme asks for: menus, panels, launchers and large views.
constexpr int kThemeSizes[] = {16, 32, 48, 256};

int WriteThemeIcons(const QString& folder) {
    for (const int size : kThemeSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = dir + QStringLiteral("/fleetwing.png");
        if (!QDir().mkpath(dir) || !artwork::AppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "fw_artwork: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    if (!arguments.isEmpty() && arguments[0] == QStringLiteral("--icons")) {
        if (arguments.size() != 2) {
            std::fprintf(stderr, "usage: fw_artwork --icons <folder>\n");
            return 2;
        }
        return WriteThemeIcons(arguments[1]);
    }
    QString folder;
    QString sheet;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--contact-sheet") && i + 1 < arguments.size()) {
            sheet = arguments[++i];
        } else if (folder.isEmpty() && !arguments[i].startsWith(QLatin1Char('-'))) {
            folder = arguments[i];
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr,
                     "usage: fw_artwork <folder> [--contact-sheet <file.png>]\n"
                     "       fw_artwork --icons <folder>\n");
        return 2;
    }

    try {
        QString error;
        if (!artwork::WriteArtwork(artwork::MakeArtwork(), folder, &error)) {
            std::fprintf(stderr, "fw_artwork: %s\n", qPrintable(error));
            return 1;
        }
        if (!sheet.isEmpty() && !artwork::ContactSheet(folder).save(sheet, "PNG")) {
            std::fprintf(stderr, "fw_artwork: cannot write %s\n", qPrintable(sheet));
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "fw_artwork: %s\n", failure.what());
        return 1;
    }
    return 0;
}
