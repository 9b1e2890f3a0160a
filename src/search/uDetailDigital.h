#pragma once
// TfrmDetailDigital: the read-only detail of one digital item, opening its
// file or address, with product-search buttons.

#include <QDialog>

#include "search/book_detail.h"
#include "search/digital_search.h"
#include "ui/context.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDetailDigital : public QDialog {
    Q_OBJECT
public:
    TfrmDetailDigital(ui::AppContext& ctx, const search::DigitalDetail& detail,
                      QWidget* parent = nullptr);

    // "Open" and "Alternative Open".
    void openItem(search::OpenButton button);
    // A product-search button: the message for a blank box, otherwise the
    // address opened in the browser and the focus left on "Open".
    void lookUp(search::ProductField field);
    // Double click on "Get more info on the website by : ".
    void toggleInfoPanel();

    // Where "Open" shows a web address: left, top, width and height.
    static QRect browserGeometry() { return QRect(1, 47, 971, 671); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ui::AppContext& m_ctx;
    search::DigitalDetail m_detail;
    QFrame* m_pnlInfo = nullptr;
    QLabel* m_lblWeb = nullptr;
    QPushButton* m_bbtOpen = nullptr;
};
