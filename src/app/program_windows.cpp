/*
 * Fills the table of window factories the main window uses. Entries that return a QWidget hand a
 * new window to the caller; the others run a modal dialog on the stack and return when it closes.
 * The tool and report entries first build a set of callbacks that let the window they open reach
 * the other windows.
 */
#include "app/program_windows.h"

#include "app/uTOVIRAK.h"
#include "catalogue/uBUKU.h"
#include "circulation/uHibah.h"
#include "circulation/uKARTU.h"
#include "digital/uDIGITAL.h"
#include "membership/uMEMBER.h"
#include "printing/uCetakAnggota.h"
#include "printing/uCetakLabel.h"
#include "printing/uLapTitle.h"
#include "stocktake/uStockTake.h"
#include "printing/uSO2WORD.h"
#include "search/uD_SEARCH.h"
#include "search/uOCLC.h"
#include "search/uSEARCH.h"
#include "search/uSEARCHM.h"
#include "search/uTool.h"
#include "schoolyear/school_year_window.h"

namespace app {

using ui::AppContext;

WindowFactories programWindows() {
    WindowFactories f;
    f.bookEntry = [](AppContext& ctx) -> QWidget* {
        BookWindows windows;
        // Callbacks capture the context by reference, so the AppContext must outlive every window
        // that keeps them.
        windows.ddcLookup = [&ctx](QWidget* owner, const QString& title) {
            TfrmOCLC w(ctx, title, owner);
            w.exec();
        };
        return new TfrmBUKU(ctx, std::move(windows));
    };
    f.digitalEntry = [](AppContext& ctx) -> QWidget* { return new TfrmDIGITAL(ctx); };
    f.digitalSearch = [](AppContext& ctx, QWidget* parent, const QString& text) {
        TfrmD_SEARCH w(ctx, parent);
        w.start(text);
        w.exec();
    };
    f.bookSearch = [](AppContext& ctx, QWidget* parent, const QString& text) {
        TfrmSEARCH w(ctx, parent);
        w.start(text);
        w.exec();
    };
    f.memberSearch = [](AppContext& ctx, QWidget* parent, const QString& text) {
        TfrmSEARCHM w(ctx, parent);
        w.start(text);
        w.exec();
    };
    f.transaction = [](AppContext& ctx) -> QWidget* { return new TfrmKARTU(ctx); };
    f.tools = [](AppContext& ctx, QWidget* parent) {
        ToolWindows windows;
        windows.labelPrinting = [&ctx](QWidget* owner) {
            TfrmCetakLabel w(ctx, owner);
            w.exec();
        };
        windows.cardPrinting = [&ctx](QWidget* owner) {
            TfrmCetakAnggota w(ctx, owner);
            w.exec();
        };
        windows.withdrawal = [&ctx](QWidget* owner) {
            TfrmHibah w(ctx, owner);
            w.exec();
        };
        // Stock take and school year open through their own functions rather than a dialog made
        // here.
        windows.stockTake = [&ctx](QWidget* owner) { openStockTake(ctx, owner); };
        windows.schoolYear = [&ctx](QWidget* owner) { openSchoolYear(ctx, owner); };
        TfrmTool w(ctx, windows, parent);
        w.exec();
    };
    // tools is copied by value when report is made, so it must be assigned first; the report's
    // tools button then opens the same tools window.
    f.report = [tools = f.tools](AppContext& ctx, QWidget* parent) {
        ReportWindows windows;
        windows.tools = [tools, &ctx](QWidget* owner) { tools(ctx, owner); };
        windows.stockOpname = [&ctx](QWidget* owner) {
            TfrmSO2WORD w(ctx, owner);
            w.exec();
        };
        windows.stockTake = [&ctx](QWidget* owner) { openStockTake(ctx, owner); };
        windows.schoolYear = [&ctx](QWidget* owner) { openSchoolYear(ctx, owner); };
        TfrmLapTitle w(ctx, windows, parent);
        w.exec();
    };
    f.members = [](AppContext& ctx, QWidget* parent) {
        TfrmMEMBER w(ctx, parent);
        w.exec();
    };
    return f;
}

}  // namespace app
