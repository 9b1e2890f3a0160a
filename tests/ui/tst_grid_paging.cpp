// The table grid model fetches its pages by key: every page holds the rows an
// offset read of the same order holds, scrolling to a row still finds it,
// and rows deleted or added before the rows shown neither hide a row nor
// show one twice.

#include <QAbstractItemModelTester>
#include <QtTest>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.h"
#include "store/connection.h"
#include "store/table.h"
#include "support/fixture.h"
#include "ui/grid_models.h"

namespace {

// One copy as put in.
struct Copy {
    std::string code, title, room, rack, row;
    std::int64_t rowId = 0;
};

struct Library {
    testing_support::TempInstallation inst;
    store::Connection db{"dbTOVIRAK"};
    std::vector<Copy> copies;

    Library() {
        db.setFileName(inst.library());
        db.setMultiUser(true);
        db.open();
    }

    // `count` copies whose titles, rooms and racks repeat in several cases,
    // so that many rows share a key and the row id orders them.
    void addCopies(int count) {
        static const char* titles[] = {"alpha", "Alpha", "BETA", "beta", "Gamma", "delta", ""};
        static const char* rooms[] = {"a", "A", "b"};
        static const char* racks[] = {"R1", "r1", "R2"};
        store::Table t(db, "tBUKU");
        t.open();
        store::Transaction tx(db);
        for (int i = 0; i < count; ++i) {
            Copy c{"K" + std::to_string(1000 + (i * 7919) % 9000), titles[i % 7], rooms[i % 3], racks[(i / 3) % 3],
                   std::to_string(i % 4)};
            t.insert();
            t.setString("KDBARANG", c.code);
            t.setString("TITLE", c.title);
            t.setString("CNKLS", c.room);
            t.setString("CNRAK", c.rack);
            t.setString("CNBRS", c.row);
            t.post();
            c.rowId = t.rowId();
            copies.push_back(c);
        }
        tx.commit();
    }

    // The row ids in the order of an index (case-blind keys, then row id),
    // worked out from the rows put in.
    std::vector<std::int64_t> order(const QString& index) const {
        auto key = [&](const Copy& c) {
            auto u = [](const std::string& s) { return core::asciiUpper(s); };
            if (index == "iTitle") return std::tuple(u(c.title), std::string(), std::string(), c.rowId);
            if (index == "iKodeBuku") return std::tuple(u(c.code), std::string(), std::string(), c.rowId);
            if (index == "ilOPNAME") return std::tuple(u(c.room), u(c.rack), u(c.row), c.rowId);
            return std::tuple(std::string(), std::string(), std::string(), c.rowId);
        };
        std::vector<Copy> sorted = copies;
        std::sort(sorted.begin(), sorted.end(), [&](const Copy& a, const Copy& b) { return key(a) < key(b); });
        std::vector<std::int64_t> ids;
        for (const auto& c : sorted) ids.push_back(c.rowId);
        return ids;
    }
};

std::vector<std::int64_t> shownIds(const ui::TableModel& model) {
    std::vector<std::int64_t> ids;
    for (int r = 0; r < model.rowCount(); ++r) ids.push_back(model.rowIdAt(r));
    return ids;
}

}  // namespace

class GridPagingTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageHoldsTheRowsOfAnOffsetRead_data();
    void everyPageHoldsTheRowsOfAnOffsetRead();
    void changesBeforeTheShownRowsNeitherHideNorRepeatRows_data();
    void changesBeforeTheShownRowsNeitherHideNorRepeatRows();
};

void GridPagingTest::everyPageHoldsTheRowsOfAnOffsetRead_data() {
    QTest::addColumn<QString>("index");
    QTest::newRow("title, duplicate keys in several cases") << "iTitle";
    QTest::newRow("item code") << "iKodeBuku";
    QTest::newRow("shelf place, three keys") << "ilOPNAME";
    QTest::newRow("stored order") << "";
}

void GridPagingTest::everyPageHoldsTheRowsOfAnOffsetRead() {
    QFETCH(QString, index);
    Library lib;
    lib.addCopies(1030);
    store::Table books(lib.db, "tBUKU");
    books.setIndexName(index.toStdString());
    books.open();
    ui::TableModel model(books);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const std::vector<std::int64_t> expected = lib.order(index);
    // Page by page, as a grid scrolling down asks for them (the model tester
    // asks for some itself).
    while (model.canFetchMore({})) {
        const int before = model.rowCount();
        model.fetchMore({});
        QVERIFY(model.rowCount() > before || !model.canFetchMore({}));
    }
    const std::vector<std::int64_t> shown = shownIds(model);
    QCOMPARE(shown.size(), expected.size());
    for (std::size_t offset = 0; offset < expected.size(); offset += 200) {
        const auto end = std::min(offset + 200, expected.size());
        const std::vector<std::int64_t> page(shown.begin() + static_cast<long>(offset), shown.begin() + static_cast<long>(end));
        const std::vector<std::int64_t> read(expected.begin() + static_cast<long>(offset),
                                             expected.begin() + static_cast<long>(end));
        QVERIFY2(page == read, qPrintable(QString("page at offset %1").arg(offset)));
    }
    // Scrolling to a row fetches up to it; the last row is found from a fresh grid.
    model.reload();
    QCOMPARE(model.rowOfRowId(expected.back()), static_cast<int>(expected.size()) - 1);
    QVERIFY(model.makeCurrent(static_cast<int>(expected.size()) - 1));
    QCOMPARE(books.rowId(), expected.back());
}

void GridPagingTest::changesBeforeTheShownRowsNeitherHideNorRepeatRows_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("rows deleted from the first page") << true;
    QTest::newRow("rows added before the first page ends") << false;
}

void GridPagingTest::changesBeforeTheShownRowsNeitherHideNorRepeatRows() {
    QFETCH(bool, deleting);
    Library lib;
    lib.addCopies(450);
    store::Table books(lib.db, "tBUKU");
    books.setIndexName("iKodeBuku");
    books.open();
    ui::TableModel model(books);
    QCOMPARE(model.rowCount(), 200);
    const std::vector<std::int64_t> firstPage = shownIds(model);

    // Another desk changes rows that sort among those already shown.
    store::Connection other("dbTOVIRAK");
    other.setFileName(lib.inst.library());
    other.setMultiUser(true);
    other.open();
    store::Table desk(other, "tBUKU");
    desk.setIndexName("iKodeBuku");
    desk.open();
    std::set<std::int64_t> gone;
    for (int i = 0; i < 5; ++i) {
        if (deleting) {
            QVERIFY(desk.gotoRowId(firstPage[static_cast<std::size_t>(i * 10)]));
            gone.insert(desk.rowId());
            desk.remove();
        } else {
            desk.insert();
            desk.setString("KDBARANG", "A" + std::to_string(i));  // sorts before every K code
            desk.post();
        }
    }

    while (model.canFetchMore({})) model.fetchMore({});
    const std::vector<std::int64_t> shown = shownIds(model);
    // Each row once; every row that was there before is shown.
    QCOMPARE(std::set<std::int64_t>(shown.begin(), shown.end()).size(), shown.size());
    std::set<std::int64_t> all(shown.begin(), shown.end());
    for (const auto& c : lib.copies)
        QVERIFY2(all.count(c.rowId) == 1 || gone.count(c.rowId) == 1, qPrintable(QString::number(c.rowId)));
    QCOMPARE(shown.size(), std::size_t(450));
}

QTEST_MAIN(GridPagingTest)
#include "tst_grid_paging.moc"
