#pragma once
// TfrmD_SEARCH: the digital search, finding items of the digital collection
// by title, author, publisher, keyword or code.

#include "search/digital_search.h"
#include "search/uSearchWindow.h"

class TfrmD_SEARCH : public SearchWindow {
    Q_OBJECT
public:
    explicit TfrmD_SEARCH(ui::AppContext& ctx, QWidget* parent = nullptr);

    // How the main window opens it: the quick-search text in the search box
    // and the combined search already run.
    void start(const QString& text);

    // One search on the search box's text, as its button runs it.
    void runSearch(search::DigitalSearch search);

    void openDetail() override;

protected:
    void enterPressed(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid shows the item's fields in a fixed order, without the kind
    // and the stored reference.
    void arrangeColumns();
};
