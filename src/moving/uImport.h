#pragma once
// TfrmImport: the import window of the Tools window, bringing copies or
// families and members in from a CSV or .xlsx file.

#include <QDialog>
#include <optional>

#include "moving/import.h"
#include "moving/sheet_reader.h"
#include "ui/context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Choose a file; the encoding and delimiter found out are shown and can be
// changed; each column is mapped to a field (from the header row, or a
// mapping kept by name); the preview shows the first rows as they will be
// written with each row's outcome; "Check all rows" counts the outcomes of
// the whole file; "Import" writes the good rows and writes the refused ones
// beside the file.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    // Rows the preview shows.
    static constexpr std::size_t kPreviewRows = 100;

    TfrmImport(ui::AppContext& ctx, moving::ImportKind kind, QWidget* parent = nullptr);

    // Reads the file (as the "Choose file" button does after its dialog).
    void openFile(const QString& path);
    // Counts the outcomes of every row without writing.
    void checkAllRows();
    // Asks, then imports; the counts and the refused-rows file are shown.
    void importRows();
    // Keeps the grid's mapping under the name in the name box.
    void saveMappingAs();

    const moving::Mapping& mapping() const { return m_mapping; }

private:
    void reread();
    void fillMappingGrid();
    void mappingEdited();
    void applyNamedMapping(const QString& name);
    void refreshPreview();
    moving::ImportOptions options(bool write) const;
    moving::ImportDatabases databases();

    ui::AppContext& m_ctx;
    moving::ImportKind m_kind;
    QString m_path;
    moving::Sheet m_preview;  // the first rows only
    moving::Mapping m_mapping;
    bool m_filling = false;

    QLineEdit* m_edtFile = nullptr;
    QComboBox* m_cmbEncoding = nullptr;
    QComboBox* m_cmbDelimiter = nullptr;
    QLabel* m_lblDetected = nullptr;
    QComboBox* m_cmbMapping = nullptr;
    QLineEdit* m_edtMappingName = nullptr;
    QTableWidget* m_grdMapping = nullptr;
    QTableWidget* m_grdPreview = nullptr;
    QCheckBox* m_chkLabels = nullptr;
    QPushButton* m_bbtCheck = nullptr;
    QPushButton* m_bbtImport = nullptr;
    QLabel* m_lblCounts = nullptr;
};
