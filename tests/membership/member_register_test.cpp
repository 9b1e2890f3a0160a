// Families and members in a real library file: creating them from new codes
// with the second look-up, saving, deleting a family only when unused, and
// the rows each step leaves behind. A second connection plays another
// workstation.

#include "membership/member_register.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "store/connection.h"
#include "store/engine_access.h"
#include "store/table.h"
#include "support/fixture.h"

namespace {

using membership::Outcome;
using membership::Result;
using Messages = std::vector<std::string>;

// Opens two multi-user connections to one installed library file. lib backs the families and
// members tables the register works on. other plays a second workstation: it stores rows behind
// the register's back and reads results straight from the file, so checks see what was written,
// not what the register's tables hold.
class MemberRegisterTest : public ::testing::Test {
protected:
    // The demo flag goes to TempInstallation; DemoMemberTest passes true. reg.open() runs last,
    // after both connections have their file name and are open.
    explicit MemberRegisterTest(bool demo = false) : inst(demo) {
        lib.setFileName(inst.library());
        lib.setMultiUser(true);
        lib.open();
        other.setFileName(inst.library());
        other.setMultiUser(true);
        other.open();
        reg.open();
    }

    // A family row stored by another workstation.
    void otherAddsFamily(const std::string& code, const std::string& address = "",
                         const std::string& phone = "") {
        // Writes through the other connection without the register's look-up, as a second
        // workstation would between this one's two look-ups.
        store::Table t(other, "tKELUARGA");
        t.open();
        t.insert();
        t.setString("KDFKELUARGA", code);
        t.setString("ALAMAT", address);
        t.setString("TELP", phone);
        t.post();
    }

    // Counts through the other connection. It takes the single cell of the first row as an int64;
    // std::get throws std::bad_variant_access if the engine returns another type.
    long long count(const char* table) {
        return std::get<std::int64_t>(
            store::select(other, std::string("SELECT count(*) FROM \"") + table + "\"")[0][0]);
    }

    // One row as the file holds it, every column rendered, NULL shown as such.
    std::string storedRow(const char* table, const char* keyField, const std::string& key) {
        // The key is a bound parameter; only the table and field names are put into the SQL text,
        // in double quotes.
        auto rows = store::select(other,
            std::string("SELECT * FROM \"") + table + "\" WHERE \"" + keyField + "\" = ?", {key});
        // "<no row>" never matches the rendering of a real row, which always ends in '|'.
        if (rows.empty()) return "<no row>";
        std::string out;
        for (const auto& v : rows[0]) {
            // Each column adds its value and a '|'. A row of 'A', NULL, 2 becomes "'A'|NULL|2|".
            // Strings are quoted so that an empty string ('') and NULL render differently. Doubles
            // go through std::to_string with six decimals, so 1500.5 becomes "1500.500000".
            if (std::holds_alternative<std::monostate>(v))
                out += "NULL|";
            else if (auto s = std::get_if<std::string>(&v))
                out += "'" + *s + "'|";
            else if (auto n = std::get_if<std::int64_t>(&v))
                out += std::to_string(*n) + "|";
            else if (auto d = std::get_if<double>(&v))
                out += std::to_string(*d) + "|";
            else
                out += "blob|";
        }
        return out;
    }

    // Reads one field of a member through the other connection, by code on the iKDFANGGOTA index.
    // It gives "<no row>" when the code is absent.
    std::string memberField(const std::string& code, const char* field) {
        store::Table t(other, "tANGGOTA");
        t.setIndexName("iKDFANGGOTA");
        t.open();
        if (!t.findKey({code})) return "<no row>";
        return t.asString(field);
    }

    // After deleteFamily, both of the register's tables must be back on their code indexes. The
    // findMember straight after a delete in UnusedFamilyIsDeletedWithBothMessages depends on that.
    void expectUsualIndexes() {
        EXPECT_EQ(families.indexName(), "iKDFKELUARGA");
        EXPECT_EQ(members.indexName(), "iKDFANGGOTA");
    }

    testing_support::TempInstallation inst;
    store::Connection lib{"dbTOVIRAK"};
    store::Connection other{"anotherWorkstation"};
    // Members are built in declaration order, so both tables are constructed after lib, and reg
    // after the two tables it takes.
    store::Table families{lib, "tKELUARGA", "tbKELUARGA"};
    store::Table members{lib, "tANGGOTA", "tbANGGOTA"};
    membership::MemberRegister reg{families, members};
};

TEST_F(MemberRegisterTest, NewFamilyRowHoldsOnlyItsCode) {
    // The code is trimmed and upper-cased before it is stored: " riverside " becomes RIVERSIDE,
    // and findFamily("Riverside") then finds it.
    Outcome o = reg.createFamily(" riverside ");
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_EQ(o.messages,
              Messages{"Congratulation, FAMILY: RIVERSIDE sucessfully insert to the system."});
    EXPECT_EQ(count("tKELUARGA"), 1);
    auto f = reg.findFamily("Riverside");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->code, "RIVERSIDE");
    // Every field other than the code is empty in a newly created family.
    for (const auto& [field, value] : f->fields) EXPECT_EQ(value, "") << field;
}

// The other workstation stored RIVERSIDE first. createFamily's second look-up finds it and
// refuses, so the row count stays 1 and the other workstation's address survives.
TEST_F(MemberRegisterTest, FamilyStoredMeanwhileByAnotherWorkstationIsNotWrittenAgain) {
    otherAddsFamily("RIVERSIDE", "Jl. Other 1");
    Outcome o = reg.createFamily("RIVERSIDE");
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages,
              Messages{"Sorry, FAMILY RIVERSIDE just enter by another user.\r"
                       "DoubleRecord not allowed. Not saved yet and try again please."});
    EXPECT_EQ(count("tKELUARGA"), 1);
    EXPECT_EQ(reg.findFamily("riverside")->fields.at("ALAMAT"), "Jl. Other 1");
}

// The register stored RIVERSIDE. Posting lower-case "riverside" directly through the other
// connection then throws core::Error and adds no row.
TEST_F(MemberRegisterTest, UniqueIndexRefusesADuplicateFamilyThatGetsPastTheLookup) {
    ASSERT_EQ(reg.createFamily("RIVERSIDE").result, Result::Done);
    // A writer that skips the look-up (another program, an old workstation).
    store::Table t(other, "tKELUARGA");
    t.open();
    t.insert();
    t.setString("KDFKELUARGA", "riverside");
    EXPECT_THROW(t.post(), core::Error);
    EXPECT_EQ(count("tKELUARGA"), 1);
}

// The look-up key is trimmed and matched regardless of case. Parent fields come back trimmed,
// while ALAMAT keeps its padding. A prefix ("RIVER") or a blank key finds nothing.
TEST_F(MemberRegisterTest, FamilyLookupShowsParentsTrimmedAndAddressAsStored) {
    store::Table t(other, "tKELUARGA");
    t.open();
    t.insert();
    t.setString("KDFKELUARGA", "RIVERSIDE");
    t.setString("ALAMAT", "  Jl. Kenanga 5 ");
    t.setString("MRNAMA", "  Bapak Riverside ");
    t.setString("MSEMAIL", " ibu@example.org");
    t.post();
    auto f = reg.findFamily("  riverside");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fields.at("ALAMAT"), "  Jl. Kenanga 5 ");
    EXPECT_EQ(f->fields.at("MRNAMA"), "Bapak Riverside");
    EXPECT_EQ(f->fields.at("MSEMAIL"), "ibu@example.org");
    EXPECT_FALSE(reg.findFamily("RIVER"));
    EXPECT_FALSE(reg.findFamily("   "));
}

TEST_F(MemberRegisterTest, SavingAFamilyWritesItsFieldsAsTypedOrSaysItIsGone) {
    otherAddsFamily("RIVERSIDE");
    std::map<std::string, std::string> fields;
    // Each field gets a distinct value built from its own name, so a value written into the wrong
    // column would show. The leading blank checks that values are not trimmed.
    for (const auto& name : membership::familyFieldNames()) fields[name] = " " + name + " value";
    // Only the key is trimmed; the field values are written as given.
    Outcome o = reg.saveFamily(" RIVERSIDE ", fields);
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_EQ(o.messages, Messages{"RIVERSIDE Sucsessfully to save"});
    store::Table t(other, "tKELUARGA");
    t.setIndexName("iKDFKELUARGA");
    t.open();
    ASSERT_TRUE(t.findKey({"RIVERSIDE"}));
    for (const auto& name : membership::familyFieldNames())
        EXPECT_EQ(t.asString(name), " " + name + " value");

    // A family code that has no row gives NotFound with its own message.
    o = reg.saveFamily("GONE", fields);
    EXPECT_EQ(o.result, Result::NotFound);
    EXPECT_EQ(o.messages, Messages{"GONE not save, try again."});
}

// Every test of this fixture starts with RIVERSIDE stored by the other workstation, with its
// address and phone padded by blanks.
class FamilyWithMemberTest : public MemberRegisterTest {
protected:
    FamilyWithMemberTest() { otherAddsFamily("RIVERSIDE", "  Jl. Kenanga 5 ", " 0274-551000"); }
};

TEST_F(FamilyWithMemberTest, NewMemberGetsFamilyAddressPhoneAndDefaultLoanRules) {
    // The member code is the call name, a dot and the family code: ELDEST and RIVERSIDE give
    // ELDEST.RIVERSIDE. The family's address and phone are copied trimmed, and the birth date is
    // the zero date 1899-12-30.
    Outcome o = reg.createMember("ELDEST", "RIVERSIDE");
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_EQ(o.messages,
              Messages{"Congratulation, MEMBER: ELDEST sucessfully insert to the system."});
    auto m = reg.findMember("eldest.riverside");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, "ELDEST.RIVERSIDE");
    EXPECT_EQ(m->familyCode, "RIVERSIDE");
    membership::MemberForm expected = membership::clearedMemberForm();
    expected.address = "Jl. Kenanga 5";
    expected.phone = "0274-551000";
    expected.birth = "1899-12-30";
    EXPECT_EQ(m->form, expected);
    // The loan rules are in the row itself, not only in the boxes: a member
    // created and never saved can still borrow.
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "MAXPINJAM"), "2");
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "LAMAPINJAM"), "7");
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "DENDA"), "0");
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "JLHPINJAM"), "0");
}

TEST_F(FamilyWithMemberTest, EnterOnAnExistingCallNameEndsInTheDoubleRecordMessage) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    // The call name alone is no member code, so the window asks to create
    // ELDEST.RIVERSIDE; the second look-up finds it.
    EXPECT_FALSE(reg.findMember("ELDEST"));
    // The second createMember with the same call name is refused with the double-record message,
    // and the row count stays 1.
    Outcome o = reg.createMember("ELDEST", "RIVERSIDE");
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages,
              Messages{"Sorry, MEMBER ELDEST just enter by another user.\r"
                       "DoubleRecord not allowed. Not saved yet and try again please."});
    EXPECT_EQ(count("tANGGOTA"), 1);
}

TEST_F(FamilyWithMemberTest, NoMemberWithoutItsFamily) {
    // A family code that has no row is refused before any member row is written. A blank family
    // code is refused as well.
    Outcome o = reg.createMember("ANI", "NOSUCH");
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages,
              Messages{"Sorry, FAMILY NOSUCH is not in the system any more (deleted by another "
                       "user).\rMember not saved."});
    EXPECT_EQ(reg.createMember("ANI", "  ").result, Result::Refused);
    EXPECT_EQ(count("tANGGOTA"), 0);
}

TEST_F(FamilyWithMemberTest, CodeLongerThanTheFieldIsRefusedNotCut) {
    // 23 characters in a 20-character field: cut, it would no longer end
    // with the family code and could collide with another call name.
    ASSERT_TRUE(reg.newMemberCodeProblem("ELIZABETHANNE.RIVERSIDE"));
    // ELIZABETH.RIVERSIDE is 9 + 1 + 9 = 19 characters, inside the 20-character limit.
    EXPECT_FALSE(reg.newMemberCodeProblem("ELIZABETH.RIVERSIDE"));
    Outcome o = reg.createMember("ELIZABETHANNE", "RIVERSIDE");
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages,
              Messages{"Member ID \"ELIZABETHANNE.RIVERSIDE\" is longer than 20 characters.\r"
                       "Use a shorter call name please. Not saved."});
    EXPECT_EQ(count("tANGGOTA"), 0);
}

TEST_F(FamilyWithMemberTest, FamilyWithAMemberIsNotDeleted) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    // The key is trimmed. The family is refused while a member row points to it, and the indexes
    // are restored even on refusal.
    Outcome o = reg.deleteFamily(" RIVERSIDE ", false);
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages, Messages{"RIVERSIDE used by Member, may not delete till unused"});
    EXPECT_EQ(count("tKELUARGA"), 1);
    expectUsualIndexes();
}

TEST_F(FamilyWithMemberTest, FamilyIsNotDeletedWhileAMemberIsOpen) {
    // With the second argument true, the delete is refused with "Close member first", even though
    // RIVERSIDE has no member in this fixture.
    Outcome o = reg.deleteFamily("RIVERSIDE", true);
    EXPECT_EQ(o.result, Result::Refused);
    EXPECT_EQ(o.messages, Messages{"Close member first"});
    EXPECT_EQ(count("tKELUARGA"), 1);
}

TEST_F(FamilyWithMemberTest, UnusedFamilyIsDeletedWithBothMessages) {
    otherAddsFamily("SANTOSO");
    // SANTOSO is given a member so that deleting the unused RIVERSIDE is seen to leave a used
    // family in place.
    ASSERT_EQ(reg.createMember("ANI", "SANTOSO").result, Result::Done);
    Outcome o = reg.deleteFamily("RIVERSIDE", false);
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_EQ(o.messages, (Messages{"RIVERSIDE unused. And, will be continue to delete",
                                    "RIVERSIDE was deleted."}));
    EXPECT_EQ(count("tKELUARGA"), 1);
    EXPECT_FALSE(reg.findFamily("RIVERSIDE"));
    EXPECT_TRUE(reg.findFamily("SANTOSO"));
    expectUsualIndexes();
    // A lookup by member code works straight after (the index is the usual one).
    EXPECT_TRUE(reg.findMember("ANI.SANTOSO"));

    // The "unused" message comes before the row is sought, so deleting a family that is already
    // gone still shows it, followed by "not deleted".
    o = reg.deleteFamily("RIVERSIDE", false);
    EXPECT_EQ(o.result, Result::NotFound);
    EXPECT_EQ(o.messages, (Messages{"RIVERSIDE unused. And, will be continue to delete",
                                    "RIVERSIDE not deleted, try again."}));
}

TEST_F(FamilyWithMemberTest, SaveWritesEveryBoxAndReadsBackTheSame) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    membership::MemberForm f;
    f.name = "Eldest Riverside";
    f.address = "Jl. Mawar 2";
    f.phone = "0274-1";
    f.mobile = "0812";
    f.email = "e@example.org";
    f.web = "example.org";
    f.borrowed = "1";
    f.klass = "7A";
    f.birth = "2000-05-10";
    f.maximum = "3";
    f.loanDays = "14";
    f.penalty = "1500.5";
    // The third argument is the loan count the form showed when opened. JLHPINJAM is written only
    // when form.borrowed differs from it, so here "1" against "0" is written.
    Outcome o = reg.saveMember("ELDEST.RIVERSIDE ", f, "0");
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_TRUE(o.messages.empty());
    // Every box round-trips, including a penalty with a fraction ("1500.5").
    EXPECT_EQ(reg.findMember("ELDEST.RIVERSIDE")->form, f);
}

// The form still shows 0 while the row holds 2. Saving with borrowed equal to the third argument
// keeps the other desk's 2. Changing borrowed to 1 writes 1.
TEST_F(FamilyWithMemberTest, LoanCountIsWrittenOnlyWhenTheLibrarianChangedIt) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    membership::MemberForm f = reg.findMember("ELDEST.RIVERSIDE")->form;
    ASSERT_EQ(f.borrowed, "0");
    // Another desk lends two copies while the member is open here.
    store::execute(other, "UPDATE tANGGOTA SET JLHPINJAM = 2 WHERE KDFANGGOTA = 'ELDEST.RIVERSIDE'");
    f.klass = "7B";
    ASSERT_EQ(reg.saveMember("ELDEST.RIVERSIDE", f, "0").result, Result::Done);
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "JLHPINJAM"), "2");
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "KELAS"), "7B");
    // A count the librarian typed is written.
    f.borrowed = "1";
    ASSERT_EQ(reg.saveMember("ELDEST.RIVERSIDE", f, "0").result, Result::Done);
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "JLHPINJAM"), "1");
}

TEST_F(FamilyWithMemberTest, EmptyDateOfBirthIsStoredAsTheZeroDate) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    membership::MemberForm f = reg.findMember("ELDEST.RIVERSIDE")->form;
    f.birth = "2000-05-10";
    ASSERT_EQ(reg.saveMember("ELDEST.RIVERSIDE", f, f.borrowed).result, Result::Done);
    // A birth box holding only blanks is stored as the zero date and read back as it.
    f.birth = "  ";
    ASSERT_EQ(reg.saveMember("ELDEST.RIVERSIDE", f, f.borrowed).result, Result::Done);
    EXPECT_EQ(memberField("ELDEST.RIVERSIDE", "DOB"), "1899-12-30");
    EXPECT_EQ(reg.findMember("ELDEST.RIVERSIDE")->form.birth, "1899-12-30");
}

TEST_F(FamilyWithMemberTest, BadNumberWritesNoFieldAtAll) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    const std::string before = storedRow("tANGGOTA", "KDFANGGOTA", "ELDEST.RIVERSIDE");
    // Pairs each numeric or date field of the form with the box the register must report as bad
    // when that field cannot be read.
    const std::pair<std::string membership::MemberForm::*, membership::MemberBox> boxes[] = {
        {&membership::MemberForm::borrowed, membership::MemberBox::Borrowed},
        {&membership::MemberForm::birth, membership::MemberBox::Birth},
        {&membership::MemberForm::penalty, membership::MemberBox::Penalty},
        {&membership::MemberForm::maximum, membership::MemberBox::Maximum},
        {&membership::MemberForm::loanDays, membership::MemberBox::LoanDays},
    };
    for (const auto& [box, id] : boxes) {
        membership::MemberForm f = reg.findMember("ELDEST.RIVERSIDE")->form;
        // Boxes read before the bad one (and the texts) carry changes that must not land.
        f.name = "Changed Name";
        f.borrowed = "1";
        f.birth = "2000-05-10";
        f.penalty = "250";
        f.maximum = "4";
        f.loanDays = "10";
        // Only this box is unreadable; every other box, and the name, carries a valid change. The
        // stored row must still equal the row before the save, so none of them may land.
        f.*box = "x1";
        Outcome o = reg.saveMember("ELDEST.RIVERSIDE", f, "0");
        EXPECT_EQ(o.result, Result::Invalid);
        ASSERT_TRUE(o.badBox);
        EXPECT_EQ(*o.badBox, id);
        ASSERT_EQ(o.messages.size(), 1u);
        EXPECT_EQ(storedRow("tANGGOTA", "KDFANGGOTA", "ELDEST.RIVERSIDE"), before);
    }
    // Nothing left pending either: a later look-up posts nothing.
    EXPECT_TRUE(reg.findMember("ELDEST.RIVERSIDE"));
    // The row must still match after the look-up, so the failed saves left no change waiting to be
    // posted.
    EXPECT_EQ(storedRow("tANGGOTA", "KDFANGGOTA", "ELDEST.RIVERSIDE"), before);
}

TEST_F(FamilyWithMemberTest, SavingAVanishedMemberAndDeletingOne) {
    ASSERT_EQ(reg.createMember("ELDEST", "RIVERSIDE").result, Result::Done);
    membership::MemberForm f = reg.findMember("ELDEST.RIVERSIDE")->form;
    // The code is trimmed before the delete.
    Outcome o = reg.deleteMember(" ELDEST.RIVERSIDE");
    EXPECT_EQ(o.result, Result::Done);
    EXPECT_EQ(o.messages, Messages{"ELDEST.RIVERSIDE was deleted."});
    EXPECT_EQ(count("tANGGOTA"), 0);

    // Saving a member whose row was deleted reports NotFound and does not create the row again.
    o = reg.saveMember("ELDEST.RIVERSIDE", f, f.borrowed);
    EXPECT_EQ(o.result, Result::NotFound);
    EXPECT_EQ(o.messages, Messages{"Sorry, ELDEST.RIVERSIDE not saved."});
    EXPECT_EQ(count("tANGGOTA"), 0);

    o = reg.deleteMember("ELDEST.RIVERSIDE");
    EXPECT_EQ(o.result, Result::NotFound);
    EXPECT_EQ(o.messages, Messages{"ELDEST.RIVERSIDE not deleted, try again."});
}

// Runs on the demo installation, whose rows ELDEST.RIVERSIDE and ANI.SANTOSO already exist.
class DemoMemberTest : public MemberRegisterTest {
protected:
    DemoMemberTest() : MemberRegisterTest(true) {}
};

TEST_F(DemoMemberTest, OpenedMemberSavedWithoutChangesLeavesTheRowAsItWas) {
    // The demo rows were written without mobile, e-mail, web or birthday.
    for (const char* code : {"ELDEST.RIVERSIDE", "ANI.SANTOSO"}) {
        const std::string before = storedRow("tANGGOTA", "KDFANGGOTA", code);
        auto m = reg.findMember(code);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->form.birth, "1899-12-30");
        EXPECT_EQ(m->form.penalty, "500");
        // storedRow tells NULL from an empty string and from the zero date. A save that filled the
        // never-written columns would therefore change the rendering.
        EXPECT_EQ(reg.saveMember(code, m->form, m->form.borrowed).result, Result::Done);
        EXPECT_EQ(storedRow("tANGGOTA", "KDFANGGOTA", code), before) << code;
    }
}

}  // namespace
