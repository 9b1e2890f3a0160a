#pragma once
// TfrmLapTitle: the report window ("Report Builder"): the library's counts and
// the buttons of the printed reports and exports.

#include <QDialog>
#include <functional>
#include <memory>

#include "printing/report_session.h"
#include "ui/context.h"

class QLineEdit;
class QPushButton;

// The windows of other subsystems the report window opens, each modally over
// the given parent. A window not given leaves its button disabled.
struct ReportWindows {
    std::function<void(QWidget*)> tools;        // "Member Card" and "Barcode/Book Label"
    std::function<void(QWidget*)> stockOpname;  // "Stock Opname to MsWord"
    std::function<void(QWidget*)> stockTake;    // "Stock Take" (checks the level itself)
    std::function<void(QWidget*)> schoolYear;   // "School year" (its own level gate)
    // Shows a report and returns when it is closed; the program's preview
    // window when not given.
    std::function<void(QWidget*, printing::BandedReport&)> preview;
};

class TfrmLapTitle : public QDialog {
    Q_OBJECT
public:
    // Opens the window's own connection to the library database and counts
    // the shared tables; fails with core::Error when either cannot be read.
    TfrmLapTitle(ui::AppContext& ctx, ReportWindows windows, QWidget* parent = nullptr);
    ~TfrmLapTitle() override;

    // A report button (by objectName): index, filter from its box, the
    // preview, then filter off and the book table back on its code order.
    void runReport(const QString& id);
    // "Report to HTML": the page of the shared book query, opened afterwards.
    void reportToHtml();
    // "Report to MsExcell": the spreadsheet export window.
    void reportToSpreadsheet();

    printing::ReportSession& session() { return *m_session; }

private:
    QPushButton* reportButton(QWidget* owner, const char* id);
    void showStatistics(QWidget* owner, class QVBoxLayout* into);

    ui::AppContext& m_ctx;
    ReportWindows m_windows;
    std::unique_ptr<printing::ReportSession> m_session;
    QLineEdit* m_edtDate = nullptr;
    QLineEdit* m_edtMember = nullptr;
    QLineEdit* m_edtClass = nullptr;
};
