#pragma once
// Scripted seams for window tests: dialogs that answer from a queue and
// record what was shown, an opener that records what it was asked to open.

#include <QRect>
#include <QString>
#include <QStringList>
#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "ui/opener.h"
#include "printing/report_renderer.h"
#include "circulation/slip_printer.h"

namespace testing_support {

class ScriptedDialogs : public ui::Dialogs {
public:
    struct Shown {
        QString kind;  // "information", "error", "confirm", "yesNo", "openFile"
        QString text;
        QRect keepVisible;  // what a confirmation was asked to leave uncovered
    };
    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;  // default: OK
    std::deque<Answer> yesNoAnswers;  // default: Yes
    std::deque<QString> files;        // default: cancelled

    void information(QWidget*, const QString& text) override {
        shown.push_back({"information", text, {}});
    }
    void error(QWidget*, const QString& text) override { shown.push_back({"error", text, {}}); }
    bool confirm(QWidget*, const QString& text) override {
        shown.push_back({"confirm", text, {}});
        if (confirmAnswers.empty()) return true;
        bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    bool confirmClearOf(QWidget* parent, const QString& text, const QRect& keepVisible) override {
        const bool answer = confirm(parent, text);
        shown.back().keepVisible = keepVisible;
        return answer;
    }
    Answer yesNo(QWidget*, const QString& text) override {
        shown.push_back({"yesNo", text, {}});
        if (yesNoAnswers.empty()) return Answer::Yes;
        Answer a = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return a;
    }
    QString openFile(QWidget*, const QString& caption, const QString&, const QString&) override {
        shown.push_back({"openFile", caption, {}});
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }

    QStringList texts() const {
        QStringList out;
        for (const auto& s : shown) out << s.text;
        return out;
    }
    QString last() const { return shown.empty() ? QString() : shown.back().text; }
    void clear() { shown.clear(); }
};

class RecordingOpener : public ui::Opener {
public:
    QStringList documents;
    QStringList urls;
    QStringList browserWindows;  // "address @ x,y wxh"
    bool documentsOpen = true;   // false: as on a desktop with no program for the file
    bool openDocument(const QString& path) override {
        documents << path;
        return documentsOpen;
    }
    bool openUrl(const QString& address) override {
        urls << address;
        return true;
    }
    bool openBrowserWindow(const QString& address, const QRect& g) override {
        browserWindows << QString("%1 @ %2,%3 %4x%5")
                              .arg(address)
                              .arg(g.x())
                              .arg(g.y())
                              .arg(g.width())
                              .arg(g.height());
        return true;
    }
};

// A slip printer that records the slips it was given. With no printer name
// it answers as the print dialog would: `dialogChoice`, or cancelled when
// that is empty. `failure` makes every print fail with that reason.
class ScriptedSlipPrinter : public ui::SlipPrinter {
public:
    struct Job {
        printing::SlipContent slip;
        printing::PageGeometry page;  // as the slip's pages are drawn
        int pageCount = 0;
        std::string printerName;  // as asked for
    };
    std::vector<Job> jobs;
    std::string dialogChoice = "Desk printer";
    std::string failure;

    ui::SlipPrintResult print(QWidget*, const printing::SlipContent& slip,
                              printing::BandedReport& pages,
                              const std::string& printerName) override {
        jobs.push_back({slip, pages.geometry(), pages.pageCount(), printerName});
        ui::SlipPrintResult r;
        r.printerName = printerName.empty() ? dialogChoice : printerName;
        if (r.printerName.empty()) r.cancelled = true;
        else if (!failure.empty()) r.error = failure;
        else r.printed = true;
        return r;
    }
};

}  // namespace testing_support
