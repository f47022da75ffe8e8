/*
 * A modal dialog that shows archive records in a read-only grid. ArchiveRowsModel asks a
 * caller-supplied cell function for each text. SetGrid fills the model and widens columns to fit
 * their texts. FitHeight then sizes the window from those column widths, so it must come after
 * SetGrid. SelectRow places the selection and SaveToFile asks for a file name and writes the
 * caller's bytes. The free functions wrap the file dialogs and build the refusal line for files
 * that are not archives.
 */
#include "events/ArchiveView.h"

#include <algorithm>
#include <cerrno>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "shell/Desktop.h"
#include "shell/MessageBox.h"
#include "shell/QtUserInterface.h"
#include "link/IniFile.h"
#include "shell/UserInterface.h"
#include "tables/ArchiveFile.h"
#include "shell/SystemReason.h"

namespace zul {

namespace {
// Both the grid's fixed row height and FitHeight's arithmetic use this value, so they stay in
// step.
constexpr int kRowHeight = 18;
constexpr int kHeadingMargin = 12;  // a heading section's padding and borders
constexpr int kMarginColumn = 8;    // a column this narrow is a margin: its cells are not measured
constexpr int kMeasuredRows = 5000;
}

// The begin/end reset pair makes attached views drop any rows they hold before the new count and
// cells apply.
void ArchiveRowsModel::Reset(int rows, QStringList headings, CellFn cell) {
    beginResetModel();
    rows_ = rows;
    headings_ = std::move(headings);
    cell_ = std::move(cell);
    endResetModel();
}

QVariant ArchiveRowsModel::data(const QModelIndex& index, int role) const {
    // Only display text is supplied; without a cell function every cell is empty.
    if (role != Qt::DisplayRole || !index.isValid() || !cell_) return {};
    return cell_(index.row(), index.column());
}

QVariant ArchiveRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headings_.size())
        return {};
    return headings_[section];
}

TArchiveView::TArchiveView(QWidget* parent) : QDialog(parent) {
    setModal(true);
    main_ = new QVBoxLayout(this);
    main_->setContentsMargins(4, 4, 4, 4);
    model_ = new ArchiveRowsModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("grid");
    grid_->setModel(model_);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // on a screen narrower than the viewer
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    main_->addWidget(grid_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setFrameShape(QFrame::Panel);
    status_->setFrameShadow(QFrame::Sunken);
    main_->addWidget(status_);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    exit_->setObjectName("exit");
    buttons_->addWidget(exit_);
    main_->addLayout(buttons_);
    // Buttons added later by AddButton are placed before this one.
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
}

QPushButton* TArchiveView::AddButton(const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    // Exit is always the last item, so the new button goes after the stretch and earlier buttons
    // but before Exit. autoDefault is off so that Enter does not press it.
    buttons_->insertWidget(buttons_->count() - 1, b);
    return b;
}

void TArchiveView::SetGrid(int rows, const QStringList& headings, const QVector<int>& widths,
                           ArchiveRowsModel::CellFn cell) {
    // The row count is capped at kMaxRows.
    model_->Reset(std::min(rows, kMaxRows), headings, std::move(cell));
    // A column keeps its width where its heading and its texts fit, and is widened as
    // far as they need where they do not: the heading line by line with the section's
    // margins as the style draws them, the cells with the delegate's margins.
    QHeaderView* header = grid_->horizontalHeader();
    const QFontMetrics headingMetrics(header->font());
    const QFontMetrics cellMetrics(grid_->font());
    QStyleOptionViewItem option;
    option.initFrom(grid_);
    const int shown = model_->rowCount();
    // (an empty grid asks no cell for its text: there is none)
    const int cellMargin =
        shown > 0 ? grid_->itemDelegate()->sizeHint(option, model_->index(0, 0)).width() -
                        cellMetrics.horizontalAdvance(model_->Cell(0, 0))
                  : 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1);
    // A very long archive is measured on an even sample of its rows.
    const int step = std::max(1, shown / kMeasuredRows);
    for (int c = 0; c < widths.size(); ++c) {
        // The given widths are minimums: a column is only ever widened.
        int need = widths[c];
        if (c < headings.size()) {
            int heading = 0;
            for (const QString& line : headings[c].split('\n'))
                heading = std::max(heading, headingMetrics.horizontalAdvance(line));
            need = std::max({need, heading + kHeadingMargin, header->sectionSizeHint(c)});
        }
        if (widths[c] > kMarginColumn)
            for (int r = 0; r < shown; r += step)
                need = std::max(need, cellMetrics.horizontalAdvance(model_->Cell(r, c)) + std::clamp(cellMargin, 6, 16));
        grid_->setColumnWidth(c, need);
    }
}

int TArchiveView::GridWidth() const {
    // Both frame edges, room for a vertical scroll bar, and the layout's left and right margins.
    int width = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < model_->columnCount(); ++c) width += grid_->columnWidth(c);
    return width + main_->contentsMargins().left() + main_->contentsMargins().right();
}

void TArchiveView::SetStatusText(const QString& text) { status_->setText(text); }

void TArchiveView::SelectRow(int row) {
    // A negative row selects the last one. An empty grid selects nothing, but focus still goes to
    // Exit.
    if (row < 0) row = model_->rowCount() - 1;
    if (row >= 0) {
        grid_->selectRow(row);
        grid_->scrollTo(model_->index(row, 0));
    }
    exit_->setFocus();
}

void TArchiveView::FitHeight(int width, int margin) {
    // As wide as the columns need (the window widens with a widened column), within the screen.
    width = std::min(std::max(width, GridWidth()), std::max(width, RoomOnScreen(this).width()));
    // Everything but the rows: the headings, the grid's frame, and the rest of the
    // column (legends, status panel, buttons, margins and spacing) as laid out.
    const int rest = main_->sizeHint().height() - grid_->sizeHint().height();
    int chrome = rest + grid_->horizontalHeader()->sizeHint().height() + 2 * grid_->frameWidth();
    // Columns wider than the window (or the screen) take a scroll bar's height too.
    int columns = 2 * grid_->frameWidth();
    for (int c = 0; c < model_->columnCount(); ++c) columns += grid_->columnWidth(c);
    if (columns > std::min(width, RoomOnScreen(this).width()) - main_->contentsMargins().left() -
                      main_->contentsMargins().right())
        chrome += grid_->horizontalScrollBar()->sizeHint().height();
    // Rows are dropped one at a time until the window fits the available screen height less
    // `margin`, or 800 without a screen. At least one row always remains.
    int rowsShown = model_->rowCount();
    const QScreen* s = QGuiApplication::primaryScreen();
    const int limit = s ? s->availableGeometry().height() - margin : 800;
    while (rowsShown > 1 && chrome + rowsShown * kRowHeight > limit) --rowsShown;
    resize(width, chrome + std::max(rowsShown, 1) * kRowHeight);
}

// The dialog reopens until a name is accepted or it is cancelled. The extension is enforced, and
// the overwrite question is asked here because the dialog's own is turned off. Answering no
// reopens it with the chosen name.
QString TArchiveView::ChooseSaveName(const SaveFileRequest& r) {
    QString name = r.presetName;
    for (;;) {
        QFileDialog dialog(this, QStringLiteral("Введите имя файла для сохранения данных"), r.folder,
                           QtFilter(r.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        name = QString::fromStdString(
            WithExtension(dialog.selectedFiles().first().toStdString(), r.extension.toStdString()));
        if (!QFileInfo::exists(name)) return name;
        if (ShowMessageBox(kMsgQuestion, QStringLiteral("Файл %1 уже есть.").arg(QFileInfo(name).fileName()),
                           QStringLiteral("Вы хотите заменить существующий файл?"), this))
            return name;
    }
}

bool TArchiveView::SaveToFile(const SaveFileRequest& r) {
    const QString name = ChooseSaveName(r);
    if (name.isEmpty()) return false;
    bool ok;
    {
        QtUserInterface ui(this);
        Hourglass h(ui);
        // errno is cleared so that the failure line reports only what this write set. The
        // hourglass ends with its scope, before any message is shown.
        errno = 0;
        ok = WriteFileAtomically(name.toStdString(), r.bytes());
    }
    if (!ok) {
        ShowMessageBox(kMsgError, QStringLiteral("Ошибка открытия файла"),
                       QString::fromStdString(WriteFailureLine(name.toStdString(), errno)), this);
        return false;
    }
    // Set only after a successful write.
    lastSaved_ = name;
    ShowMessageBox(kMsgPlain, QStringLiteral("Данные сохранены в файле %1.").arg(QFileInfo(name).fileName()),
                   QString(), this);
    return true;
}

// Keeps the text before the first '|', e.g. "A (*.x)|*.x" becomes "A (*.x)". Text without a bar is
// passed on unchanged.
QString QtFilter(const QString& filter) {
    const int bar = filter.indexOf('|');
    return bar < 0 ? filter : filter.left(bar);
}

QString ChooseArchiveFile(QWidget* parent, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, QStringLiteral("Выберите файл с данными"), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling, or choosing nothing, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString RefusalLine(const QString& path) {
    // Only the file name, not its folder, appears in the line.
    return QStringLiteral("Файл %1 не является файлом, содержащим").arg(QFileInfo(path).fileName());
}

}  // namespace zul
