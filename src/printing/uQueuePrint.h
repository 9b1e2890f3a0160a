#pragma once
// QueuePrintWindow: what the label and member-card windows share: a code box
// with a live barcode preview, the print queue in a grid with its navigator,
// a detail panel asking whether to queue the chosen item, a pick list over
// a shared query, and the DELETE ALL and PRINT buttons.

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "printing/barcode_image.h"
#include "printing/document_prints.h"
#include "ui/context.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ui {
class Navigator;
class QueryModel;
class TableModel;
}  // namespace ui

class QueuePrintWindow : public QDialog {
    Q_OBJECT
public:
    // What makes a window of the two: names, texts, tables.
    struct Config {
        const char* objectName;
        const char* caption;
        QStringList notes;
        const char* codeCaption;
        const char* codeBoxName;
        printing::CodeSet codeSet;
        const char* queueObject;  // table object of the queue
        const char* gridName;
        const char* pickQuery;  // shared query object of the pick list
        const char* pickGridName;
        QStringList pickColumns;
        QStringList detailCaptions;
        const char* question;
        int helpTopic;
    };

    // The window's steps, as keys and clicks run them.
    // Enter in the code box: the detail of the code, or the pick list.
    void lookUpTyped();
    // Enter or double click in the pick list.
    void pickRow(int row);
    void yesClicked();
    void noClicked();
    void deleteAllClicked();
    void printClicked();

    bool detailShown() const;
    bool pickListShown() const;

protected:
    QueuePrintWindow(ui::AppContext& ctx, const Config& config, QWidget* parent);
    // Builds the controls; called by the derived window's constructor once
    // its tables are open.
    void build();

    // Hooks of the two windows.
    virtual void openTables() = 0;
    // Fills the detail from the code; false when no item has it.
    virtual bool findDetail(const std::string& code) = 0;
    // Fills the detail from the pick list's current row; returns its code.
    virtual std::string detailOfPickedRow() = 0;
    virtual printing::QueueOutcome queueDetail() = 0;
    virtual printing::PrintOutcome print() = 0;

    void showDetail(const std::vector<std::string>& values);
    void reloadQueue();
    // Shows a print's outcome and opens the document it wrote.
    void finishPrint(const printing::PrintOutcome& out);
    void resetCodeBox();
    // Enables and empties the code box and gives it the focus.
    void codeBoxReady();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    ui::AppContext& m_ctx;
    Config m_config;
    std::vector<std::string> m_detail;  // values shown in the detail panel
    QLineEdit* m_edtCode = nullptr;
    QLabel* m_imgBarcode = nullptr;
    QTableView* m_dbgQueue = nullptr;
    ui::TableModel* m_queueModel = nullptr;
    ui::Navigator* m_navigator = nullptr;
    QWidget* m_pnlDetail = nullptr;
    std::vector<QLineEdit*> m_detailBoxes;
    QPushButton* m_btnYES = nullptr;
    QPushButton* m_btnNO = nullptr;
    QTableView* m_dbgPick = nullptr;
    ui::QueryModel* m_pickModel = nullptr;
    QBoxLayout* m_bottom = nullptr;  // buttons row; windows add their own

private:
    void updatePreview();
};
