// The demo library: a few hundred copies, families with members, some open
// loans and some history, consistent with each other.

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "app/installation.h"
#include "core/bitmap.h"
#include "core/date_time.h"
#include "core/error.h"
#include "core/password.h"
#include "printing/barcode_image.h"
#include "schoolyear/statistics_counts.h"
#include "store/connection.h"
#include "store/key_values.h"
#include "store/table.h"

namespace app {

namespace {

// The ten openings here and the twelve endings in kTitleWords2 are joined in every combination,
// giving 120 titles ordered by opening.
const char* const kTitleWords1[] = {"The Secret", "A Journey", "Stories", "The Little", "Adventures",
                                    "The Book", "Tales", "The Last", "Letters", "Songs"};
const char* const kTitleWords2[] = {"of the Sea", "to the Mountains", "from Java", "of the Forest",
                                    "in the Library", "of Stars", "under the Rain", "of the River",
                                    "for Young Readers", "of Numbers", "of the Island", "at School"};
// Copy i takes kAuthors[i % 12], so this array must keep at least twelve names; the 12 is written
// out, not taken from the array size.
const char* const kAuthors[] = {"Andrea Hirata", "Ahmad Tohari", "Dee Lestari", "Enid Blyton",
                                "Roald Dahl", "Pramoedya A. Toer", "Leila S. Chudori", "J. K. Rowling",
                                "Tere Liye", "Astrid Lindgren", "Sapardi D. Damono", "C. S. Lewis"};
// Copy i takes kPublishers[i % 7], so this array must keep at least seven entries.
const char* const kPublishers[] = {"Gramedia", "Bentang Pustaka", "Mizan", "Balai Pustaka",
                                   "Penguin", "Erlangga", "Kanisius"};
// Family n gets 2 + n % 3 members, so these 18 families give 54 members; the loan loops below
// reach member 19, so fewer families would run past the member list.
const char* const kFamilies[] = {"RIVERSIDE", "SANTOSO", "WIJAYA", "HALIM", "KUSUMA", "PRATAMA",
                                 "SUTANTO", "GUNAWAN", "HARTONO", "SALIM", "LESMANA", "TANJUNG",
                                 "NUGROHO", "SETIAWAN", "WIBOWO", "PURNOMO", "HIDAYAT", "BUDIMAN"};
// kCallNames and kFirstNames are indexed by the same member position, at most 3, and must stay
// parallel.
const char* const kCallNames[] = {"ELDEST", "ANI", "BUDI", "CITRA", "DODI"};
const char* const kFirstNames[] = {"Eldest", "Ani", "Budi", "Citra", "Dodi"};

// Shorthand so every text field below goes through setString.
void set(store::Table& t, const char* field, const std::string& value) { t.setString(field, value); }

// Barcode pictures draw their text, which needs an application object; the
// setup tool has none, so one is made on the offscreen platform for the rest
// of the process.
void ensureDrawingApplication() {
    // An existing application object is reused, so a running program never gets a second one.
    if (QCoreApplication::instance()) return;
    // The offscreen platform is only a default; a platform the caller has chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The argument count and vector are static because the application object keeps references to
    // them for its whole life.
    static int argc = 1;
    static char name[] = "tovirak-setup";
    static char* argv[] = {name, nullptr};
    // Made once and kept until the process ends, so later calls return at the first check.
    static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
}

// A friendly portrait for the demo members who have a photo: a face on a
// coloured background, 120 x 150 like the NoPhoto picture.
bool writeDemoPhoto(const std::string& path, std::uint32_t background, std::uint32_t shirt, std::uint32_t hair) {
    core::Raster r(120, 150, background);
    const std::uint32_t skin = 0xE8B894, dark = 0x303030;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 120; ++x) {
            const int dx = x - 60, dy = y - 60;
            // An integer ellipse test scaled to 100: a point is inside the 30-wide, 36-high face
            // around (60, 60) when the scaled terms sum to at most 100. At (90, 60) dx = 30 gives
            // 900 * 100 / 900 = 100 and dy = 0 gives 0, so it is exactly on the edge.
            const bool face = dx * dx * 100 / (30 * 30) + dy * dy * 100 / (36 * 36) <= 100;
            // The hair is a 34 by 40 ellipse around (60, 52), kept only above row 46, so it caps
            // the face without covering it.
            const bool hairTop = dy < -14 && dx * dx * 100 / (34 * 34) + (dy + 8) * (dy + 8) * 100 / (40 * 40) <= 100;
            const int sx = x - 60, sy = y - 160;
            // The body ellipse is centred below the picture at (60, 160) and only rows below 100
            // are drawn, so its top shows as shoulders.
            const bool body = y > 100 && sx * sx * 100 / (58 * 58) + sy * sy * 100 / (62 * 62) <= 100;
            const bool eye = (y >= 54 && y <= 59) && ((x >= 46 && x <= 51) || (x >= 69 && x <= 74));
            const bool mouth = y >= 76 && y <= 78 && x >= 50 && x <= 70;
            // Later layers paint over earlier ones: shirt, then face, then hair, then eyes and
            // mouth only where they fall on the face.
            if (body) r.set(x, y, shirt);
            if (face) r.set(x, y, skin);
            if (hairTop) r.set(x, y, hair);
            if (face && (eye || mouth)) r.set(x, y, dark);
        }
    // The write result is passed up so the caller can raise one error for both photos.
    return core::writeBitmap(path, r);
}

// Turns a failed barcode write into a core::Error that carries the reason the writer gave.
void writeBarcode(const std::string& path, const std::string& code, printing::CodeSet set) {
    std::string why;
    if (!printing::writeBarcodeBitmap(path, code, set, &why)) throw core::Error(why);
}

}  // namespace

// Everything up to commit() runs in one transaction on the library database; the pictures, the
// print queues and the accounts after it are written outside that transaction.
void addDemoData(const std::string& directory, core::HashCost hashCost) {
    store::Connection lib("dbTOVIRAK");
    lib.setFileName(directory + "/TOVIRAK.ABS");
    lib.open();
    lib.begin();
    store::Table title(lib, "tTitle"), author(lib, "tAuthor"), publisher(lib, "tPublisher");
    store::Table buku(lib, "tBUKU"), family(lib, "tKELUARGA"), member(lib, "tANGGOTA");
    store::Table kartu(lib, "tKARTU"), sejarah(lib, "tSEJARAH");
    for (auto* t : {&title, &author, &publisher, &buku, &family, &member, &kartu, &sejarah}) t->open();

    for (const char* a : kAuthors) {
        author.insert();
        set(author, "AUTHOR", a);
        author.post();
    }
    for (const char* p : kPublishers) {
        publisher.insert();
        set(publisher, "PUBLISHER", p);
        publisher.post();
    }
    // Titles are kept in memory so each copy can pick one by index.
    std::vector<std::string> titles;
    for (const char* a : kTitleWords1)
        for (const char* b : kTitleWords2) titles.push_back(std::string(a) + " " + b);
    for (const auto& t : titles) {
        title.insert();
        set(title, "JENIS", "1");
        set(title, "TITLE", t);
        title.post();
    }

    // 300 copies entered on two days, 150 each.
    const core::DateTime day1 = core::DateTime::fromParts(2026, 11, 2, 9, 0, 0);
    const core::DateTime day2 = core::DateTime::fromParts(2026, 11, 16, 9, 0, 0);
    std::vector<std::string> codes;
    std::string lastCode;
    for (int i = 0; i < 300; ++i) {
        // Copy i is entered i minutes after nine on its day: copy 151 is entered 151 minutes after
        // nine on the second day.
        const core::DateTime entered = (i < 150 ? day1 : day2).addSeconds(i * 60);
        char code[20];
        // The sequence restarts at 0001 each day (copy 0 and copy 150 both end in 0001), and the
        // differing date part keeps the codes distinct.
        std::snprintf(code, sizeof code, "1%s%04d", entered.toCompactDate().c_str(), i % 150 + 1);
        // Because 7 and 120 share no factor, the first 120 copies get 120 different titles: copy 1
        // takes title 7, copy 18 takes 126 % 120 = 6.
        const std::string& t = titles[static_cast<std::size_t>(i * 7) % titles.size()];
        const char* au = kAuthors[i % 12];
        buku.insert();
        set(buku, "JENIS", "1");
        set(buku, "KDBARANG", code);
        set(buku, "TITLE", t);
        set(buku, "AUTHOR", au);
        set(buku, "PUBLISHER", kPublishers[i % 7]);
        set(buku, "CNKLS", "LIB");
        char rack[4], row[4], ddc[8];
        // Racks run R01 to R12 and rows 001 to 005; each buffer holds three characters and the
        // terminator.
        std::snprintf(rack, sizeof rack, "R%02d", i % 12 + 1);
        std::snprintf(row, sizeof row, "%03d", i % 5 + 1);
        // One leading digit 1 to 9 plus two digits of (i * 3) % 100: copy 10 gets "2" and "30", so
        // "230". UDC takes the same leading digit.
        std::snprintf(ddc, sizeof ddc, "%d%02d", (i % 9) + 1, (i * 3) % 100);
        set(buku, "CNRAK", rack);
        set(buku, "CNBRS", row);
        set(buku, "UDC", std::to_string((i % 9) + 1));
        set(buku, "DDC", ddc);
        set(buku, "BAHASA", i % 3 ? "IND" : "ENG");
        set(buku, "KONDISI", "100%");
        set(buku, "KEYWORD", i % 2 ? "fiction children" : "reading school");
        set(buku, "USIA", std::to_string(8 + i % 8));
        set(buku, "PTGSNEW", kDeliveredAdminName);
        buku.setDateTime("TGNEW", entered);
        buku.post();
        // Codes are kept in entry order for the loans, queues and barcodes below; lastCode ends as
        // copy 299's code.
        codes.push_back(code);
        lastCode = code;
    }

    // Families with two to four members each.
    std::vector<std::pair<std::string, std::string>> members;  // code, name
    // The family index also sets the house number, the phone suffix and the member count.
    int n = 0;
    for (const char* f : kFamilies) {
        family.insert();
        set(family, "KDFKELUARGA", f);
        set(family, "ALAMAT", std::string("Jl. Melati No. ") + std::to_string(10 + n));
        set(family, "TELP", "0274-55" + std::to_string(1000 + n));
        set(family, "MRNAMA", std::string("Bapak ") + f);
        set(family, "MSNAMA", std::string("Ibu ") + f);
        family.post();
        for (int m = 0; m < 2 + n % 3; ++m) {
            // The member code joins the call name and the family, e.g. ANI.SANTOSO.
            std::string code = std::string(kCallNames[m]) + "." + f;
            std::string name = std::string(kFirstNames[m]) + " " + f;
            member.insert();
            set(member, "KDFANGGOTA", code);
            set(member, "KDFKELUARGA", f);
            set(member, "NMANGGOTA", name);
            set(member, "ALAMAT", std::string("Jl. Melati No. ") + std::to_string(10 + n));
            set(member, "KELAS", std::to_string(1 + (n + m) % 6) + "A");
            member.setFloat("DENDA", 500);
            // Even member positions may borrow two copies, odd ones three.
            member.setInteger("MAXPINJAM", 2 + m % 2);
            member.setInteger("LAMAPINJAM", 7);
            member.post();
            // Members are kept in insertion order; the loan loops pick them by this index.
            members.emplace_back(code, name);
        }
        ++n;
    }

    // Ten open loans, one per member for the first ten members, and a few
    // finished ones in the history.
    const core::DateTime lent = core::DateTime::fromParts(2026, 12, 1, 10, 30, 0);
    // Every loan is counted for the reading statistics, as the desk counts it.
    std::vector<schoolyear::LoanCount> counts;
    // The count is read from the current member and copy records, so it must run after both
    // findKey calls have positioned them.
    auto count = [&](const core::DateTime& when) {
        counts.push_back(schoolyear::LoanCount::of(when, member.asString("KELAS"), buku.asString("DDC"),
                                                   buku.asString("KELAS"), buku.asString("TITLE")));
    };
    // These indexes make findKey look up copies and members by code.
    buku.setIndexName("iKodeBuku");
    member.setIndexName("iKDFANGGOTA");
    for (int i = 0; i < 10; ++i) {
        const auto& [mcode, mname] = members[static_cast<std::size_t>(i)];
        // Copies 0, 11, 22 up to 99, all from the first day and all different.
        const std::string& code = codes[static_cast<std::size_t>(i * 11)];
        buku.findKey({code});
        member.findKey({mcode});
        // Counted before the copy is edited, so the statistics see the copy as it stood when lent.
        count(lent);
        // Due seven days later, matching the LAMAPINJAM of 7 set on every member.
        const core::DateTime due = lent.addDays(7);
        kartu.insert();
        kartu.setDateTime("TGTRAN", lent);
        set(kartu, "KDBARANG", code);
        set(kartu, "TITLE", buku.asString("TITLE"));
        set(kartu, "AUTHOR", buku.asString("AUTHOR"));
        set(kartu, "PUBLISHER", buku.asString("PUBLISHER"));
        set(kartu, "KDFANGGOTA", mcode);
        set(kartu, "NMANGGOTA", mname);
        set(kartu, "KDFKELUARGA", member.asString("KDFKELUARGA"));
        set(kartu, "KELAS", member.asString("KELAS"));
        set(kartu, "KDPETUGASB", kDeliveredAdminName);
        kartu.setDateTime("TGPINJAM", lent);
        kartu.setDateTime("TGJANJI", due);
        // The member's fine rate is copied onto the loan card.
        kartu.setFloat("DENDA", member.asFloat("DENDA"));
        set(kartu, "STATUS", "B");
        kartu.post();
        buku.edit();
        set(buku, "STATUS", "B");
        set(buku, "KDFANGGOTA", mcode);
        set(buku, "KDPETUGASB", kDeliveredAdminName);
        buku.setDateTime("TGPINJAM", lent);
        buku.setDateTime("TGJANJI", due);
        // An empty date clears any earlier return date on the lent copy.
        buku.setDateTime("TGKEMBALI", core::DateTime());
        buku.post();
        member.edit();
        // One open loan each, as only these ten members borrow here.
        member.setInteger("JLHPINJAM", 1);
        member.post();
    }
    const core::DateTime earlier = core::DateTime::fromParts(2026, 11, 20, 11, 0, 0);
    for (int i = 0; i < 8; ++i) {
        // Members 12 to 19 do not overlap the ten with open loans.
        const auto& [mcode, mname] = members[static_cast<std::size_t>(i + 12)];
        // Copies 200 to 207 are second-day copies none of the open loans uses.
        const std::string& code = codes[static_cast<std::size_t>(200 + i)];
        buku.findKey({code});
        member.findKey({mcode});
        count(earlier);
        // Return is due plus i % 4 days: i = 0 is on time, i = 3 three days late.
        const core::DateTime due = earlier.addDays(7), back = earlier.addDays(7 + i % 4);
        // For i = 2 this gives 172800 / 86400 = 2 days, so DENDAPAID below is 500 * 2 = 1000.
        const long daysLate = back.secondsSince(due) / 86400;
        sejarah.insert();
        sejarah.setDateTime("TGTRAN", back);
        set(sejarah, "KDBARANG", code);
        set(sejarah, "TITLE", buku.asString("TITLE"));
        set(sejarah, "AUTHOR", buku.asString("AUTHOR"));
        set(sejarah, "PUBLISHER", buku.asString("PUBLISHER"));
        set(sejarah, "KDFANGGOTA", mcode);
        set(sejarah, "NMANGGOTA", mname);
        set(sejarah, "KDPETUGASB", kDeliveredAdminName);
        set(sejarah, "KDPETUGASR", kDeliveredAdminName);
        sejarah.setDateTime("TGPINJAM", earlier);
        sejarah.setDateTime("TGJANJI", due);
        sejarah.setDateTime("TGKEMBALI", back);
        set(sejarah, "STATUS", "R");
        sejarah.setInteger("DENDAHARI", daysLate);
        sejarah.setFloat("DENDA", 500);
        sejarah.setFloat("DENDAPAID", 500.0 * static_cast<double>(daysLate));
        sejarah.post();
        // The returned copy becomes available but keeps its last borrower and loan dates.
        buku.edit();
        set(buku, "STATUS", "A");
        set(buku, "KDFANGGOTA", mcode);
        buku.setDateTime("TGPINJAM", earlier);
        buku.setDateTime("TGJANJI", due);
        buku.setDateTime("TGKEMBALI", back);
        set(buku, "KDPETUGASR", kDeliveredAdminName);
        buku.post();
    }
    // The counts are written before the commit, so they land together with the loans they count.
    schoolyear::addLoanCounts(lib, counts);
    lib.commit();

    // Ready to print: every copy's and member's barcode picture as book
    // entry and the card window write them, a few copies waiting for their
    // labels and a few members for their cards, two members with a photo.
    ensureDrawingApplication();
    const std::string databaseDirectory = directory + "/";
    for (const auto& code : codes)
        writeBarcode(printing::bookBarcodePath(databaseDirectory, code), code, printing::CodeSet::C);
    for (const auto& [code, name] : members)
        writeBarcode(printing::memberBarcodePath(databaseDirectory, code), code, printing::CodeSet::A);
    // Photos go to the first two members; the imgmember folder must already exist, as
    // createInstallation makes it before calling here.
    if (!writeDemoPhoto(directory + "/imgmember/" + members[0].first + ".bmp", 0xCFE3F5, 0x2E6DA4, 0x3B2A1E) ||
        !writeDemoPhoto(directory + "/imgmember/" + members[1].first + ".bmp", 0xF6E2C8, 0xB5483A, 0x111111))
        throw core::Error("Cannot write the demo photos in \"" + directory + "\"");
    {
        // The label and card print queues live in the workstation database; the block ends this
        // connection's and its tables' scope before the user accounts are added.
        store::Connection ws("dbSETCLT");
        ws.setFileName(directory + "/SETCLT.ABS");
        ws.open();
        store::Table labels(ws, "tCetakLabel"), cards(ws, "tCetakMember");
        labels.open();
        cards.open();
        buku.setIndexName("iKodeBuku");
        // Copies 1 to 3 from the first day and the first two of the second day wait for labels.
        for (int i : {1, 2, 3, 150, 151}) {
            buku.findKey({codes[static_cast<std::size_t>(i)]});
            labels.insert();
            // Every label field takes the copy field of the same name, except AUT, which takes
            // AUTHOR.
            for (auto [to, from] : {std::pair{"KDBARANG", "KDBARANG"}, {"TITLE", "TITLE"}, {"CNKLS", "CNKLS"},
                                    {"CNRAK", "CNRAK"}, {"CNBRS", "CNBRS"}, {"UDC", "UDC"}, {"DDC", "DDC"},
                                    {"AUT", "AUTHOR"}})
                set(labels, to, buku.asString(from));
            labels.post();
        }
        member.setIndexName("iKDFANGGOTA");
        // The first three members wait for their cards.
        for (int i : {0, 1, 2}) {
            member.findKey({members[static_cast<std::size_t>(i)].first});
            cards.insert();
            for (const char* field : {"KDFANGGOTA", "NMANGGOTA", "KDFKELUARGA"}) set(cards, field, member.asString(field));
            cards.post();
        }
    }

    store::Connection users("dbSETSRV");
    users.setFileName(directory + "/SETSRV.ABS");
    users.open();
    store::Table umum(users, "umum");
    // The LastRec counter is set to the last demo copy's code.
    store::writeVariable(umum, store::kCountersLayout, "LastRec", lastCode);
    store::Table user(users, "USER");
    user.open();
    // Two extra accounts at levels 2 and 3; their passwords are stored only as hashes at the given
    // cost.
    for (auto [name, password, level, id] :
         {std::tuple{"Librarian", "librarian", "2", "LIB-01"}, std::tuple{"Assistant", "assistant", "3", "AST-01"}}) {
        user.insert();
        set(user, "USERNAME", name);
        set(user, "USERPSWD", core::hashPassword(password, hashCost));
        set(user, "USERLEVEL", level);
        set(user, "USERID", id);
        user.post();
    }
}

}  // namespace app
