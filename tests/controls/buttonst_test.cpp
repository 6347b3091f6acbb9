// Tooltip buttons: one tip per button whatever the calls, shown only while active, and a double
// click that counts as two clicks.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

#include "controls/buttonst.h"
#include "platform/widgets/dialogbuilder.h"
#include "qtapp.h"

namespace {

// A plain dialog holding one button with control id 1030, for CButtonST to take over.
struct Dialog {
    Dialog() {
        button = new QPushButton(QStringLiteral("Run"), &dialog);
        win::SetDlgCtrlID(button, 1030);
        dialog.resize(200, 100);
        button->setGeometry(10, 10, 100, 30);
    }
    QDialog dialog;
    QPushButton* button;
};

// Clears any visible tip, sends a tooltip help event at (5, 5) on the button, and returns the tip
// shown, or an empty string if none is.
QString TipShownFor(QPushButton* button) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(ButtonST, KeepsOneTipWithTheLastText) {
    Dialog d;
    CButtonST tip;
    ASSERT_TRUE(tip.SubclassDlgItem(1030, &d.dialog));
    // Taking over an id that no control in the dialog has fails.
    EXPECT_FALSE(tip.SubclassDlgItem(4242, &d.dialog));
    // A null text adds no tool, so the count stays 0.
    tip.SetTip(nullptr, true);
    EXPECT_EQ(tip.ToolCount(), 0);
    tip.SetTip("Run", true);
    tip.SetTip("Run P2P Application", true);
    // Calling SetTip again replaces the text without adding a second tool.
    EXPECT_EQ(tip.ToolCount(), 1);
    EXPECT_EQ(tip.TipText(), QStringLiteral("Run P2P Application"));
}

TEST(ButtonST, ShowsItsTipOnlyWhileActive) {
    Dialog d;
    d.dialog.show();
    CButtonST tip;
    ASSERT_TRUE(tip.SubclassDlgItem(1030, &d.dialog));
    EXPECT_TRUE(TipShownFor(d.button).isEmpty()) << "a button without a text shows nothing";
    tip.SetTip("Run P2P Application", false);
    // A tip set inactive shows nothing, although its text is there.
    EXPECT_TRUE(TipShownFor(d.button).isEmpty());
    tip.SetTip("Run P2P Application", true);
    EXPECT_EQ(TipShownFor(d.button), QStringLiteral("Run P2P Application"));
    QToolTip::hideText();
}

TEST(ButtonST, DoubleClickGivesTwoClicks) {
    Dialog d;
    d.dialog.show();
    CButtonST tip;
    ASSERT_TRUE(tip.SubclassDlgItem(1030, &d.dialog));
    int clicks = 0;
    QObject::connect(d.button, &QPushButton::clicked, [&] { ++clicks; });
    // A double click arrives as press, release, double click, release.
    const QPointF at(5, 5);
    const QPointF global = d.button->mapToGlobal(at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, at, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(d.button, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The double-click event must count as a press of its own, so the second release makes a
    // second click.
    EXPECT_EQ(clicks, 2);
}

}  // namespace
