// Watches a rectangle of the X display and reports how fast its picture changes: samples it
// every 10 ms for the given time and prints "changes N period MS", where MS is the median time
// between two changes (0 when it changed fewer than twice). Tells the level pictures of the
// console apart, which share their frames and differ in their frame delay.
//   usage: picture_period X Y WIDTH HEIGHT SECONDS [ENOUGH]
// With ENOUGH, it stops early once it has seen that many changes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: picture_period X Y WIDTH HEIGHT SECONDS [ENOUGH]\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int w = std::atoi(argv[3]);
    const int h = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    const int enough = argc == 7 ? std::atoi(argv[6]) : 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    QScreen* screen = QGuiApplication::primaryScreen();
    QByteArray last;
    std::vector<double> changes;
    while (Clock::now() < end && (enough == 0 || static_cast<int>(changes.size()) < enough)) {
        const QImage image = screen->grabWindow(0, x, y, w, h).toImage();
        const QByteArray sum = QCryptographicHash::hash(
            QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()),
                                    static_cast<qsizetype>(image.sizeInBytes())),
            QCryptographicHash::Md5);
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!last.isEmpty() && sum != last) {
            changes.push_back(now);
        }
        last = sum;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        gaps.push_back(changes[i] - changes[i - 1]);
    }
    double period = 0;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2),
                         gaps.end());
        period = gaps[gaps.size() / 2];
    }
    std::printf("changes %zu period %.0f\n", changes.size(), period);
    return 0;
}
