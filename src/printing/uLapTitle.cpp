/*
 * The Report Builder window: library statistics on the left, and on the right groups of buttons
 * that each start a report or open another window. Report buttons are keyed by object name.
 * reportButton captions them from findReport; runReport looks the definition up again, takes the
 * date, member or class text its filter asks for, begins the report on the ReportSession, previews
 * it and finishes the session. Buttons for the stock opname, school year, stock take and tools
 * windows are enabled only when m_windows holds a callback for them.
 */
#include "printing/uLapTitle.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/help_files.h"
#include "printing/report_html.h"
#include "printing/uCadangan.h"
#include "printing/uReportPreview.h"
#include "ui/desk_controls.h"

namespace {

// A bold, centred label used as the heading on both sides.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

TfrmLapTitle::TfrmLapTitle(ui::AppContext& ctx, ReportWindows windows, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_windows(std::move(windows)) {
    setObjectName("frmLapTitle");
    setWindowTitle("Report Builder");
    setProperty("helpTopic", core::kHelpReport);
    // One session, built from the library path and the file password, serves every report started
    // here.
    m_session = std::make_unique<printing::ReportSession>(ctx.env.libraryPath, store::kFilePassword);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    // The statistics are read once, when the window is built.
    showStatistics(this, left);
    left->addStretch();
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    right->addWidget(heading("~~~ CREATE REPORT ~~~", this));
    auto* grid = new QGridLayout;
    // The object name is "grp" plus the title without spaces: "Special Report" gives
    // "grpSpecialReport". The group's layout is returned with it.
    auto group = [&](const char* title, int row, int column) {
        auto* box = new QGroupBox(title, this);
        box->setObjectName(QString("grp") + QString(title).remove(' '));
        grid->addWidget(box, row, column);
        auto* l = new QVBoxLayout(box);
        return std::pair{box, l};
    };

    auto [books, booksLayout] = group("Books", 0, 0);
    for (const char* id :
         {"btnTitleAuthorPublisher", "btnCallCode", "btnStockOpname", "btnDDC", "btnOrderAuthor",
          "btnOrderTitle", "btnOrderPublisher", "btnOrderStatus"})
        booksLayout->addWidget(reportButton(books, id));
    auto* dateRow = new QHBoxLayout;
    auto* dateLabel = new QLabel("yyyy-mm-dd", books);
    m_edtDate = new QLineEdit("2012-11-12", books);
    m_edtDate->setObjectName("edtDate");
    m_edtDate->setMinimumWidth(100);
    dateLabel->setBuddy(m_edtDate);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(m_edtDate);
    QPushButton* go = reportButton(books, "btnGo");
    dateRow->addWidget(go);
    booksLayout->addLayout(dateRow);
    booksLayout->addWidget(reportButton(books, "btnInputDate"));
    // Return in the date box presses Go.
    connect(m_edtDate, &QLineEdit::returnPressed, go, &QPushButton::click);

    auto [special, specialLayout] = group("Special Report", 0, 1);
    // The button is enabled only when available is true, and its action runs through ui::guarded.
    auto plainButton = [this](QWidget* owner, QVBoxLayout* into, const char* name,
                              const QString& caption, bool available,
                              std::function<void()> action) {
        auto* b = new QPushButton(caption, owner);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setEnabled(available);
        connect(b, &QPushButton::clicked, this,
                [this, action] { ui::guarded(m_ctx, this, action); });
        into->addWidget(b);
        return b;
    };
    // A std::function converts to false when no callback is set, which leaves the button disabled.
    plainButton(special, specialLayout, "btnStockOpnameWord", "Stock Opname to MsWord",
                static_cast<bool>(m_windows.stockOpname), [this] { m_windows.stockOpname(this); });
    plainButton(special, specialLayout, "btnSchoolYear", "School year",
                static_cast<bool>(m_windows.schoolYear), [this] { m_windows.schoolYear(this); });
    plainButton(special, specialLayout, "btnHTML", "Report to HTML", true,
                [this] { reportToHtml(); });
    plainButton(special, specialLayout, "btnExcel", "Report to MsExcell", true,
                [this] { reportToSpreadsheet(); });
    plainButton(special, specialLayout, "btnStockTake", "Stock Take", static_cast<bool>(m_windows.stockTake),
                [this] { m_windows.stockTake(this); });
    specialLayout->addStretch();

    auto [transaction, transactionLayout] = group("Transaction", 1, 0);
    for (const char* id : {"btnLoanDateBorrow", "btnLoanDateDue", "btnLoanBorrower"})
        transactionLayout->addWidget(reportButton(transaction, id));
    auto [history, historyLayout] = group("History", 1, 1);
    for (const char* id : {"btnHistoryDateBorrow", "btnHistoryBorrower", "btnHistoryDateReturned"})
        historyLayout->addWidget(reportButton(history, id));
    auto [reject, rejectLayout] = group("Reject", 2, 0);
    rejectLayout->addWidget(reportButton(reject, "btnDateDelete"));

    auto [individual, individualLayout] = group("Individual Report", 2, 1);
    // Each box types in upper case, and Return in it presses the report button beside it.
    auto boxRow = [&](const char* label, const char* name, const QString& text,
                      const char* buttonId) {
        individualLayout->addWidget(new QLabel(label, individual));
        auto* row = new QHBoxLayout;
        auto* edit = new QLineEdit(text, individual);
        edit->setObjectName(name);
        edit->setMinimumWidth(150);
        ui::upperCaseAsTyped(edit);
        row->addWidget(edit);
        QPushButton* b = reportButton(individual, buttonId);
        row->addWidget(b);
        connect(edit, &QLineEdit::returnPressed, b, &QPushButton::click);
        individualLayout->addLayout(row);
        return edit;
    };
    // The member box starts with the session's first member code; the class box starts with "PK".
    m_edtMember =
        boxRow("Member Name/ID", "edtMember", ui::qs(m_session->firstMemberCode()), "btnID");
    m_edtClass = boxRow("Class Name/Grade #", "edtClass", "PK", "btnCLASS");

    auto [members, membersLayout] = group("Members", 3, 0);
    membersLayout->addWidget(reportButton(members, "btnFamily"));
    const bool tools = static_cast<bool>(m_windows.tools);
    // Member Card and Barcode/Book Label both open the same tools callback.
    plainButton(members, membersLayout, "btnMemberCard", "Member Card", tools,
                [this] { m_windows.tools(this); });
    plainButton(members, membersLayout, "btnBookLabel", "Barcode/Book Label", tools,
                [this] { m_windows.tools(this); });

    right->addLayout(grid);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    right->addWidget(close, 0, Qt::AlignRight);
    layout->addLayout(right, 1);
}

TfrmLapTitle::~TfrmLapTitle() = default;

void TfrmLapTitle::showStatistics(QWidget* owner, QVBoxLayout* into) {
    into->addWidget(heading("~~~ STATISTIC ~~~", owner));
    auto* grid = new QGridLayout;
    int row = 0;
    // Each statistic line fills one grid row: caption, right-aligned count, unit. The count label
    // is named "lblCount" plus the caption.
    for (const auto& line : printing::libraryStatistics(m_ctx.data)) {
        grid->addWidget(new QLabel(ui::qs(line.caption), owner), row, 0);
        auto* count = new QLabel(QString::number(line.count), owner);
        count->setObjectName(ui::qs("lblCount" + line.caption));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(count, row, 1);
        grid->addWidget(new QLabel(ui::qs(line.unit), owner), row, 2);
        ++row;
    }
    into->addLayout(grid);
}

QPushButton* TfrmLapTitle::reportButton(QWidget* owner, const char* id) {
    const printing::ReportDefinition* definition = printing::findReport(id);
    // With no definition the id itself becomes the caption, and clicking does nothing because
    // runReport returns on an unknown id.
    auto* b = new QPushButton(ui::qs(definition ? definition->button : id), owner);
    b->setObjectName(id);
    b->setAutoDefault(false);
    const QString name(id);
    // The id is copied into the lambda as a QString, and each click looks the definition up again
    // by that name.
    connect(b, &QPushButton::clicked, this, [this, name] { runReport(name); });
    return b;
}

void TfrmLapTitle::runReport(const QString& id) {
    const printing::ReportDefinition* definition = printing::findReport(ui::ss(id));
    if (!definition) return;
    QString box;
    // The filter chooses which box's text goes to begin; ReportFilter::None passes an empty text.
    switch (definition->filter) {
        case printing::ReportFilter::InputDate:
            box = m_edtDate->text();
            break;
        case printing::ReportFilter::Member:
            box = m_edtMember->text();
            break;
        case printing::ReportFilter::Class:
            box = m_edtClass->text();
            break;
        case printing::ReportFilter::None:
            break;
    }
    ui::guarded(m_ctx, this, [&] {
        std::unique_ptr<printing::BandedReport> report = m_session->begin(*definition, ui::ss(box));
        // The filter goes off and the book order comes back however the preview ends.
        struct Finish {
            printing::ReportSession& session;
            const printing::ReportDefinition& definition;
            ~Finish() {
                try {
                    session.finish(definition);
                } catch (...) {
                }
            }
        } finish{*m_session, *definition};
        // A preview callback from the caller takes over when set; otherwise a modal
        // TfrmReportPreview is shown here.
        if (m_windows.preview) {
            m_windows.preview(this, *report);
        } else {
            TfrmReportPreview preview(*report, m_ctx.dialogs, this);
            preview.exec();
        }
    });
}

void TfrmLapTitle::reportToHtml() {
    m_ctx.data.ensureLibraryConnected();
    // The page is written from tqBUKU into the laporan/htm folder of the system directory, and its
    // path comes back.
    std::string page = printing::writeHtmlReport(m_ctx.data.query("tqBUKU"),
                                                 m_ctx.env.systemDirectory + "/laporan/htm");
    // Without a program for web pages the librarian is told where the page is.
    if (!m_ctx.opener.openDocument(ui::qs(page)))
        m_ctx.dialogs.information(this, ui::qs("The page was saved as \"" + page +
                                               "\" but no program could open it. Open it in your web browser."));
}

void TfrmLapTitle::reportToSpreadsheet() {
    // The catalogue export window is modal and lives on the stack for as long as it is open.
    TfrmCADANGAN w(m_ctx, this);
    w.exec();
}
