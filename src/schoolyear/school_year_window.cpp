/*
 * Builds the "School year" dialog as a tab widget of four pages, and implements the
 * overdue-notices page, the weeding page and an on-screen viewer for notice sheets. The overdue
 * page loads the loans past due on the chosen day into m_loans and rebuilds the class combo from
 * them. Its grid, notices and reports all work on the class-filtered copy that shownLoans returns.
 * Printing or writing notices goes through schoolyear::issueNotices, and afterwards the list is
 * read again. The weeding page loads copies for its criteria into m_copies, which feed both its
 * grid and its report. Reports go through a ReportPreviewer callback, and openSchoolYear checks
 * the members' gate before the dialog opens.
 */
#include "schoolyear/school_year_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "core/access_rules.h"
#include "core/text.h"
#include "printing/uReportPreview.h"
#include "schoolyear/overdue_print.h"
#include "schoolyear/uClassChangePage.h"
#include "schoolyear/uStatisticsPage.h"

namespace {

// Always the first combo entry, at index 0. shownLoans treats index 0, or no selection, as "no
// filter", so this text is never compared with a class.
constexpr const char* kAllClasses = "All classes";

// Only year, month and day are carried over, so any time of day in d is dropped.
QDate toQDate(const core::DateTime& d) { return QDate(d.year(), d.month(), d.day()); }
core::DateTime fromQDate(const QDate& d) { return core::DateTime::fromParts(d.year(), d.month(), d.day()); }

// The button is parented to owner but placed in the given layout. Turning off auto-default keeps
// Enter, pressed in a date edit or combo, from triggering it inside the dialog.
QPushButton* button(QWidget* owner, QLayout* into, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(name);
    b->setAutoDefault(false);
    into->addWidget(b);
    return b;
}

// A read-only grid with whole-row selection and no row numbers, whose last column stretches to the
// width. The column count comes from the number of headings.
QTableWidget* grid(QWidget* owner, const char* name, const QStringList& headings) {
    auto* g = new QTableWidget(owner);
    g->setObjectName(name);
    g->setColumnCount(static_cast<int>(headings.size()));
    g->setHorizontalHeaderLabels(headings);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Each text becomes a new item that the table takes over, filling columns from the left. The row
// must already exist, so callers set the row count first.
void setRow(QTableWidget* g, int row, const std::vector<std::string>& texts) {
    for (std::size_t c = 0; c < texts.size(); ++c)
        g->setItem(row, static_cast<int>(c), new QTableWidgetItem(ui::qs(texts[c])));
}

// The caller's previewer wins when set. Otherwise the fallback opens TfrmReportPreview modally on
// the report. It captures ctx by reference, so the context must outlive the page that holds the
// callback.
ReportPreviewer orDefault(ReportPreviewer preview, ui::AppContext& ctx) {
    if (preview) return preview;
    return [&ctx](QWidget* parent, printing::BandedReport& report) {
        TfrmReportPreview w(report, ctx.dialogs, parent);
        w.exec();
    };
}

}  // namespace

// --- The window ---

TfrmSchoolYear::TfrmSchoolYear(ui::AppContext& ctx, QWidget* parent, ReportPreviewer preview)
    : QDialog(parent) {
    setObjectName("frmSchoolYear");
    setWindowTitle("School year");
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pgcSchoolYear");
    layout->addWidget(m_pages);
    // The two report pages share the previewer. An empty one makes each page fall back to the
    // program's preview window.
    addPage(new OverdueNoticesPage(ctx, preview, this), "Overdue notices");
    addPage(new WeedingPage(ctx, preview, this), "Weeding");
    addPage(new schoolyear::StatisticsPage(ctx, this), "Reading statistics");
    addPage(new schoolyear::ClassChangePage(ctx, this), "Class change");
    // CLOSE only accepts the dialog; the pages keep no unsaved state that would need another path.
    auto* close = new QPushButton("CLOSE", this);
    close->setObjectName("btnClose");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(close);
    layout->addLayout(foot);
}

int TfrmSchoolYear::addPage(QWidget* page, const QString& title) {
    return m_pages->addTab(page, title);
}

void openSchoolYear(ui::AppContext& ctx, QWidget* parent) {
    const app::Gate gate = app::gateOf(app::GatedCommand::Members);
    // A guest is offered a login when the members' gate allows login on demand. If the user is
    // still a guest afterwards, for instance after cancelling, nothing opens.
    if (gate.loginOnDemand && ctx.env.user.isGuest()) {
        ctx.login(parent);
        if (ctx.env.user.isGuest()) return;
    }
    // The gate is checked against the user as it stands after any login. The box appears only when
    // the gate has a message to show.
    if (!app::gateAllows(app::GatedCommand::Members, ctx.env.user)) {
        if (!gate.message.empty()) ctx.dialogs.information(parent, ui::qs(gate.message));
        return;
    }
    // exec blocks until the dialog is closed; the window lives on the stack and its pages go with
    // it.
    TfrmSchoolYear w(ctx, parent);
    w.exec();
}

// --- Overdue notices ---

OverdueNoticesPage::OverdueNoticesPage(ui::AppContext& ctx, ReportPreviewer preview, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_preview(orDefault(std::move(preview), ctx)) {
    setObjectName("pgOverdueNotices");
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel("Overdue on:", this));
    // The day starts at today as the app clock gives it.
    m_edtDay = new QDateEdit(toQDate(ctx.clock.now()), this);
    m_edtDay->setObjectName("edtDay");
    m_edtDay->setDisplayFormat("yyyy-MM-dd");
    m_edtDay->setCalendarPopup(true);
    choice->addWidget(m_edtDay);
    choice->addWidget(new QLabel("Class:", this));
    m_cbClass = new QComboBox(this);
    m_cbClass->setObjectName("cbClass");
    // A placeholder until showList rebuilds the combo from the loaded loans.
    m_cbClass->addItem(kAllClasses);
    choice->addWidget(m_cbClass);
    auto* show = button(this, choice, "btnShow", "Show");
    choice->addStretch();
    layout->addLayout(choice);

    m_grid = grid(this, "dbgOverdue",
                  {"Class", "Member", "Name", "Book ID#", "Title", "Due date", "Days late", "Amount",
                   "Notices"});
    layout->addWidget(m_grid, 1);
    m_lblSummary = new QLabel(this);
    m_lblSummary->setObjectName("lblSummary");
    layout->addWidget(m_lblSummary);

    auto* buttons = new QHBoxLayout;
    auto* previewButton = button(this, buttons, "btnPreviewNotices", "Preview notices");
    auto* printButton = button(this, buttons, "btnPrintNotices", "Print notices");
    auto* pdfButton = button(this, buttons, "btnPdfNotices", "Notices to PDF");
    auto* summaryButton = button(this, buttons, "btnClassSummary", "Class summary");
    auto* listButton = button(this, buttons, "btnList", "List");
    buttons->addStretch();
    layout->addLayout(buttons);

    // Each action runs inside ui::guarded, which presumably reports failures, except the PDF
    // action, because noticesToPdf guards its own work.
    connect(show, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { showList(); }); });
    // Changing the class only refilters the loans already loaded; nothing is read again.
    connect(m_cbClass, &QComboBox::currentIndexChanged, this, [this] { fillGrid(); });
    connect(previewButton, &QPushButton::clicked, this,
            [this] { ui::guarded(m_ctx, this, [this] { previewNotices(); }); });
    connect(printButton, &QPushButton::clicked, this,
            [this] { ui::guarded(m_ctx, this, [this] { printNotices(); }); });
    connect(pdfButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, "Notices to PDF", QString(), "PDF files (*.pdf)");
        // A cancelled file dialog returns an empty path, and then nothing is written.
        if (!path.isEmpty()) noticesToPdf(path);
    });
    connect(summaryButton, &QPushButton::clicked, this,
            [this] { ui::guarded(m_ctx, this, [this] { previewClassSummary(); }); });
    connect(listButton, &QPushButton::clicked, this,
            [this] { ui::guarded(m_ctx, this, [this] { previewList(); }); });
}

// The list of today opens with the page: it is what the librarian came for.
void OverdueNoticesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The automatic load happens only on the first show; switching back to the tab later does not
    // reread.
    if (m_listedOnce) return;
    m_listedOnce = true;
    ui::guarded(m_ctx, this, [this] { showList(); });
}

core::DateTime OverdueNoticesPage::chosenDay() const { return fromQDate(m_edtDay->date()); }

void OverdueNoticesPage::showList() {
    // m_day is fixed here, so notices and reports use the day of the last load, not whatever the
    // date edit holds now.
    m_day = chosenDay();
    // The wait cursor is restored on both the normal and the throwing path. The exception is
    // rethrown for the caller's guard.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_loans = schoolyear::overdueLoans(m_ctx.data, m_day);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The class is remembered before the rebuild so it stays chosen when it still has overdue
    // loans; otherwise the combo falls back to index 0.
    const QString chosen = m_cbClass->currentText();
    // A std::set gives sorted, unique entries. Loans in classes 7B, 7A and 7B give the entries
    // "All classes", 7A and 7B.
    std::set<std::string> classes;
    for (const auto& l : m_loans) classes.insert(l.memberClass);
    {
        // Blocking signals stops currentIndexChanged from calling fillGrid on every clear and add;
        // fillGrid then runs once at the end.
        const QSignalBlocker quiet(m_cbClass);
        m_cbClass->clear();
        m_cbClass->addItem(kAllClasses);
        for (const auto& c : classes) m_cbClass->addItem(ui::qs(c));
        const int again = m_cbClass->findText(chosen);
        m_cbClass->setCurrentIndex(again < 0 ? 0 : again);
    }
    fillGrid();
}

std::vector<schoolyear::OverdueLoan> OverdueNoticesPage::shownLoans() const {
    // Both branches return a copy. The filter compares the combo text, converted back, exactly
    // with memberClass.
    if (m_cbClass->currentIndex() <= 0) return m_loans;
    const std::string cls = ui::ss(m_cbClass->currentText());
    std::vector<schoolyear::OverdueLoan> out;
    for (const auto& l : m_loans)
        if (l.memberClass == cls) out.push_back(l);
    return out;
}

void OverdueNoticesPage::fillGrid() {
    const auto loans = shownLoans();
    // Rows are created before setRow fills them.
    m_grid->setRowCount(static_cast<int>(loans.size()));
    int row = 0;
    for (const auto& l : loans) {
        // A loan with two notices shows "2 (last <date of the latest>)", and one with none shows
        // just "0".
        std::string notices = std::to_string(l.notices.count);
        if (l.notices.count > 0) notices += " (last " + l.notices.last.toDateText() + ")";
        setRow(m_grid, row++,
               {l.memberClass, l.memberCode, l.memberName, l.itemCode, l.title, l.due.toDateText(),
                l.penalty.daysText, l.penalty.amountText, notices});
    }
    m_grid->resizeColumnsToContents();
    // Members are counted per class group over the shown loans, so the summary follows the class
    // filter.
    const auto classes = schoolyear::groupByClass(loans);
    std::size_t members = 0;
    for (const auto& c : classes) members += c.members.size();
    m_lblSummary->setText(QString("%1 books overdue on %2, %3 members, %4 classes")
                              .arg(loans.size())
                              .arg(ui::qs(m_day.isZero() ? chosenDay().toDateText() : m_day.toDateText()))
                              .arg(members)
                              .arg(classes.size()));
}

bool OverdueNoticesPage::noticesToPdf(const QString& path) {
    const auto loans = shownLoans();
    // With no shown loans, a box is shown and false is returned before anything is written or
    // logged.
    if (loans.empty()) {
        m_ctx.dialogs.information(this, "There is no overdue book to send a notice for.");
        return false;
    }
    int notices = 0;
    // issueNotices receives a callback that writes the sheets to path, plus the current time and
    // user name, and returns the notice count. When guarded reports failure, neither the success
    // box nor the reload happens.
    const bool ok = ui::guarded(m_ctx, this, [&] {
        notices = schoolyear::issueNotices(
            m_ctx.data, loans, m_day, [&](schoolyear::NoticeSheets& s) { s.writePdf(ui::ss(path)); },
            m_ctx.clock.now(), m_ctx.env.user.name);
    });
    if (!ok) return false;
    m_ctx.dialogs.information(this, QString("%1 notices written to %2").arg(notices).arg(path));
    // Reloads so the grid's Notices column reflects what issueNotices recorded.
    ui::guarded(m_ctx, this, [this] { showList(); });
    return true;
}

void OverdueNoticesPage::printNotices() {
    const auto loans = shownLoans();
    if (loans.empty()) {
        m_ctx.dialogs.information(this, "There is no overdue book to send a notice for.");
        return;
    }
    // A high-resolution A4 printer with zero margins, leaving all placement to NoticeSheets.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPrintDialog dialog(&printer, this);
    // Cancelling the print dialog prints and records nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    // No guard here, because the button's guarded wrapper catches failures. The list is reloaded
    // only when issueNotices returns normally.
    schoolyear::issueNotices(
        m_ctx.data, loans, m_day, [&](schoolyear::NoticeSheets& s) { s.drawAll(printer); },
        m_ctx.clock.now(), m_ctx.env.user.name);
    showList();
}

void OverdueNoticesPage::previewNotices() {
    const auto loans = shownLoans();
    if (loans.empty()) {
        m_ctx.dialogs.information(this, "There is no overdue book to send a notice for.");
        return;
    }
    // The sheets are built directly rather than through issueNotices, the path that print and PDF
    // use. The dialog holds a reference to sheets, which lives until exec returns.
    schoolyear::NoticeSheets sheets(schoolyear::groupByClass(loans), m_day);
    NoticeSheetsPreview w(sheets, this);
    w.exec();
}

void OverdueNoticesPage::previewClassSummary() {
    // Reports use the day of the last load and the current class filter. Unlike the notice
    // actions, an empty list is not stopped here.
    auto report = schoolyear::classSummaryReport(schoolyear::groupByClass(shownLoans()), m_day);
    m_preview(this, *report);
}

void OverdueNoticesPage::previewList() {
    auto report = schoolyear::overdueListReport(shownLoans(), m_day);
    m_preview(this, *report);
}

// --- Weeding ---

WeedingPage::WeedingPage(ui::AppContext& ctx, ReportPreviewer preview, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_preview(orDefault(std::move(preview), ctx)) {
    setObjectName("pgWeeding");
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    m_cbSince = new QCheckBox("Also copies not lent since", this);
    m_cbSince->setObjectName("cbSince");
    // The option starts on, with a date 3 × 365 days back; leap days are not counted.
    m_cbSince->setChecked(true);
    choice->addWidget(m_cbSince);
    m_edtSince = new QDateEdit(toQDate(ctx.clock.now().addDays(-3 * 365)), this);
    m_edtSince->setObjectName("edtSince");
    m_edtSince->setDisplayFormat("yyyy-MM-dd");
    m_edtSince->setCalendarPopup(true);
    choice->addWidget(m_edtSince);
    auto* show = button(this, choice, "btnShowWeeding", "Show");
    auto* previewButton = button(this, choice, "btnPreviewWeeding", "Preview / PDF / spreadsheet");
    choice->addStretch();
    layout->addLayout(choice);
    m_grid = grid(this, "dbgWeeding",
                  {"Call number", "DDC", "Book ID#", "Title", "Author", "Condition", "Added", "Years",
                   "Last lent"});
    layout->addWidget(m_grid, 1);
    m_lblSummary = new QLabel(this);
    m_lblSummary->setObjectName("lblWeedingSummary");
    layout->addWidget(m_lblSummary);
    // The date edit is enabled only while the box is checked. Since toggled fires only on change,
    // the edit starts enabled, matching the initial check.
    connect(m_cbSince, &QCheckBox::toggled, m_edtSince, &QWidget::setEnabled);
    connect(show, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { showList(); }); });
    connect(previewButton, &QPushButton::clicked, this,
            [this] { ui::guarded(m_ctx, this, [this] { previewList(); }); });
}

schoolyear::WeedingCriteria WeedingPage::criteria() const {
    schoolyear::WeedingCriteria c;
    // When unchecked, notLentSince keeps its default value from WeedingCriteria.
    if (m_cbSince->isChecked()) c.notLentSince = fromQDate(m_edtSince->date());
    c.today = m_ctx.clock.now();
    return c;
}

void WeedingPage::showList() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_copies = schoolyear::weedingList(m_ctx.data, criteria());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    m_grid->setRowCount(static_cast<int>(m_copies.size()));
    int row = 0;
    // A zero added date and a negative age give empty cells, and a zero last-lent date shows
    // "never".
    for (const auto& c : m_copies)
        setRow(m_grid, row++,
               {c.callNumber(), c.ddc, c.itemCode, c.title, c.author, c.condition,
                c.added.isZero() ? std::string() : c.added.toDateText(),
                c.ageYears < 0 ? std::string() : std::to_string(c.ageYears),
                c.lastLent.isZero() ? std::string("never") : c.lastLent.toDateText()});
    m_grid->resizeColumnsToContents();
    m_lblSummary->setText(QString("%1 copies").arg(m_copies.size()));
}

void WeedingPage::previewList() {
    // The list is read again first, so the report and the grid both match the current criteria.
    showList();
    auto report = schoolyear::weedingReport(m_copies, criteria());
    m_preview(this, *report);
}

// --- Notice sheets on screen ---

NoticeSheetsPreview::NoticeSheetsPreview(schoolyear::NoticeSheets& sheets, QWidget* parent)
    : QDialog(parent), m_sheets(sheets) {
    setObjectName("frmNoticePreview");
    setWindowTitle("Overdue notices");
    resize(760, 900);
    auto* layout = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    auto* prior = button(this, nav, "btnPrior", "<");
    m_lblPage = new QLabel(this);
    m_lblPage->setObjectName("lblPage");
    nav->addWidget(m_lblPage);
    auto* next = button(this, nav, "btnNext", ">");
    nav->addStretch();
    auto* close = button(this, nav, "btnClosePreview", "Close");
    layout->addLayout(nav);
    auto* scroll = new QScrollArea(this);
    m_view = new QLabel(scroll);
    m_view->setObjectName("imgPage");
    scroll->setWidget(m_view);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    connect(prior, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The first page shows at once. m_sheets is a reference, so the sheets must outlive this
    // dialog.
    showPage(1);
}

void NoticeSheetsPreview::showPage(int page) {
    // Clamped to 1..pageCount; max(1, …) keeps the bounds ordered when there are no pages. With 3
    // pages, a request for 4 gives 3 and a request for 0 gives 1.
    m_page = std::clamp(page, 1, std::max(1, m_sheets.pageCount()));
    // A page at 96 dots per inch: the scale the renderer reads from the device.
    const double dpm = 96 / 0.0254;
    // Millimetres to pixels at 96 per inch, truncated. A 210 mm width would give 210 × 96 / 25.4 ≈
    // 793.7, so 793 pixels.
    QImage image(static_cast<int>(schoolyear::NoticeSheets::kPageWidthMm * 96 / 25.4),
                 static_cast<int>(schoolyear::NoticeSheets::kPageHeightMm * 96 / 25.4),
                 QImage::Format_RGB32);
    // 96 / 0.0254 ≈ 3779.5 dots per metre, truncated to 3779. The renderer reads the scale from
    // the image as its device.
    image.setDotsPerMeterX(static_cast<int>(dpm));
    image.setDotsPerMeterY(static_cast<int>(dpm));
    image.fill(Qt::white);
    // With no pages, a blank white page is shown.
    if (m_sheets.pageCount() > 0) {
        QPainter p(&image);
        m_sheets.drawPage(p, m_page);
    }
    m_view->setPixmap(QPixmap::fromImage(image));
    m_lblPage->setText(QString("Page %1 of %2").arg(m_page).arg(m_sheets.pageCount()));
}
