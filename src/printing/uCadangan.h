#pragma once
// TfrmCADANGAN: the catalogue export window: every copy into a grid, and the
// grid into the spreadsheet file CADANGAN.xlsx.

#include <QDialog>
#include <memory>

#include "printing/report_export.h"
#include "ui/context.h"

class QLineEdit;
class QProgressBar;
class QTableView;
class ExportGridModel;

class TfrmCADANGAN : public QDialog {
    Q_OBJECT
public:
    // Makes sure the library is connected and the shared book table is open
    // on its item-code order.
    TfrmCADANGAN(ui::AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmCADANGAN() override;

    // "Send to StringGrid": every copy into the grid, the boxes following.
    void sendToGrid();
    // "Save to Exel file": the grid into CADANGAN.xlsx of the database folder.
    void saveToFile();

    printing::CatalogueExportGrid& grid() { return *m_grid; }
    QString filePath() const;

private:
    ui::AppContext& m_ctx;
    std::unique_ptr<printing::CatalogueExportGrid> m_grid;
    ExportGridModel* m_model = nullptr;
    QTableView* m_sgGrid = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_edtTitle = nullptr;
    QLineEdit* m_edtAuthor = nullptr;
    QLineEdit* m_edtPublisher = nullptr;
    QLineEdit* m_edtCallCode = nullptr;
    QLineEdit* m_edtClass = nullptr;
    QLineEdit* m_edtRoom = nullptr;
    QLineEdit* m_edtRack = nullptr;
    QLineEdit* m_edtRow = nullptr;
    QLineEdit* m_edtRecNo = nullptr;
};
