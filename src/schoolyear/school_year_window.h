#pragma once
// TfrmSchoolYear: the "School year" area, one window of pages for the work of
// the school's year (overdue notices by class, the weeding list, and the
// pages other parts of the program add).

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "printing/report_renderer.h"
#include "schoolyear/overdue.h"
#include "schoolyear/weeding.h"
#include "ui/context.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QTabWidget;
class QTableWidget;
class QCheckBox;

namespace schoolyear {
class NoticeSheets;
}

// How the pages show a report: the program's preview window unless a test
// or caller gives another.
using ReportPreviewer = std::function<void(QWidget*, printing::BandedReport&)>;

class TfrmSchoolYear : public QDialog {
    Q_OBJECT
public:
    TfrmSchoolYear(ui::AppContext& ctx, QWidget* parent = nullptr, ReportPreviewer preview = {});

    // Adds a page under its tab title; the window takes ownership. Returns
    // the page's tab position.
    int addPage(QWidget* page, const QString& title);
    QTabWidget* pages() const { return m_pages; }

private:
    QTabWidget* m_pages = nullptr;
};

// The "Overdue notices" page: the open loans past due on a chosen day, by
// class and member, with the notices printed so far; notices (preview,
// print, PDF; each printing logged per loan), the class summary and the list
// as reports.
class OverdueNoticesPage : public QWidget {
    Q_OBJECT
public:
    OverdueNoticesPage(ui::AppContext& ctx, ReportPreviewer preview, QWidget* parent = nullptr);

    // Reads the list for the chosen day again and shows the chosen class.
    void showList();
    // The loans of the chosen class (all when "All classes").
    std::vector<schoolyear::OverdueLoan> shownLoans() const;
    // Writes the shown loans' notices to a PDF file and logs the printing;
    // the outcome is told in a box. False when nothing was written.
    bool noticesToPdf(const QString& path);
    void printNotices();
    void previewNotices();
    void previewClassSummary();
    void previewList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::DateTime chosenDay() const;
    void fillGrid();

    ui::AppContext& m_ctx;
    ReportPreviewer m_preview;
    std::vector<schoolyear::OverdueLoan> m_loans;
    core::DateTime m_day;
    QDateEdit* m_edtDay = nullptr;
    QComboBox* m_cbClass = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_lblSummary = nullptr;
    bool m_listedOnce = false;
};

// The "Weeding" page: copies never lent, or not lent since a chosen date,
// in shelf order, as a report.
class WeedingPage : public QWidget {
    Q_OBJECT
public:
    WeedingPage(ui::AppContext& ctx, ReportPreviewer preview, QWidget* parent = nullptr);

    void showList();
    void previewList();
    const std::vector<schoolyear::WeedingCopy>& copies() const { return m_copies; }

private:
    schoolyear::WeedingCriteria criteria() const;

    ui::AppContext& m_ctx;
    ReportPreviewer m_preview;
    std::vector<schoolyear::WeedingCopy> m_copies;
    QCheckBox* m_cbSince = nullptr;
    QDateEdit* m_edtSince = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_lblSummary = nullptr;
};

// The notice sheets page by page on screen, with print and PDF buttons that
// hand the choice back to the caller.
class NoticeSheetsPreview : public QDialog {
    Q_OBJECT
public:
    NoticeSheetsPreview(schoolyear::NoticeSheets& sheets, QWidget* parent = nullptr);
    void showPage(int page);
    int currentPage() const { return m_page; }

private:
    schoolyear::NoticeSheets& m_sheets;
    int m_page = 1;
    QLabel* m_view = nullptr;
    QLabel* m_lblPage = nullptr;
};

// Opens the "School year" window for a user who may manage members (login on
// demand, the members' gate); tells the others why not.
void openSchoolYear(ui::AppContext& ctx, QWidget* parent);
