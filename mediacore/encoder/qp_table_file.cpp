/*
 * Fills a picture's QP table buffer from a text file of hex bytes, one block per line.
 * LoadQpTableFile clears the old block bytes, chooses the file and walks it with a LineCursor. A
 * file without section headers holds a single table for chunk 0; with headers, each table goes to
 * the entry of its slice type, which SectionsOf looks up or creates in the buffer's meta data.
 * Destination checks the room before ReadTable writes, and an error can leave a table partly
 * filled.
 */
#include "mediacore/encoder/qp_table_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/vcu/kit_meta.h"

namespace {

constexpr int kQpModeMask = 3;
constexpr int kLoadQp = 1;

// The lines of the file, one at a time; at the end every read answers an empty line and false.
class LineCursor {
  public:
    explicit LineCursor(std::string text) : text_(std::move(text)) {}
    size_t Position() const { return pos_; }
    void Seek(size_t pos) { pos_ = pos; }
    bool Next(std::string& line) {
        if (pos_ >= text_.size()) {
            line.clear();
            return false;
        }
        const size_t end = text_.find('\n', pos_);
        const size_t stop = end == std::string::npos ? text_.size() : end;
        line.assign(text_, pos_, stop - pos_);
        // Text after the last newline still counts as a line, while a newline at the very end adds
        // no empty one.
        pos_ = end == std::string::npos ? text_.size() : end + 1;
        return true;
    }

  private:
    std::string text_;
    size_t pos_ = 0;
};

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The type-11 record of the buffer, made on first use with its two "qp-ext" chunks zeroed.
AL_TQpTableMetaData* SectionsOf(AL_TBuffer* table) {
    auto* meta =
        reinterpret_cast<AL_TQpTableMetaData*>(AL_Buffer_GetMetaData(table, AL_META_TYPE_QPTABLE));
    if (meta) return meta;
    meta = AL_QpTableMetaData_Create();
    const size_t size = AL_Buffer_GetSizeChunk(table, 0);
    meta->tEntries[AL_SLICE_TYPE_I] = {0, 0};
    const int p = AL_Buffer_AllocateChunkNamed(table, size, "qp-ext");
    if (p < 0) {
        meta->tEntries[AL_SLICE_TYPE_P] = {0, 0};
    } else {
        std::memset(AL_Buffer_GetDataChunk(table, p), 0, size);
        meta->tEntries[AL_SLICE_TYPE_P] = {p, 0};
    }
    // B is not tried once P has failed. Without a chunk of its own, B shares the entry of P, which
    // may itself be chunk 0.
    const int b = p < 0 ? -1 : AL_Buffer_AllocateChunkNamed(table, size, "qp-ext");
    if (b < 0) {
        meta->tEntries[AL_SLICE_TYPE_B] = meta->tEntries[AL_SLICE_TYPE_P];
    } else {
        std::memset(AL_Buffer_GetDataChunk(table, b), 0, size);
        meta->tEntries[AL_SLICE_TYPE_B] = {b, 0};
    }
    if (!AL_Buffer_AddMetaData(table, &meta->tMeta)) {
        AL_MetaData_Destroy(&meta->tMeta);
        return nullptr;
    }
    return meta;
}

// Where `n` block bytes go for an entry; null when they would not fit the chunk.
uint8_t* Destination(AL_TBuffer* table, const AL_TQpTableEntry& entry, size_t n) {
    if (entry.iChunkIdx < 0 || entry.iChunkIdx >= AL_Buffer_GetChunkCount(table) ||
        entry.iOffset < 0)
        return nullptr;
    const size_t size = AL_Buffer_GetSizeChunk(table, entry.iChunkIdx);
    const size_t start = static_cast<size_t>(entry.iOffset) + kQpTableHeaderSize;
    // Testing start first keeps the unsigned subtraction from wrapping. With size 1000 and start
    // 900, 100 bytes fit and 101 give null.
    if (start > size || size - start < n) return nullptr;
    return AL_Buffer_GetDataChunk(table, entry.iChunkIdx) + start;
}

// Takes the first two characters of each line, high digit first, so "1A" gives 26; the rest of the
// line is ignored. Lines are not trimmed here and comments are not skipped: an empty line or the
// end of the file means not enough data, and a leading space is a data error.
AL_ERR ReadTable(LineCursor& file, uint8_t* out, size_t n) {
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        if (!file.Next(line) || line.empty()) return AL_ERR_QPLOAD_NOT_ENOUGH_DATA;
        if (line.size() == 1) return AL_ERR_QPLOAD_DATA;
        const int high = HexDigit(line[0]);
        const int low = HexDigit(line[1]);
        if (high < 0 || low < 0) return AL_ERR_QPLOAD_DATA;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return AL_SUCCESS;
}

// A header must equal the whole trimmed line; `slice` indexes the meta data's entries.
struct Section {
    const char* header;
    int slice;
};
constexpr Section kSections[] = {
    {"[I]", AL_SLICE_TYPE_I},
    {"[P]", AL_SLICE_TYPE_P},
    {"[B]", AL_SLICE_TYPE_B},
};

}  // namespace

AL_ERR LoadQpTableFile(int qpCtrlMode, int16_t lcuColumns, int16_t lcuRows,
                       const std::string& folder, int picture, AL_TBuffer* table) {
    // Only the low two bits choose the mode, so 1 and 5 load a file, while 4 returns success with
    // the table untouched.
    if ((qpCtrlMode & kQpModeMask) != kLoadQp) return AL_SUCCESS;
    if (!table || AL_Buffer_GetChunkCount(table) < 1) return AL_ERR_QPLOAD_DATA;
    const size_t n = lcuColumns > 0 && lcuRows > 0 ? static_cast<size_t>(lcuColumns) * lcuRows : 0;
    const size_t chunk0 = AL_Buffer_GetSizeChunk(table, 0);
    // This test also keeps the subtraction below from wrapping. The cleared length is rounded up
    // to 128 bytes, so 510 blocks clear 512, cut to what the chunk holds.
    if (chunk0 > kQpTableClearFrom) {
        const size_t clear = (n + 127) / 128 * 128;
        std::memset(AL_Buffer_GetData(table) + kQpTableClearFrom, 0,
                    std::min(clear, chunk0 - kQpTableClearFrom));
    }

    std::string base = folder.empty() ? "." : folder;
    if (base.back() != '/' && base.back() != '\\') base += '/';
    std::string text;
    // Picture 7 looks for QP_7.hex first; QPs.hex serves the pictures without a file of their own.
    if (!ReadFile(base + "QP_" + std::to_string(picture) + ".hex", text) &&
        !ReadFile(base + "QPs.hex", text))
        return AL_ERR_CANNOT_OPEN_FILE;

    LineCursor file(std::move(text));
    bool sections = false;
    for (;;) {
        // The next line that is neither empty nor a comment (an empty one at the end).
        std::string line;
        size_t before = file.Position();
        for (;;) {
            before = file.Position();
            if (!file.Next(line)) break;
            line = Trim(line);
            if (!line.empty() && line.compare(0, 1, "#") != 0 && line.compare(0, 2, "//") != 0)
                break;
        }
        uint8_t* out = nullptr;
        const Section* section = nullptr;
        for (const Section& s : kSections)
            if (line == s.header) section = &s;
        if (section) {
            AL_TQpTableMetaData* meta = SectionsOf(table);
            if (!meta) return AL_ERR_QPLOAD_DATA;
            out = Destination(table, meta->tEntries[section->slice], n);
            sections = true;
        } else {
            // The line read is already the first block, so the cursor goes back for ReadTable to
            // read it again. Once a section has been loaded, any other text, or the end of the
            // file, finishes with success.
            file.Seek(before);
            if (sections) return AL_SUCCESS;
            out = Destination(table, {0, 0}, n);
        }
        if (!out) return AL_ERR_QPLOAD_DATA;  // the table does not fit the buffer
        const AL_ERR read = ReadTable(file, out, n);
        // A file without headers ends after its one table; otherwise the loop looks for the next
        // header.
        if (read != AL_SUCCESS || !sections) return read;
    }
}
