/*
 * Builds a picture's QP bytes from a text file by way of a linked list of rectangles kept in the
 * `RoiContext`. `LoadRoiQpTable` clears the table and calls `ReadRoiFile`, which looks for the
 * picture's header, replaces the list with the regions under it and lets `FillRoiQpTable` paint
 * the list from front to back. List order therefore decides which region wins where two overlap,
 * and it is fixed when a region is added. The context outlives the call, so a picture without a
 * header is painted from what the last one left there.
 */
#include "mediacore/encoder/roi_qp_table.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Same value as `kRoiIntraQuality` (64), which lies outside the delta mask: 64 & 0x3F is 0. Code
// that masks a quality must test for intra first, or the request turns into a plain delta of 0.
constexpr uint8_t kIntraFlag = 0x40;
constexpr uint8_t kDeltaMask = 0x3F;

struct QualityName {
    const char* name;
    int32_t value;
};
constexpr QualityName kQualityNames[] = {
    {"HIGH_QUALITY", kRoiHighQuality},   {"MEDIUM_QUALITY", kRoiMediumQuality},
    {"LOW_QUALITY", kRoiLowQuality},     {"NO_QUALITY", kRoiNoQuality},
    {"INTRA_QUALITY", kRoiIntraQuality},
};

// The 6-bit delta of a byte or quality, sign-extended.
int Delta(int bits) {
    // Values from 32 up stand for negative deltas: -5 is stored as 59, and 59 - 64 gives -5 again,
    // while 5 stays 5.
    const int d = bits & kDeltaMask;
    return d >= 32 ? d - 64 : d;
}

int NodeDelta(const RoiNode* n) {
    return n->quality == kRoiIntraQuality ? 0 : Delta(n->quality);
}

// One pass over the line: on a mismatch the keyword starts again with the next character. The
// index just past the keyword, or npos.
size_t FindKeyword(const std::string& line, const char* keyword) {
    const size_t length = std::strlen(keyword);
    size_t matched = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == keyword[matched]) {
            // The returned index is where the value starts, so callers hand it straight to
            // `ReadInt` or `TokenAfter`.
            if (++matched == length) return i + 1;
        } else {
            matched = 0;
        }
    }
    return std::string::npos;
}

// A signed decimal number at `pos` after blanks, saturated to 32 bits; 0 when there is none.
int32_t ReadInt(const std::string& line, size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
    int64_t v = 0;
    // The cap at 2^32 for each digit keeps `v * 10` well inside 64 bits however long the number
    // is. It still lies above the 32-bit range, so the limits below turn such a number into the
    // largest or smallest int32_t.
    for (; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++pos)
        v = std::min<int64_t>(v * 10 + (line[pos] - '0'), int64_t{1} << 32);
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The token after a keyword or comma. A line that ends there has nothing to read: an error that
// names the line, so the run fails as for other bad files.
std::string TokenAfter(const std::string& line, size_t pos) {
    while (pos < line.size() && (line[pos] == '\t' || line[pos] == '=' || line[pos] == ' '))
        ++pos;
    if (pos >= line.size())
        throw std::runtime_error("ROI file: nothing to read at the end of the line '" + line + "'");
    // The carriage return is among the end marks because `getline` leaves it on lines that end in
    // CR LF, where it would spoil the comparison with a quality name.
    const size_t end = line.find_first_of(", \n\r", pos);
    return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

bool HasLetterOrDigit(const std::string& line) {
    for (char c : line)
        if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return false;
}

void Append(RoiContext* ctx, RoiNode* node) {
    // Both ends of the list are set or both are null. The check comes before any pointer is
    // changed, so after a throw the node is still unlinked and `AddRoi` can delete it.
    if (ctx->first && !ctx->last) throw std::runtime_error("last node must be true");
    if (!ctx->first && ctx->last) throw std::runtime_error("last node must be false");
    node->prev = ctx->last;
    node->next = nullptr;
    if (ctx->last)
        ctx->last->next = node;
    else
        ctx->first = node;
    ctx->last = node;
}

// `last` needs no update, because `at` always follows the new node.
void InsertBefore(RoiContext* ctx, RoiNode* at, RoiNode* node) {
    node->next = at;
    node->prev = at->prev;
    if (at->prev)
        at->prev->next = node;
    else
        ctx->first = node;
    at->prev = node;
}

// Incoming order appends; quality order keeps the weakest first, a newer region before older ones
// of the same delta, and an intra region last.
void Link(RoiContext* ctx, RoiNode* node) {
    if (ctx->order != kRoiIncomingOrder && node->quality != kRoiIntraQuality) {
        const int delta = NodeDelta(node);
        for (RoiNode* at = ctx->first; at; at = at->next) {
            // Deltas run from high to low, so the better quality is painted later and wins. With 5
            // and -5 in the list, a new 0 passes the 5 and stops at the -5, giving 5, 0, -5.
            if (NodeDelta(at) <= delta) {
                InsertBefore(ctx, at, node);
                return;
            }
        }
    }
    Append(ctx, node);
}

// A region line "X:Y,WxH,Q"; a line missing one of its marks is skipped.
void AddRoiLine(RoiContext* ctx, const std::string& line) {
    // For "64:32,128x96,HIGH_QUALITY" the marks are found from left to right, each search starting
    // after the one before, which gives x 64, y 32, w 128, h 96 and quality -5.
    const int32_t x = ReadInt(line, 0);
    const size_t colon = line.find(':', 1);
    if (colon == std::string::npos) return;
    const int32_t y = ReadInt(line, colon + 1);
    const size_t comma = line.find(',', colon + 1);
    if (comma == std::string::npos) return;
    const int32_t w = ReadInt(line, comma + 1);
    const size_t times = line.find('x', comma + 1);
    if (times == std::string::npos) return;
    const int32_t h = ReadInt(line, times + 1);
    const size_t last = line.find(',', times + 1);
    if (last == std::string::npos) return;
    AddRoi(ctx, x, y, w, h, ParseRoiQuality(line, last + 1));
}

}  // namespace

RoiContext* CreateRoiContext(int32_t width, int32_t height, AL_EProfile, uint8_t log2LcuSize,
                             int32_t backgroundQuality, int32_t order) {
    if (log2LcuSize > 15 || width < 0 || height < 0) return nullptr;
    const int64_t lcu = int64_t{1} << log2LcuSize;
    // Partly covered blocks at the right and bottom edges count as whole ones: 1920x1080 with
    // 32-pixel blocks gives 60 columns and 34 rows.
    const int64_t columns = (width + lcu - 1) / lcu;
    const int64_t rows = (height + lcu - 1) / lcu;
    // With both sides held to 32767 the product stays below 2^31, so `blocks` cannot overflow.
    if (columns > std::numeric_limits<int16_t>::max() || rows > std::numeric_limits<int16_t>::max())
        return nullptr;
    auto* ctx = new (std::nothrow) RoiContext();
    if (!ctx) return nullptr;
    ctx->pictureWidth = width;
    ctx->pictureHeight = height;
    ctx->columns = static_cast<int16_t>(columns);
    ctx->rows = static_cast<int16_t>(rows);
    ctx->blocks = static_cast<int32_t>(columns * rows);
    ctx->log2LcuSize = log2LcuSize;
    ctx->backgroundQuality = backgroundQuality;
    ctx->order = order;
    return ctx;
}

void ClearRois(RoiContext* ctx) {
    if (!ctx) return;
    RoiNode* n = ctx->first;
    while (n) {
        // The link has to be read before the node that holds it is deleted.
        RoiNode* next = n->next;
        delete n;
        n = next;
    }
    ctx->first = ctx->last = nullptr;
}

// A null context is accepted: `ClearRois` returns at once and deleting null does nothing.
void DestroyRoiContext(RoiContext* ctx) {
    ClearRois(ctx);
    delete ctx;
}

int AddRoi(RoiContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height, int32_t quality) {
    // Negative positions and sizes are ignored like a region outside the picture.
    if (x < 0 || y < 0 || width < 0 || height < 0) return 0;
    if (x >= ctx->pictureWidth || y >= ctx->pictureHeight) return 0;
    auto* node = new (std::nothrow) RoiNode();
    if (!node) return 0;
    const int log2 = ctx->log2LcuSize;
    const int64_t lcu = int64_t{1} << log2;
    node->x = x >> log2;
    node->y = y >> log2;
    // Pixels become blocks, rounded up and then cut at the grid's edge, so that painting stays
    // inside the table. At 32 pixels a block, a width of 100 makes 4 blocks, or 2 when the region
    // starts two columns before the edge.
    node->width =
        static_cast<int32_t>(std::min<int64_t>((width + lcu - 1) / lcu, ctx->columns - node->x));
    node->height =
        static_cast<int32_t>(std::min<int64_t>((height + lcu - 1) / lcu, ctx->rows - node->y));
    node->quality = static_cast<int16_t>(quality == kRoiIntraQuality ? kRoiIntraQuality
                                                                     : (quality & kDeltaMask));
    try {
        Link(ctx, node);
    } catch (...) {
        delete node;  // a broken list keeps nothing of the new region
        throw;
    }
    return 1;
}

void FillRoiQpTable(RoiContext* ctx, int, int, uint8_t* table) {
    if (!table) throw std::runtime_error("pQPs buffer must exist");
    const int cols = ctx->columns;
    const int rows = ctx->rows;
    const uint8_t background = ctx->backgroundQuality == kRoiIntraQuality
                                   ? kIntraFlag
                                   : static_cast<uint8_t>(ctx->backgroundQuality & kDeltaMask);
    std::memset(table, background, static_cast<size_t>(ctx->blocks));
    auto at = [&](int row, int col) -> uint8_t& {
        return table[static_cast<size_t>(row) * cols + col];
    };

    for (const RoiNode* n = ctx->first; n; n = n->next) {
        const bool intra = n->quality == kRoiIntraQuality;
        const int X = n->x, Y = n->y, W = n->width, H = n->height;
        for (int r = Y; r < Y + H; ++r) {
            for (int c = X; c < X + W; ++c) {
                uint8_t& b = at(r, c);
                // An intra region sets only the flag and keeps the delta below it. Any other
                // region replaces the delta but keeps a flag set earlier, so forced intra survives
                // later regions.
                b = intra ? static_cast<uint8_t>((b & kDeltaMask) | kIntraFlag)
                          : static_cast<uint8_t>(n->quality | (b & kIntraFlag));
            }
        }
        // Intra regions get no smoothed border, as they bring no delta to blend.
        if (intra) continue;

        const int nodeDelta = Delta(n->quality);
        // Sets a border block to the mean of the region's delta and that of a source block,
        // normally the next one outwards. Beside a -5 region on a background of 0 this is (0 - 5)
        // / 2 = -2, stored as 62. The top two bits of the target stay, so smoothing does not
        // remove an intra flag.
        auto smooth = [&](int tr, int tc, int sr, int sc) {
            int v = (Delta(at(sr, sc)) + nodeDelta) / 2;
            v = std::max(-32, std::min(31, v));
            uint8_t& t = at(tr, tc);
            t = static_cast<uint8_t>((t & 0xC0) | (v & kDeltaMask));
        };
        auto smoothRow = [&](int tr, int sr) {
            // The row above or below also covers the two corner blocks. Where the border lies on
            // the picture's edge there is nothing further out, and the block's own delta is used.
            if (X >= 1) smooth(tr, X - 1, sr, X > 1 ? X - 2 : X - 1);
            for (int c = X; c < X + W; ++c)
                smooth(tr, c, sr, c);
            if (X + W < cols) smooth(tr, X + W, sr, X + W + 1 < cols ? X + W + 1 : X + W);
        };
        if (Y > 0) smoothRow(Y - 1, Y > 1 ? Y - 2 : Y - 1);
        if (Y + H < rows) {
            const int r = Y + H;
            smoothRow(r, r + 2 < rows ? r + 1 : r);
        }
        // The side columns span only the region's own rows, because the corners were done with the
        // rows above and below.
        if (X > 0)
            for (int r = Y; r < Y + H; ++r)
                smooth(r, X - 1, r, X > 1 ? X - 2 : X - 1);
        const int c = X + W;
        if (c < cols)
            for (int r = Y; r < Y + H; ++r)
                smooth(r, c, r, c + 2 < cols ? c + 1 : c);
    }
}

int32_t ParseRoiQuality(const std::string& line, size_t position) {
    const std::string token = TokenAfter(line, position);
    for (const QualityName& q : kQualityNames)
        if (token == q.name) return q.value;
    // A token that matches no name exactly is read as a number, and one that does not begin with a
    // number gives 0.
    return ReadInt(token, 0);
}

AL_ERR ReadRoiFile(RoiContext* ctx, const std::string& fileName, uint8_t* table, int picture) {
    std::ifstream file(fileName);
    if (!file) return AL_ERR_CANNOT_OPEN_FILE;
    std::string line;
    while (std::getline(file, line)) {
        const size_t frame = FindKeyword(line, "frame");
        // Only blanks may stand between the keyword and the number, as in "frame 12".
        if (frame == std::string::npos || ReadInt(line, frame) != picture) continue;
        const size_t background = FindKeyword(line, "BkgQuality");
        if (background != std::string::npos)
            ctx->backgroundQuality = ParseRoiQuality(line, background);
        // The order has to be known before the regions are read, because `Link` uses it as each
        // one is added.
        const size_t order = FindKeyword(line, "Order");
        if (order != std::string::npos)
            ctx->order =
                TokenAfter(line, order) == "INCOMING_ORDER" ? kRoiIncomingOrder : kRoiQualityOrder;
        // Leaves before the list is cleared and the table filled: the old regions stay in the
        // context for later pictures, while a background or order on this line has already been
        // taken over.
        if (FindKeyword(line, "RoiDisable") != std::string::npos) return AL_ERR_ROI_DISABLE;
        ClearRois(ctx);
        // Stops at the next header or the end of the file. That header is used up by the read,
        // which does no harm as only the first match counts.
        while (std::getline(file, line) && FindKeyword(line, "frame") == std::string::npos) {
            if (HasLetterOrDigit(line)) AddRoiLine(ctx, line);
        }
        break;
    }
    FillRoiQpTable(ctx, 1, 1, table);
    return AL_SUCCESS;
}

AL_ERR LoadRoiQpTable(RoiContext* ctx, const std::string& fileName, int16_t columns, int16_t rows,
                      int picture, uint8_t* table) {
    if (!table) throw std::runtime_error("pQPs buffer must exist");
    const size_t blocks = columns > 0 && rows > 0 ? static_cast<size_t>(columns) * rows : 0;
    // The clearing covers the rounded size, 2048 bytes for 2040 blocks, whereas `FillRoiQpTable`
    // writes only the blocks themselves. It comes first so that a missing file or a disabled
    // picture leaves zeros instead of an earlier picture's values.
    std::memset(table, 0, (blocks + 127) / 128 * 128);
    return ReadRoiFile(ctx, fileName, table, picture);
}
