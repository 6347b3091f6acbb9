// The console under its skin: the graph's sunken edge in the skin's shades, and a visible
// focus mark on every control the Tab key reaches.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "console/fleetwingdlg.h"
#include "consoletesting.h"
#include "qtapp.h"

namespace {

// EXPECT rather than ASSERT: an unreadable skin is reported, and the caller gets an empty string.
QString Skin() {
    QFile skin(QStringLiteral(":/res/SKINMAGIC/DEFAULT"));
    EXPECT_TRUE(skin.open(QIODevice::ReadOnly));
    return QString::fromUtf8(skin.readAll());
}

// The colours the skin's rule for the graph gives its properties, by property name.
std::map<QString, QColor> GraphShades(const QString& skin) {
    std::map<QString, QColor> shades;
    const qsizetype start = skin.indexOf(QStringLiteral("CHistogramCtrl {"));
    const QString rule = skin.mid(start, skin.indexOf(QLatin1Char('}'), start) - start);
    static const QRegularExpression property(
        QStringLiteral(R"(qproperty-(\w+):\s*(#[0-9a-fA-F]{6}))"));
    for (auto it = property.globalMatch(rule); it.hasNext();) {
        const auto match = it.next();
        shades[match.captured(1)] = QColor(match.captured(2));
    }
    return shades;
}

using consoletest::RunConsole;

// Unlike the Console fixture, this one creates the client's program file, so the chosen client is
// really present.
class ConsoleSkin : public consoletest::ConsoleHome {
protected:
    void SetUp() override {
        ConsoleHome::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ::setenv("WINEPREFIX", (m_dir + "/wine").c_str(), 1);
        // A client installed and chosen before: the switch and Run start enabled.
        std::filesystem::create_directories(m_dir + "/wine/drive_c/BitComet");
        std::ofstream(m_dir + "/wine/drive_c/BitComet/BitComet.exe") << "MZ";
        std::ofstream(m_dir + "/wine/user.reg")
            << "WINE REGISTRY Version 2\n\n[Software\\\\BitComet] 1\n@=\"C:\\\\BitComet\"\n";
        StoreChosenClient(" BitComet");
    }
};

// Each ring of the 2-pixel edge, on every side, is the skin's shade; none is the palette's.
TEST_F(ConsoleSkin, TheGraphsEdgeUsesTheSkinsShades) {
    const QString skin = Skin();
    const auto shades = GraphShades(skin);
    for (const char* name : {"edgeDark", "edgeShadow", "edgeLight", "edgeMidlight", "focusMark"}) {
        // A map holds each key at most once, so a count of 1 just proves the skin defines that
        // property.
        ASSERT_EQ(shades.count(QString::fromLatin1(name)), 1u) << name;
    }
    CFleetwingDlg dlg;
    dlg.setStyleSheet(skin);
    RunConsole(dlg, [&shades](CFleetwingDlg& d) {
        d.m_histogram.SetSpeed(0);
        // Focus goes to the dialog so the first grab shows the graph without the focus mark.
        d.setFocus();
        const QImage edge = d.m_histogram.grab().toImage();
        const int right = edge.width() - 1;
        const int bottom = edge.height() - 1;
        const int midX = edge.width() / 2;
        const int midY = edge.height() / 2;
        // The outer ring is dark on the left and top and light on the right and bottom. The inner
        // ring pairs shadow with midlight, giving a sunken edge. For a width of 200, right is 199
        // and its inner ring is 198.
        const struct {
            const char* ring;
            QPoint at;
        } rings[] = {
            {"edgeDark", {0, midY}},
            {"edgeDark", {midX, 0}},
            {"edgeShadow", {1, midY}},
            {"edgeShadow", {midX, 1}},
            {"edgeLight", {right, midY}},
            {"edgeLight", {midX, bottom}},
            {"edgeMidlight", {right - 1, midY}},
            {"edgeMidlight", {midX, bottom - 1}},
        };
        // Each ring's colour is also checked against the application palette's Light and Midlight,
        // by colour name.
        const QPalette system = QGuiApplication::palette();
        for (const auto& r : rings) {
            SCOPED_TRACE(::testing::Message() << r.ring << " at " << r.at.x() << "," << r.at.y());
            const QColor seen = edge.pixelColor(r.at);
            EXPECT_EQ(seen.name(), shades.at(QString::fromLatin1(r.ring)).name());
            for (const auto role : {QPalette::Light, QPalette::Midlight}) {
                EXPECT_NE(seen.name(), system.color(role).name()) << "the palette's light shade";
            }
        }
        // With the focus, the outer ring all round is the focus mark.
        d.m_histogram.setFocus();
        // A window that is not active may refuse the focus. The focused check is then skipped
        // instead of failing.
        ASSERT_TRUE(d.m_histogram.hasFocus() || !d.isActiveWindow());
        if (d.m_histogram.hasFocus()) {
            const QImage focused = d.m_histogram.grab().toImage();
            for (const QPoint at :
                 {QPoint(0, midY), QPoint(right, midY), QPoint(midX, 0), QPoint(midX, bottom)}) {
                EXPECT_EQ(focused.pixelColor(at).name(),
                          shades.at(QStringLiteral("focusMark")).name());
            }
            // With the focus, only the outer ring changes; the inner left ring keeps its shadow
            // shade.
            EXPECT_EQ(focused.pixelColor(1, midY).name(),
                      shades.at(QStringLiteral("edgeShadow")).name());
        }
        d.EndDialog(0);
    });
}

// Every control the Tab key reaches looks different with the focus than without it.
TEST_F(ConsoleSkin, EveryFocusableControlShowsTheFocus) {
    CFleetwingDlg dlg;
    dlg.setStyleSheet(Skin());
    RunConsole(dlg, [](CFleetwingDlg& d) {
        // The graph and the meter timer are stopped so that the two grabs of each control differ
        // only in the focus.
        d.m_histogram.SetSpeed(0);
        d.KillTimer(CFleetwingDlg::kMeterTimer);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QList<QWidget*> focusable;
        for (QWidget* w : d.findChildren<QWidget*>()) {
            // A widget is kept if Tab can reach it directly and it belongs to this window. Proxied
            // widgets and a combo box's own child widgets are left out.
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
                w->focusProxy() == nullptr &&
                qobject_cast<QComboBox*>(w->parentWidget()) == nullptr && w->window() == &d) {
                focusable << w;
            }
        }
        // Each of these controls must be among the Tab-reachable ones.
        for (const int id : {1000, 1001, 1007, 1028, 1030, 1034}) {
            EXPECT_TRUE(focusable.contains(d.GetDlgItem(id))) << id << " not reached by Tab";
        }
        for (QWidget* control : focusable) {
            SCOPED_TRACE(control->property("ctrlId").toInt());
            // Focus first goes to a different control: the last one when this control is the
            // first, otherwise the first.
            QWidget* other = control == focusable.front() ? focusable.back() : focusable.front();
            other->setFocus(Qt::TabFocusReason);
            // The grab area extends 3 px on every side, so focus marks drawn just outside the
            // control are included.
            const QRect area = control->geometry().adjusted(-3, -3, 3, 3);
            const QImage without = d.grab(area).toImage();
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QImage with = d.grab(area).toImage();
            EXPECT_NE(with, without) << "no focus mark";
        }
        d.EndDialog(0);
    });
}

}  // namespace
