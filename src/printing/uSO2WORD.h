#pragma once
// TfrmSO2WORD: the stock-opname window: writes every copy, in room, rack and
// row order, into the stock-opname template for editing and printing.

#include <QDialog>

#include "ui/context.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace ui {
class TableModel;
}

class TfrmSO2WORD : public QDialog {
    Q_OBJECT
public:
    TfrmSO2WORD(ui::AppContext& ctx, QWidget* parent);

    // "RUN - StockOpname to MsWord".
    void runClicked();
    bool running() const { return m_running; }

protected:
    void reject() override;

private:
    void showRow(const QString& room, const QString& rack, const QString& row, const QString& title);

    ui::AppContext& m_ctx;
    QLineEdit* m_edtTITLE = nullptr;
    QLineEdit* m_edtRoom = nullptr;
    QLineEdit* m_edtRak = nullptr;
    QLineEdit* m_edtRow = nullptr;
    QPushButton* m_btnRUN = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableView* m_dbgBUKU = nullptr;
    ui::TableModel* m_bookModel = nullptr;
    bool m_running = false;
    bool m_stopAsked = false;
};
