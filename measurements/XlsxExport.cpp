/*
 * Writes a ChromTable into a one-sheet xlsx workbook with libxlsxwriter in its constant-memory
 * mode, which takes rows in increasing order only. WriteChromWorkbook therefore writes the title,
 * headings, records, empty row and averages strictly top to bottom. Book wraps the workbook and
 * folds every library status into one ok flag, so the writer can keep calling and ask once.
 * ExportValue picks the text of each value cell from the checked record. ExportChromTable wraps
 * the write with the busy cursor, the progress reset and the closing message.
 */
#include "measurements/XlsxExport.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>

#include "editors/EditorRules.h"
#include "link/IniFile.h"
#include "measurements/ArchiveRecord.h"
#include "measurements/ChromRecords.h"
#include "shell/Suplfunc.h"
#include "shell/UserInterface.h"
#include "tables/Stringi.h"
#include "shell/SystemReason.h"

namespace zul {

namespace {

constexpr lxw_color_t kDarkBlue = 0x000080;   // 8388608 in the spreadsheet's blue-green-red order
constexpr lxw_color_t kLightGrey = 0xD3D3D3;  // 13882323
constexpr uint16_t kTextFormat = 49;          // the built-in number format "@"
// Width in characters for every column of the sheet.
constexpr double kColumnWidth = 9;

// The workbook being built; every call's result is kept, the first failure wins.
class Book {
public:
    // A failure of either the workbook or the sheet leaves ok false; the workbook is not closed
    // here, since the destructor does that.
    explicit Book(const std::string& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(path.c_str(), &options);
        if (book_) sheet_ = workbook_add_worksheet(book_, nullptr);
        ok_ = book_ && sheet_;
    }
    // Closes a workbook that Close did not; this is what finishes the file on every early return.
    ~Book() {
        if (book_) workbook_close(book_);
    }
    // A missing format fails the whole book; WriteChromWorkbook checks ok before setting any
    // format.
    lxw_format* Format() {
        lxw_format* f = book_ ? workbook_add_format(book_) : nullptr;
        if (!f) ok_ = false;
        return f;
    }
    void Check(lxw_error e) {
        if (e != LXW_NO_ERROR) ok_ = false;
    }
    // Closing writes the file; the result counts earlier failures too, and clearing book_ keeps
    // the destructor from closing a second time.
    bool Close() {
        if (!book_) return false;
        const lxw_error e = workbook_close(book_);
        book_ = nullptr;
        return ok_ && e == LXW_NO_ERROR;
    }
    lxw_worksheet* sheet() const { return sheet_; }
    bool ok() const { return ok_; }

private:
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    bool ok_ = false;
};

// Whether the file can be made; the library would say so on stderr in its own words.
bool CanCreate(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link at the path fail; the file is made with mode 0600,
    // truncated, and left empty for the library to open again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The value cell of record i, parameter p, as the workbook holds it: the number
// from the record with the parameter's decimals (no mark), "NAN", 0 for a record
// of a switched-off controller (and of an average without link), nothing for a
// measurement without link; a damaged record's cells as the grid shows them.
std::string ExportValue(const ChromTable& table, const ArchiveRecord& r, size_t i, int p) {
    // Value columns follow the fixed columns in parameter order, and a damaged record's grid row
    // is FixedRows() + i.
    const int column = table.FirstValueColumn() + p;
    if (!r.intact) return TrimBlanks(table.Cell(table.FixedRows() + int(i), column));
    const int decimals = table.Decimals(p);
    // The measurement case must come first: a measurement without link and not switched off gives
    // an empty cell, while the same record of another kind gives zero, e.g. "0.00" with two
    // decimals.
    if (table.kind() == kChromMeasurement && !r.Off() && r.NoLink()) return {};
    if (r.Off() || r.NoLink()) return FormatFixed(0.0, decimals);
    const RecordValue v = r.Value(p);
    return v.present ? FormatFixed(v.value, decimals) : "NAN";
}

}  // namespace

bool WriteChromWorkbook(const ChromTable& table, const std::string& path, UserInterface* ui) {
    const int w = table.Columns();
    const int n = int(table.RecordCount());
    const int v = table.FirstValueColumn();
    const int params = table.ParamCount();
    // The bar's maximum is n + 8; each fixed stage steps it by one, and the record loop moves it
    // to 3 + i every 256 records.
    const int progressMax = n + 8;
    int progress = 0;
    auto stage = [&]() {
        if (ui) ui->SetProgress(++progress, progressMax);
    };
    // Built as ".NAME.part" beside the target and renamed into place, as every file
    // the program writes: nothing is left elsewhere, whichever way the export ends.
    const bool ok = WriteFileAtomicallyBy(path, [&](const std::string& part) {
        // Fails before the library is asked when the scratch file cannot be opened for writing.
        if (!CanCreate(part)) return false;
        Book book(part);
        if (!book.ok()) return false;
        lxw_worksheet* s = book.sheet();

        lxw_format* title = book.Format();
        // Four heading formats: row 0 has a top border and row 1 a bottom border, and the last
        // column adds a right border, so the two rows form one closed box.
        lxw_format* head[2][2] = {{book.Format(), book.Format()}, {book.Format(), book.Format()}};  // [row][last column]
        lxw_format* body = book.Format();
        lxw_format* label = book.Format();
        // Every format is checked before use, so no setter is handed a null format.
        if (!book.ok()) return false;
        format_set_top(title, LXW_BORDER_THIN);
        format_set_bottom(title, LXW_BORDER_THIN);
        format_set_font_name(title, "Arial");
        format_set_font_size(title, 12);
        format_set_font_color(title, kDarkBlue);
        for (int r = 0; r < 2; ++r) {
            for (int last = 0; last < 2; ++last) {
                lxw_format* f = head[r][last];
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, kLightGrey);
                format_set_font_name(f, "Arial");
                format_set_font_size(f, 9);
                format_set_align(f, LXW_ALIGN_CENTER);
                format_set_left(f, LXW_BORDER_THIN);
                if (last) format_set_right(f, LXW_BORDER_THIN);
                if (r == 0) format_set_top(f, LXW_BORDER_THIN);
                else format_set_bottom(f, LXW_BORDER_THIN);
            }
        }
        format_set_font_name(body, "Courier New");
        format_set_font_size(body, 9);
        format_set_align(body, LXW_ALIGN_CENTER);
        format_set_num_format_index(body, kTextFormat);
        format_set_font_name(label, "Arial");
        format_set_font_size(label, 12);
        format_set_font_color(label, kDarkBlue);
        format_set_num_format_index(label, kTextFormat);

        // Every column of the table, 0 to w - 1, gets the same width.
        book.Check(worksheet_set_column(s, 0, lxw_col_t(w - 1), kColumnWidth, nullptr));
        stage();
        // Row 1: the caption in column 2 on a band with lines above and below.
        book.Check(worksheet_set_row(s, 0, 22, nullptr));
        // Every column of the title row carries the format, so the band and its lines span the
        // table's width.
        for (int c = 0; c < w; ++c) {
            if (c == 1) book.Check(worksheet_write_string(s, 0, 1, table.Caption().c_str(), title));
            else book.Check(worksheet_write_blank(s, 0, lxw_col_t(c), title));
        }
        stage();
        // Rows 2 and 3: names and units.
        for (int r = 0; r < 2; ++r) {
            book.Check(worksheet_set_row(s, lxw_row_t(1 + r), 13, nullptr));
            for (int c = 0; c < w; ++c) {
                const std::string text = TrimBlanks(table.Cell(r, c));
                // The last column takes head[r][1], which adds the right border.
                lxw_format* f = head[r][c == w - 1];
                if (text.empty()) book.Check(worksheet_write_blank(s, lxw_row_t(1 + r), lxw_col_t(c), f));
                else book.Check(worksheet_write_string(s, lxw_row_t(1 + r), lxw_col_t(c), text.c_str(), f));
            }
        }
        stage();
        // Rows 4..N+3: the records; N+4 empty; N+5 the averages.
        for (int i = 0; i < n && book.ok(); ++i) {
            const lxw_row_t row = lxw_row_t(3 + i);
            // The row format gives the record's unwritten cells the same text style as the written
            // ones.
            book.Check(worksheet_set_row(s, row, LXW_DEF_ROW_HEIGHT, body));
            const ArchiveRecord r = ReadCheckedRecord(table.kind(), table.Record(size_t(i)), table.RecordValid(size_t(i)));
            for (int c = 0; c < w; ++c) {
                const std::string text =
                    c < v ? TrimBlanks(table.Cell(2 + i, c)) : ExportValue(table, r, size_t(i), c - v);
                // Empty texts are not written at all, so the cell stays empty under the row
                // format.
                if (!text.empty()) book.Check(worksheet_write_string(s, row, lxw_col_t(c), text.c_str(), body));
            }
            // Progress only every 256 records: at i = 255 it is set to 258 and then stepped to
            // 259.
            if (ui && (i & 255) == 255) {
                progress = 3 + i;
                stage();
            }
        }
        // After the records the bar jumps to n + 4, whatever the periodic updates reached.
        progress = n + 3;
        stage();
        // Row n + 3 stays empty but gets its height and format before the averages, keeping the
        // rows in order.
        book.Check(worksheet_set_row(s, lxw_row_t(n + 3), LXW_DEF_ROW_HEIGHT, body));
        const lxw_row_t avg = lxw_row_t(n + 4);
        book.Check(worksheet_set_row(s, avg, LXW_DEF_ROW_HEIGHT, body));
        const bool measurement = table.kind() == kChromMeasurement;
        // The label goes into column 0 for a measurement table and into column 1, after leading
        // blanks, for the others; fixed columns between the label and the first value stay empty.
        const int labelColumn = measurement ? 0 : 1;
        for (int c = labelColumn; c < v + params; ++c) {
            if (c == labelColumn) {
                book.Check(worksheet_write_string(s, avg, lxw_col_t(c),
                                                  measurement ? "Среднее значение" : "   Среднее значение", label));
            } else if (c >= v) {
                const int p = c - v;
                book.Check(worksheet_write_string(s, avg, lxw_col_t(c),
                                                  FormatFixed(table.Average(p), table.Decimals(p)).c_str(), body));
            }
        }
        stage();
        // Closing inside the callback completes the file before the result goes back to
        // WriteFileAtomicallyBy.
        return book.Close();
    });
    stage();
    return ok;
}

bool ExportChromTable(const ChromTable& table, const std::string& path, UserInterface& ui) {
    ui.SetBusyCursor(true);
    // errno is cleared first and read right after the write, before the progress and cursor calls
    // can change it.
    errno = 0;
    const bool ok = WriteChromWorkbook(table, path, &ui);
    const int err = errno;
    // The bar is cleared and the cursor restored before the message box waits for the user.
    ui.SetProgress(0, 0);
    ui.SetBusyCursor(false);
    if (ok) ui.ShowMessageBox(kMsgPlain, "Данные сохранены в файле " + FileBaseName(path), "");
    else ui.ShowMessageBox(kMsgError, "Ошибка работы с файлом!", WriteFailureLine(path, err));
    return ok;
}

}  // namespace zul
