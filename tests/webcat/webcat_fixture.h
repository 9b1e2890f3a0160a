#pragma once
// A demo library served by the web catalogue on a free loopback port, with a
// desk connection to add rows and a desk workstation to lend copies as the
// circulation desk does. On the test server when TOVIRAK_TEST_SERVER is set.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "circulation/borrowing.h"
#include "circulation/desk_tables.h"
#include "core/clock.h"
#include "store/connection.h"
#include "store/data_module.h"
#include "store/engine_access.h"
#include "support/fixture.h"
#include "webcat/catalogue_reader.h"
#include "webcat/catalogue_server.h"

namespace webcat_test {

// A title nobody else has, and one whose text is markup.
inline constexpr const char* kAtlas = "Zyxwq Atlas of Rivers";
inline constexpr const char* kHostile =
    "Qwzyx <script>document.title='owned'</script> & \"Tom's\" <b>bold</b>";
// The member of the demo library who borrows in these tests.
inline constexpr const char* kBorrower = "ANI.RIVERSIDE";

class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() {
        desk.setFileName(inst.library());
        desk.setMultiUser(true);
        desk.open();
        // Three copies of one title on two shelves, one of the same title
        // from another publisher, the hostile title, and digital items.
        addCopy("1202612010001", kAtlas, "Ruth Mbeki", "Delta Press", "LIB", "R07", "002",
                "2026-12-01 10:00:00");
        addCopy("1202612010002", kAtlas, "Ruth Mbeki", "Delta Press", "LIB", "R07", "002",
                "2026-12-01 10:01:00");
        addCopy("1202612010003", kAtlas, "Ruth Mbeki", "Delta Press", "ANNEX", "R01", "004",
                "2026-12-01 10:02:00");
        addCopy("1202612010004", kAtlas, "Ruth Mbeki", "Other House", "LIB", "R09", "001",
                "2026-12-01 10:03:00");
        addCopy("1202612010005", kHostile, "Eve <i>Author</i>", "P&Q", "LIB", "R02", "003",
                "2026-12-02 09:00:00");
        store::execute(desk,
            "INSERT INTO \"eDIGITAL\" (\"JENIS\", \"KDDIGITAL\", \"LI\", \"TITLE\", \"AUTHOR\", "
            "\"PUBLISHER\", "
            "\"SIMPANFILE\", \"KEYWORD\") VALUES "
            "('2', '2202612010001', 'WEB', 'Zyxwq river maps online', 'Ruth Mbeki', 'Delta Press', "
            "'https://maps.example.org/rivers?a=1&b=2', ''), "
            "('2', '2202612010002', 'LAN', 'Zyxwq river survey', 'Ruth Mbeki', 'Delta Press', "
            "'digital\\survey.pdf', ''), "
            "('2', '2202612010003', 'WEB', 'Zyxwq script link', 'X', 'Y', 'javascript:alert(1)', "
            "'')");
    }

    void addCopy(const std::string& code, const std::string& title, const std::string& author,
                 const std::string& publisher, const std::string& room, const std::string& rack,
                 const std::string& row, const std::string& added) {
        store::execute(desk,
            "INSERT INTO \"tBUKU\" (\"JENIS\", \"KDBARANG\", \"TITLE\", \"AUTHOR\", \"PUBLISHER\", "
            "\"CNKLS\", "
            "\"CNRAK\", \"CNBRS\", \"STATUS\", \"TGNEW\", \"DDC\", \"ISBN\", \"KEYWORD\") "
            "VALUES ('1', ?, ?, ?, ?, ?, ?, ?, 'A', ?, '551', '978-0-00-000000-1', 'hydrology')",
            {code, title, author, publisher, room, rack, row, added});
    }

    // Lends the copy to kBorrower at a desk workstation: staged and saved
    // through the desk's own code, as BORROW and "SAVE && PrintReceipt" do.
    void lend(const std::string& code) {
        store::DataModule station;
        station.dbSETCLT.setFileName(inst.workstation());
        station.dbTOVIRAK.setFileName(inst.library());
        station.dbTOVIRAK.setMultiUser(true);
        station.dbSETCLT.open();
        station.dbTOVIRAK.open();
        circulation::openDeskTables(station);
        auto member = circulation::findMember(station, kBorrower);
        ASSERT_TRUE(member);
        circulation::loadBorrowStaging(station, *member);
        auto copy =
            circulation::checkCopyForBorrow(station, code, 99, circulation::CopySource::ItemCode);
        ASSERT_TRUE(copy.copy) << copy.message;
        const core::FixedClock clock(core::DateTime::fromParts(2026, 12, 10, 9, 0, 0));
        circulation::stageLoan(station, clock, "Librarian", *member, *copy.copy);
        auto saved = circulation::saveLoans(station);
        ASSERT_EQ(saved.saved, 1) << saved.message();
    }

    // Starts the catalogue on a free loopback port.
    void serve(webcat::ServerLimits limits = {}) {
        reader = std::make_unique<webcat::CatalogueReader>(inst.library(), 4);
        reader->open();
        server = std::make_unique<webcat::CatalogueServer>(*reader, inst.dir(), limits);
        port = server->bind("127.0.0.1", 0);
        server->start();
    }

    httplib::Result get(const std::string& target, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        return client.Get(target.c_str(), headers);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    testing_support::TempInstallation inst{true};
    store::Connection desk{"desk"};
    std::unique_ptr<webcat::CatalogueReader> reader;
    std::unique_ptr<webcat::CatalogueServer> server;
    int port = 0;
};

}  // namespace webcat_test
