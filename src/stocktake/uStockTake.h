#pragma once
// TfrmStockTake: the stock-take window: sessions made and chosen, scanning at
// the shelf with each scan's outcome in large coloured text and a sound of
// its own, scan files loaded, sessions closed and their lists shown.

#include <QDialog>
#include <map>
#include <memory>

#include "stocktake/stock_take.h"
#include "ui/context.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TfrmStockTake : public QDialog {
    Q_OBJECT
public:
    // The desk name is this workstation's (a reopened window goes on with its
    // own shelf order); tests pass one.
    TfrmStockTake(ui::AppContext& ctx, QWidget* parent = nullptr, QString deskName = {});
    ~TfrmStockTake() override;

    // "Create": a session from the name and scope boxes; chosen at once.
    void createFromForm();
    // Chooses a session of the list (by id) and opens it for scanning.
    void chooseSession(const QString& id);
    // The scan box's Enter: saves the scan, shows its outcome, focus stays.
    void scanTyped();
    // "Load scan file": a text file of codes, one a line.
    void loadScanFile();
    void loadScanFile(const QString& path);
    // "Close stock take": asks, closes, then shows the lists.
    void closeChosen();
    // "Lists": the chosen session's lists in the report preview.
    void showLists();

    // What the window shows, for tests.
    QString outcomeText() const;
    QString countsText() const;

private:
    void reloadSessions(const QString& choose = {});
    void showResult(const stocktake::ScanResult& result);
    void refreshCounts();
    void play(stocktake::Outcome outcome);
    void updateScopeBoxes();

    ui::AppContext& m_ctx;
    QString m_deskName;
    std::unique_ptr<stocktake::ScanDesk> m_desk;
    stocktake::Counts m_counts;
    std::map<stocktake::Outcome, QString> m_toneFiles;

    QLineEdit* m_edtName = nullptr;
    QComboBox* m_cbScope = nullptr;
    QLineEdit* m_edtFrom[3] = {};
    QLineEdit* m_edtTo[3] = {};
    QLineEdit* m_edtClass = nullptr;
    QComboBox* m_cbSession = nullptr;
    QLineEdit* m_edtScan = nullptr;
    QLabel* m_lblOutcome = nullptr;
    QLabel* m_lblDetail = nullptr;
    QLabel* m_lblCounts = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnLoad = nullptr;
    QTimer* m_countTimer = nullptr;
};

// The Tools and report windows' "Stock Take" button: a guest is offered the
// login first; levels that may catalogue open the window, others are told.
void openStockTake(ui::AppContext& ctx, QWidget* parent);
