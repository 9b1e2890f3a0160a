#pragma once
// TfrmReportPreview: the report preview window, showing a report's pages as
// they are drawn, with page navigation, zoom, find, page setup (paper,
// orientation, margin), print, and export as PDF, spreadsheet or HTML page.
//
// Pages are drawn on demand from the report (not from a finished PDF): page 1
// shows as soon as the rows are counted, however long the report is, and a
// page costs the reading of its own rows. Where later pages start is worked
// out in the background while the window is open.

#include <QDialog>
#include <functional>

#include "printing/report_renderer.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QScrollArea;
class QTimer;

namespace ui {
class Dialogs;
}

class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    TfrmReportPreview(printing::BandedReport& report, ui::Dialogs& dialogs,
                      QWidget* parent = nullptr);

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int page);
    void setZoom(double zoom);
    // Finds the box text from the page after the current one (then from page 1).
    void findNext();
    // Writes the whole report to a PDF file; reports the outcome in a box.
    bool exportPdf(const QString& path);
    // Writes the report's rows as a spreadsheet (.xlsx) or as an HTML page;
    // reports the outcome in a box.
    bool exportSpreadsheet(const QString& path);
    bool exportHtml(const QString& path);
    // Lays the report out on another page and shows its first page. False,
    // with a message and nothing changed, when the report cannot take it.
    bool applyPage(const printing::PageGeometry& page);
    // The page setup dialog; OK applies its choice.
    void pageSetup();
    void printReport();
    // Replaces what Print does (the system print dialog and a page range) —
    // a desk slip prints through the desk's slip printer instead.
    void setPrintAction(std::function<void()> action) { m_printAction = std::move(action); }
    // The page line as the window shows it ("Page N of M").
    QString pageText() const;

private:
    bool exportWith(const QString& path, const std::function<void(const std::string&)>& write);
    void render();
    void layOutMore();

    printing::BandedReport& m_report;
    ui::Dialogs& m_dialogs;
    int m_page = 1;
    double m_zoom = 1.0;
    QLabel* m_pageView = nullptr;
    QLabel* m_lblPage = nullptr;
    QLabel* m_lblStatus = nullptr;
    QLineEdit* m_edtFind = nullptr;
    QComboBox* m_cbZoom = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTimer* m_layout = nullptr;
    std::function<void()> m_printAction;
};
