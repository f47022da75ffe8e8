/*
 * Shows a chromatograph archive in a grid and lets the user save it or look at record status. The
 * constructor wraps the record bytes in a `ChromTable` and fills the grid through a cell callback
 * that skips the table's heading rows. It then adds the legend, buttons and completeness controls,
 * and sizes the window to its columns. `ShowStatus`, `SaveWorkbook` and `SaveFile` all work on the
 * grid's current row or on the records the table counts. `OpenChromFile` reads an archive file and
 * runs either a moisture viewer or this viewer modally.
 */
#include "measurements/ChromView.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "events/Chromerr.h"
#include "measurements/ArchiveRecord.h"
#include "measurements/ChromFetch.h"
#include "measurements/CompletenessView.h"
#include "measurements/MoistView.h"
#include "measurements/TrendView.h"
#include "measurements/XlsxExport.h"
#include "shell/Folders.h"
#include "shell/MessageBox.h"
#include "shell/QtUserInterface.h"
#include "shell/Wait.h"
#include "tables/ArchiveFile.h"
#include "shell/SystemReason.h"

namespace zul {

namespace {

// Pixel widths for the columns of non-calibration tables: columns left of the table's first value
// column get `kDateWidth`, the rest get `kValueWidth`.
constexpr int kDateWidth = 70;
constexpr int kValueWidth = 78;

QString FileFilter(ChromTableKind kind) { return QString::fromStdString(ArchiveFileFilter(ChromArchiveKind(kind))); }

// Passing the size keeps every byte of the string, including any zero bytes, in the conversion.
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

TChromView::TChromView(ChromTableKind kind, const ArchiveFileHeader& header, const std::vector<uint8_t>& records,
                       QWidget* parent)
    : TArchiveView(parent), kind_(kind), header_(header), records_(records) {
    const size_t size = size_t(ChromRecordSize(kind));
    // Only whole records that the header also counts are shown. For example, 1000 bytes of 40-byte
    // records with a header count of 30 gives 25; a trailing partial record is dropped.
    const size_t count = std::min<size_t>(records.size() / size, header.RecordCount());
    table_ = std::make_unique<ChromTable>(kind, header, records.data(), count);
    const ChromTable& t = *table_;
    setWindowTitle(FromUtf8(t.Caption()));

    QStringList headings;
    QVector<int> widths;
    // Calibrations use four fixed headings. Other kinds take two heading lines per column from the
    // table's first two rows.
    if (kind == kChromCalibration) {
        headings = {QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Качество\nкалибровки"),
                    QStringLiteral("Признаки\nстатуса хроматографа")};
        widths = {75, 74, 144, 176};
    } else {
        for (int c = 0; c < t.Columns(); ++c) {
            headings << FromUtf8(t.Cell(0, c)) + "\n" + FromUtf8(t.Cell(1, c));
            widths << (c < t.FirstValueColumn() ? kDateWidth : kValueWidth);
        }
    }
    // Grid row r shows table row r + `fixed`, so with 2 heading rows grid row 0 is table row 2.
    const int fixed = t.FixedRows();
    // The callback captures the raw table pointer, which stays valid as long as `table_` owns the
    // table.
    const ChromTable* table = table_.get();
    SetGrid(int(count), headings, widths,
            [table, fixed](int r, int c) { return FromUtf8(table->Cell(r + fixed, c)); });
    grid()->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    if (kind == kChromMeasurement) {
        legend_ = new QLabel(QStringLiteral(" Усл. обозначения:   * - значение в зоне ПУ   # - значение в зоне АУ   "
                                            "\" -  выполняется калибровка"),
                             this);
        legend_->setObjectName("legend");
        // The legend goes just before the layout's last item.
        mainLayout()->insertWidget(mainLayout()->count() - 1, legend_);
    }
    // The report is computed once, from the same records and count as the grid.
    completeness_ = CheckChromCompleteness(kind, header, records.data(), count);
    statusButton_ = AddButton(QStringLiteral("Признаки состояния"));
    if (kind != kChromCalibration) excelButton_ = AddButton(QStringLiteral("Сохранить в формате Excel"));
    saveButton_ = AddButton(QStringLiteral("Сохранить в файле"));
    // Shown as the calibration viewer has it, but not live: it prints nothing.
    if (kind == kChromCalibration) AddButton(QStringLiteral("Печать"))->setEnabled(false);
    connect(statusButton_, &QPushButton::clicked, this, &TChromView::ShowStatus);
    connect(grid(), &QTableView::doubleClicked, this, &TChromView::ShowStatus);
    if (excelButton_) connect(excelButton_, &QPushButton::clicked, this, &TChromView::SaveWorkbook);
    connect(saveButton_, &QPushButton::clicked, this, &TChromView::SaveFile);
    if (kind != kChromCalibration) trendButton_ = AddTrendButton(*this, [table] { return TrendSource::Of(*table); });
    const CompletenessControls c = AddCompletenessControls(*this, completeness_);
    completenessLine_ = c.line;
    completenessButton_ = c.button;

    // The window width is 24 plus the column widths, capped at the primary screen's available
    // width less 10 when a screen is known.
    int width = 24;
    for (int w : widths) width += w;
    const QScreen* s = QGuiApplication::primaryScreen();
    if (s) width = std::min(width, s->availableGeometry().width() - 10);
    FitHeight(width, kind == kChromCalibration ? 50 : 40);
    // A first row is selected only when there are records, so the status button and a double-click
    // have a current row to act on.
    if (count > 0) {
        grid()->selectRow(0);
        grid()->scrollToTop();
    }
    grid()->setFocus();
}

TChromView::~TChromView() = default;

// Returns -1 when nothing is current or the row is past the table's record count. Otherwise grid
// rows match record indexes one to one.
int TChromView::SelectedRecord() const {
    const QModelIndex i = grid()->currentIndex();
    if (!i.isValid() || i.row() < 0 || size_t(i.row()) >= table_->RecordCount()) return -1;
    return i.row();
}

// The dialog's bytes depend on the kind. Measurements pass the status byte and the meter status
// split low/high. Calibrations pass status and `statusHigh` as low/high, with the status byte left
// 0. Other kinds pass the status byte alone.
void TChromView::ShowStatus() {
    const int i = SelectedRecord();
    if (i < 0) return;
    const ArchiveRecord r = ReadCheckedRecord(kind_, table_->Record(size_t(i)), table_->RecordValid(size_t(i)));
    const QString caption = FromUtf8(table_->StatusCaption(size_t(i)));
    uint8_t statusByte = 0, low = 0, high = 0;
    switch (kind_) {
    case kChromMeasurement:
        statusByte = r.status, low = uint8_t(r.meterStatus & 0xFF), high = uint8_t(r.meterStatus >> 8);
        break;
    case kChromCalibration: low = r.status, high = r.statusHigh; break;
    default: statusByte = r.status; break;
    }
    TFormChromError f(table_->StatusMode(), statusByte, low, high, caption, this);
    f.exec();
}

void TChromView::SaveWorkbook() {
    // The first record, or null when there is none, only feeds the proposed workbook name.
    const uint8_t* first = table_->RecordCount() ? table_->Record(0) : nullptr;
    const QString folder = QString::fromStdString(WorkFolderPath(ChromWorkFolder(kind_)));
    const QString preset =
        folder + "/" + QString::fromStdString(ChromWorkbookName(kind_, header_.Address(), first));
    // The proposed name repeats for reads that start on the same day: an existing
    // workbook is replaced only when the user says so.
    const QString chosen = ChooseSaveName({folder, QStringLiteral("DataFiles (*.xlsx)|*.xlsx"), preset, ".xlsx", {}});
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    TFormWait wait(kWaitSpreadsheet, this);
    wait.show();
    // The main window is the parent's top-level window. It is disabled during the export so it
    // takes no input, and nothing is disabled when the view has no parent.
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (mainWindow) mainWindow->setEnabled(false);
    QtUserInterface ui(this);
    ui.SetProgressBar(wait.progressBar());
    ExportChromTable(*table_, path, ui);
    // The wait window is closed and the main window re-enabled only after `ExportChromTable`
    // returns.
    CloseWaitWindow(&wait);
    if (mainWindow) mainWindow->setEnabled(true);
    // The viewer is still open and modal: it stays in front of the main window.
    raise();
    activateWindow();
}

// Saves the stored bytes, limited to the record count the table was built with.
void TChromView::SaveFile() { SaveRecordsFile(*this, kind_, header_, records_.data(), table_->RecordCount()); }

// Builds a save request whose folder, filter, proposed name and extension come from the kind and
// header. The file bytes are made only when `SaveToFile` calls the `bytes` callback.
bool SaveRecordsFile(TArchiveView& view, ChromTableKind kind, const ArchiveFileHeader& header, const uint8_t* records,
                     size_t count) {
    const uint8_t* first = count ? records : nullptr;
    const QString folder = QString::fromStdString(WorkFolderPath(ChromWorkFolder(kind)));
    SaveFileRequest r;
    r.folder = folder;
    r.filter = FileFilter(kind);
    r.presetName = folder + "/" + QString::fromStdString(ChromFileName(kind, header.Address(), first));
    r.extension = QString::fromLatin1(ChromFileExtension(kind));
    // The callback captures the parameters by reference, so it is usable only until this function
    // returns, which covers the `SaveToFile` call.
    r.bytes = [&] {
        // The header says how many records follow: those the viewer holds.
        ArchiveFileHeader h = header;
        // If the header said 30 records but the viewer holds 25, the saved header says 25,
        // matching the `count * record size` bytes appended after it.
        h.SetRecordCount(uint32_t(count));
        std::string data(reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size());
        data.append(reinterpret_cast<const char*>(records), count * size_t(ChromRecordSize(kind)));
        return data;
    };
    return view.SaveToFile(r);
}

bool OpenChromFile(ChromTableKind kind, const TableImage& image, const QString& given, QWidget* parent) {
    const QString folder = QString::fromStdString(WorkFolderPath(ChromWorkFolder(kind)));
    // An empty `given` opens a chooser, and cancelling it returns false with nothing shown.
    const QString path = given.isEmpty() ? ChooseArchiveFile(parent, folder, FileFilter(kind)) : given;
    if (path.isEmpty()) return false;
    ArchiveFileData data;
    // Open and refusal failures each show a message and return false. Only `kOk` goes on to the
    // viewer.
    switch (ReadArchiveFile(path.toStdString(), ChromArchiveKind(kind), image, ChromRecordSize(kind), data)) {
    case ArchiveFileStatus::kCannotOpen:
        ShowMessageBox(kMsgError, QStringLiteral("Ошибка открытия файла"),
                       QString::fromStdString(ReadFailureLine(path.toStdString())), parent);
        return false;
    case ArchiveFileStatus::kRefused:
        ShowMessageBox(kMsgError, RefusalLine(path), QString::fromUtf8(ChromRefusalLine(kind)), parent);
        return false;
    case ArchiveFileStatus::kOk: break;
    }
    // When the note built from `data.present` and the header count is empty, the viewer's status
    // text is left unset.
    const QString shortText = QString::fromStdString(ShortFileText(data.present, data.header.RecordCount()));
    // Moisture kinds get `TMoistView`; all other kinds get this viewer. Both block in `exec` until
    // closed.
    if (IsMoistKind(kind)) {
        TMoistView view(kind, data.header, data.rows, parent);
        if (!shortText.isEmpty()) view.SetStatusText(shortText);
        view.exec();
    } else {
        TChromView view(kind, data.header, data.rows, parent);
        if (!shortText.isEmpty()) view.SetStatusText(shortText);
        view.exec();
    }
    return true;
}

}  // namespace zul
