/*
 * Reads and writes archive files laid out as a 905-byte header followed by fixed-size rows, and
 * derives the short path texts that the dialogs and viewers use. Reading tests the header with
 * AcceptArchiveHeader before it takes any rows. It then counts rows from the file's length, capped
 * by the header's count. Writing passes the header and the rows on together as one block.
 */
#include "tables/ArchiveFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "link/IniFile.h"
#include "tables/TableImage.h"

namespace zul {

ArchiveFileStatus ReadArchiveFile(const std::string& path, ArchiveKind kind, const TableImage& image,
                                  int rowSize, ArchiveFileData& out) {
    // Cleared first, so every failing return leaves no rows and a zero count.
    out = ArchiveFileData{};
    // The deleter closes the file on every return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || rowSize <= 0) return ArchiveFileStatus::kCannotOpen;
    if (std::fread(out.header.bytes.data(), 1, kArchiveHeaderSize, f.get()) != size_t(kArchiveHeaderSize) ||
        !AcceptArchiveHeader(out.header, kind, image))
        return ArchiveFileStatus::kRefused;
    // The number of rows comes from the file's length; the header's count only limits it.
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return ArchiveFileStatus::kCannotOpen;
    const long length = std::ftell(f.get());
    if (length < kArchiveHeaderSize || std::fseek(f.get(), kArchiveHeaderSize, SEEK_SET) != 0)
        return ArchiveFileStatus::kCannotOpen;
    // Only whole rows count: 650 bytes after the header with rowSize 300 give 2 rows, and the last
    // 50 bytes are ignored.
    uint64_t rows = uint64_t(length - kArchiveHeaderSize) / uint64_t(rowSize);
    if (rows > out.header.RecordCount()) rows = out.header.RecordCount();
    out.rows.resize(size_t(rows) * size_t(rowSize));
    // got can be below rows when the read stops early; the buffer and present shrink to what
    // actually arrived.
    const size_t got = std::fread(out.rows.data(), size_t(rowSize), size_t(rows), f.get());
    out.rows.resize(got * size_t(rowSize));
    out.present = uint32_t(got);
    return ArchiveFileStatus::kOk;
}

bool WriteArchiveFile(const std::string& path, const ArchiveFileHeader& header, const uint8_t* rows,
                      size_t bytes) {
    std::string data(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
    // rows may be null when bytes is 0, since nothing is appended then.
    if (bytes) data.append(reinterpret_cast<const char*>(rows), bytes);
    return WriteFileAtomically(path, data);
}

std::string ShortFileText(uint32_t present, uint32_t headerCount) {
    if (present >= headerCount) return {};
    char buf[96];
    std::snprintf(buf, sizeof buf, "  Файл неполон: в нем %u записей из %u", present, headerCount);
    return buf;
}

std::string FileNameOnly(const std::string& path) {
    // Only '/' separates folders: "logs/a.ala" gives "a.ala", and a path ending in '/' gives "".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNameOnly(path);
    // Only the last dot of the name counts: "a.tar.gz" gives ".gz", and a dot in a folder name is
    // not seen.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    const std::string name = FileNameOnly(path);
    // Any dot in the name keeps the path unchanged, so "data.v2" stays as it is while "data"
    // becomes "data.ala"; dots in folder names do not count.
    return name.find('.') == std::string::npos ? path + extension : path;
}

}  // namespace zul
