// The real message boxes: a confirmation kept clear of a given area, and
// every box and data label showing its text as plain text.

#include <QLabel>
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
    void messagesShowTheirTextAsTyped_data();
    void messagesShowTheirTextAsTyped();
    void labelsShowDataAsPlainText();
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

void DialogsTest::messagesShowTheirTextAsTyped_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"information", "error", "confirm", "confirmClearOf", "yesNo"})
        QTest::newRow(kind) << QString(kind);
}

// A title that looks like markup, in a message with line breaks: the box
// shows the tag, the quotes and the breaks as they are.
void DialogsTest::messagesShowTheirTextAsTyped() {
    QFETCH(QString, kind);
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    bool rich = true;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                rich = label->textFormat() != Qt::PlainText;
            box->done(0);
        }
    });
    const QString text = "<b>&\"'#TITLE# HOSTILE\ralready on loan\r\nborrowed by: X";
    ui::MessageBoxDialogs dialogs;
    if (kind == "information") dialogs.information(&parent, text);
    if (kind == "error") dialogs.error(&parent, text);
    if (kind == "confirm") dialogs.confirm(&parent, text);
    if (kind == "confirmClearOf") dialogs.confirmClearOf(&parent, text, QRect(0, 0, 10, 10));
    if (kind == "yesNo") dialogs.yesNo(&parent, text);
    QCOMPARE(shown, QString("<b>&\"'#TITLE# HOSTILE\nalready on loan\nborrowed by: X"));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!rich);
}

void DialogsTest::labelsShowDataAsPlainText() {
    ui::showLabelsAsPlainText(qApp);
    ui::showLabelsAsPlainText(qApp);  // once is enough; a second call changes nothing
    QWidget window;
    auto* data = new QLabel("<b>&\"'#TITLE# HOSTILE", &window);
    auto* markup = new QLabel(&window);
    markup->setTextFormat(Qt::RichText);
    markup->setText("<a href=\"open\">link</a>");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(data->textFormat(), Qt::PlainText);
    QCOMPARE(markup->textFormat(), Qt::RichText);
    // A label made after the window was shown is set as it is shown.
    auto* later = new QLabel("<i>later</i>", &window);
    later->show();
    QCOMPARE(later->textFormat(), Qt::PlainText);
    // Shown as typed: as wide as its characters, tags included.
    QVERIFY(data->sizeHint().width() > data->fontMetrics().horizontalAdvance("&\"'#TITLE# HOSTILE"));
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
