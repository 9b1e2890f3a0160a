/*
 * A help dialog for one numbered topic. It builds a text browser and a Close button, looks for
 * helptov.hlp in the given directory whatever the case of its name, reads the topic and shows it
 * as HTML, with the topic's title added to the window title. When the file or the topic is
 * missing, the browser shows a plain-text message instead and the title stays plain.
 */
#include "ui/help_viewer.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <filesystem>

#include "core/help_files.h"
#include "core/paths.h"

namespace ui {

HelpViewer::HelpViewer(const QString& directory, int topic, QWidget* parent) : QDialog(parent) {
    setObjectName("frmHelp");
    setWindowTitle("TOVIRAK help");
    // Wide enough for the pictures of the topic pages.
    resize(820, 620);
    auto* layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName("txtHelp");
    layout->addWidget(m_browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // An empty path means no file of that name was found.
    const std::string file = core::findFileIgnoringCase(directory.toStdString(), "helptov.hlp");
    if (file.empty()) {
        m_browser->setPlainText("The help file helptov.hlp was not found in " + directory + ".");
        return;
    }
    core::HelpTopic t = core::readHelpTopic(file, topic);
    if (!t.found) {
        // Both failures return early, so the window title never gets a topic name.
        m_browser->setPlainText("The help file has no topic " + QString::number(topic) + ".");
        return;
    }
    setWindowTitle("TOVIRAK help - " + QString::fromStdString(t.title));
    // Pictures of a topic are named relative to the topic file's folder.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // helpTopicHtml is given the folder, so the pictures of the page can be found.
    m_browser->setHtml(QString::fromStdString(core::helpTopicHtml(t, folder)));
}

// Plain text of whatever the browser shows, the topic or the message.
QString HelpViewer::shownText() const { return m_browser->toPlainText(); }

}  // namespace ui
