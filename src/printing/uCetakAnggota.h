#pragma once
// TfrmCetakAnggota: the member card window: the card queue, filled one by
// one or with every member at once, printed through the landscape or the
// portrait card template.

#include "printing/uQueuePrint.h"

class QRadioButton;

class TfrmCetakAnggota : public QueuePrintWindow {
    Q_OBJECT
public:
    explicit TfrmCetakAnggota(ui::AppContext& ctx, QWidget* parent = nullptr);

    // "Insert all member": every member queued, those already queued refused one by one.
    void insertAllClicked();
    bool landscape() const;

protected:
    void openTables() override;
    bool findDetail(const std::string& code) override;
    std::string detailOfPickedRow() override;
    printing::QueueOutcome queueDetail() override;
    printing::PrintOutcome print() override;

private:
    void showMember(const printing::CardDetail& member);
    printing::CardDetail m_member;
    QRadioButton* m_rbLandscape = nullptr;
    QRadioButton* m_rbPortrait = nullptr;
};
