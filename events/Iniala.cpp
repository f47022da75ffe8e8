/*
 * A modal window showing a diagnostic view in the shared archive grid, with save, print and
 * completeness controls. OpenDiagnosticFile asks for a file; ShowDiagnosticFile reads it, then
 * either reports the failure or runs the window until it is closed. The grid pulls each cell
 * through Cell, which unpacks the view's text rows one row at a time.
 */
#include "events/Iniala.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "events/EventReport.h"
#include "events/Prnarhiv.h"
#include "measurements/Completeness.h"
#include "measurements/CompletenessView.h"
#include "shell/MessageBox.h"
#include "shell/QtUserInterface.h"
#include "shell/UserInterface.h"
#include "shell/SystemReason.h"

namespace zul {

TFormAla::TFormAla(DiagnosticView view, QString alaFolder, QWidget* parent)
    : TArchiveView(parent), view_(std::move(view)), folder_(std::move(alaFolder)) {
    setObjectName("FormAla");
    setWindowTitle(QString::fromStdString(view_.Caption()));
    const QString message = QStringLiteral("Сообщение\n");
    // Eight headings and eight widths, one per column, including the 4-pixel margin column 0 that
    // Cell leaves empty.
    SetGrid(int(view_.RowCount()),
            {QString(), QStringLiteral("Дата"), QStringLiteral("Время"), message + QStringLiteral("Событие"),
             message + QStringLiteral("Объект / Причина"), QStringLiteral("Текущее\nзначение\nпарам."),
             QStringLiteral("Знач.\nуставки"), QStringLiteral("Единица\nизмер.")},
            {4, 72, 73, 268, 382, 85, 85, 85}, [this](int r, int c) { return Cell(r, c); });
    SetStatusText(QString::fromStdString(view_.StatusText()));
    save_ = AddButton(QStringLiteral("Сохранить в файле"));
    print_ = AddButton(QStringLiteral("Печать"));
    // Of the completeness controls, only their line is kept.
    completenessLine_ = AddCompletenessControls(*this, view_.Completeness()).line;
    connect(save_, &QPushButton::clicked, this, &TFormAla::Save);
    connect(print_, &QPushButton::clicked, this, &TFormAla::Print);
    FitHeight(kWidth, 60);
    SelectRow(-1);
}

QString TFormAla::Cell(int row, int column) const {
    if (column <= 0 || column >= kDiagnosticColumns) return {};
    // A one-row cache: the grid asks for a row's cells one after another, so each text row is
    // unpacked once rather than once per column. Rows past those present come back empty from
    // view_.Row.
    if (row != cachedRow_) {
        cached_ = view_.Row(uint32_t(row));
        cachedRow_ = row;
    }
    return QString::fromStdString(cached_.cells[size_t(column)]);
}

void TFormAla::Save() {
    // The bytes lambda runs only when SaveToFile needs the content, and it reads view_ as it
    // stands at that moment.
    SaveToFile({folder_, QString::fromStdString(ArchiveFileFilter(kArchAla)),
                QString::fromStdString(DiagnosticPresetName(folder_.toStdString(), view_)),
                QString::fromLatin1(KindInfo(kArchAla).extension),
                [this] { return DiagnosticFileBytes(view_); }});
}

void TFormAla::Print() {
    QtUserInterface ui(this);
    // Prints from the header bytes and the same grid rows the window shows.
    PrintEventReport(this, ui, kPrintDiagnostics, view_.header.bytes.data(), view_.GridRows(), folder_.toStdString());
}

void OpenDiagnosticFile(const TableImage& image, const QString& alaFolder, QWidget* parent) {
    // An empty path means the dialog was cancelled, and nothing opens.
    const QString path = ChooseArchiveFile(parent, alaFolder, QString::fromStdString(ArchiveFileFilter(kArchAla, false)));
    if (!path.isEmpty()) ShowDiagnosticFile(path, image, alaFolder, parent);
}

void ShowDiagnosticFile(const QString& path, const TableImage& image, const QString& alaFolder, QWidget* parent) {
    DiagnosticView view;
    // Each failure shows its own message and returns before any window is built.
    switch (ReadDiagnosticFile(path.toStdString(), image, view)) {
    case ArchiveFileStatus::kCannotOpen:
        ShowMessageBox(kMsgError, QStringLiteral("Ошибка открытия файла"),
                       QString::fromStdString(ReadFailureLine(path.toStdString())), parent);
        return;
    case ArchiveFileStatus::kRefused:
        ShowMessageBox(kMsgError, RefusalLine(path), QString::fromUtf8(kDiagnosticRefusal2), parent);
        return;
    case ArchiveFileStatus::kOk:
        break;
    }
    // exec blocks until the window closes, and the form and its view live on the stack only for
    // that time.
    TFormAla form(std::move(view), alaFolder, parent);
    form.exec();
}

}  // namespace zul
