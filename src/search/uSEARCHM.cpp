/*
 * Sets up the member search over the shared query tqANGGOTA in the same way as the book search:
 * one button per MemberSearch kind, a combined search for the main window's text, and Enter
 * choosing the kind through memberSearchOnEnter. It never calls offerRowDetail, so double click
 * and Enter on the grid open nothing.
 */
#include "search/uSEARCHM.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/help_files.h"

TfrmSEARCHM::TfrmSEARCHM(ui::AppContext& ctx, QWidget* parent)
    : SearchWindow(ctx, ctx.data.query("tqANGGOTA"), "dbgANGGOTA", parent) {
    setObjectName("frmSEARCHM");
    setWindowTitle("MEMBER SEARCH");
    setProperty("helpTopic", core::kHelpMemberSearch);

    using search::MemberSearch;
    auto wire = [this](QPushButton* button, MemberSearch search) {
        connect(button, &QPushButton::clicked, this, [this, search] { runSearch(search); });
    };
    wire(addBesideButton("bbtCariBarcode", "Search only in BARCODE"), MemberSearch::MemberCode);
    wire(addSearchInButton("bbtCariFamily", "FAMILY NAME"), MemberSearch::FamilyName);
    wire(addSearchInButton("bbtCariFamiliar", "FAMILIAR NAME"), MemberSearch::FamiliarName);
    wire(addSearchInButton("bbtCariFull", "FULL NAME"), MemberSearch::FullName);
    wire(addSearchInButton("bbtCariAddress", "ADDRESS"), MemberSearch::Address);
    wire(addSearchInButton("bbtCariFFFA", "Family+Familiar+Full+Address"), MemberSearch::Combined);
    finishLayout();

    // Only the library connection is ensured, inside guarded, so a failure is reported through it
    // instead of leaving the constructor.
    ui::guarded(ctx, this, [&ctx] { ctx.data.ensureLibraryConnected(); });
}

void TfrmSEARCHM::start(const QString& text) {
    searchBox()->setText(text);
    runSearch(search::MemberSearch::Combined);
}

void TfrmSEARCHM::runSearch(search::MemberSearch search) {
    runStatement(search::memberSearchStatement(search, ui::ss(searchBox()->text())));
}

void TfrmSEARCHM::enterPressed(const QString& text) {
    runSearch(search::memberSearchOnEnter(ui::ss(text)));
}
