// The real message boxes' placement: a confirmation kept clear of a given area.

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "ui/dialogs.h"

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void placeClearOf_data();
    void placeClearOf();
    void confirmationLeavesTheAreaUncovered();
};

void DialogsTest::placeClearOf_data() {
    QTest::addColumn<QRect>("keep");
    QTest::addColumn<QPoint>("expected");
    // A 300 x 120 box on a 1280 x 800 screen.
    QTest::newRow("room below") << QRect(480, 345, 320, 132) << QPoint(490, 485);
    QTest::newRow("room only above") << QRect(480, 700, 320, 90) << QPoint(490, 572);
    QTest::newRow("no room") << QRect(0, 100, 1280, 650) << QPoint(11, 22);
    QTest::newRow("kept on the screen sideways") << QRect(1200, 100, 60, 20) << QPoint(980, 128);
}

void DialogsTest::placeClearOf() {
    QFETCH(QRect, keep);
    QFETCH(QPoint, expected);
    QCOMPARE(ui::placeClearOf(QSize(300, 120), keep, QRect(0, 0, 1280, 800), QPoint(11, 22)),
             expected);
}

void DialogsTest::confirmationLeavesTheAreaUncovered() {
    QWidget parent;
    parent.resize(600, 500);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const QRect keep(parent.mapToGlobal(QPoint(200, 150)), QSize(200, 80));
    QRect boxAt;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxAt = box->frameGeometry();
            box->reject();
        }
    });
    ui::MessageBoxDialogs dialogs;
    QVERIFY(!dialogs.confirmClearOf(&parent, "Are you sure, you want to close/exit?", keep));
    QVERIFY(boxAt.isValid());
    QVERIFY2(!boxAt.intersects(keep), "the question covers the area");
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
