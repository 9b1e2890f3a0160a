#pragma once
// TfrmCetakLabel: the book label window: the label queue, filled by book
// entry or by hand, printed through the label template.

#include "printing/uQueuePrint.h"

class TfrmCetakLabel : public QueuePrintWindow {
    Q_OBJECT
public:
    explicit TfrmCetakLabel(ui::AppContext& ctx, QWidget* parent = nullptr);

protected:
    void openTables() override;
    bool findDetail(const std::string& code) override;
    std::string detailOfPickedRow() override;
    printing::QueueOutcome queueDetail() override;
    printing::PrintOutcome print() override;

private:
    void showCopy(const printing::LabelDetail& copy);
    printing::LabelDetail m_copy;
};
