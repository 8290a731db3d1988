/*
 * Reads and writes MapInfo MIF point tables: it finds point and none object lines, parses their
 * coordinates and Symbol colours, copies a header while adding columns, reads column definitions,
 * builds a colour ramp and writes a fixed result header. Every line read here comes through
 * ReadWholeRecord, which rewinds and retries weq::ReadAscRecord with a doubled buffer, so lines of
 * any length arrive whole. Object readers scan records with NextObject; header readers skip to the
 * Columns line and stop at the Data line. Files opened here are owned by Handle, which closes them
 * on every return path, while MIF_ReadNextPoint and MIF_ReadNthObject move the caller's handle.
 */
#include "hostapi/mif_points.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "utility/asc_records.h"
#include "utility/text_walk.h"

namespace kvr::host {

namespace {

// Starting size of the record buffer; ReadWholeRecord doubles it after each TooLong result.
constexpr int32_t kFirstBuffer = 2048;

// ASCII only: bytes outside A-Z, including halves of double-byte characters, are compared
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when text begins with word (lower case), compared without regard to case.
bool BeginsWith(const std::string &text, const char *word) {
    const size_t n = std::strlen(word);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[i]) != word[i]) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string &text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// True when the first word of text (after blanks) is word, any case; *after is
// the offset behind it.
bool FirstWordIs(const std::string &text, const char *word, size_t *after = nullptr) {
    const size_t at = SkipBlanks(text, 0);
    const size_t n = std::strlen(word);
    // SkipBlanks never returns more than text.size(), so this subtraction cannot wrap.
    if (text.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[at + i]) != word[i]) return false;
    const size_t end = at + n;
    // The word must end at a blank, a '(' or the line end, so "Symbol(" matches while "Database"
    // or "Columnsx" do not.
    if (end < text.size() && !IsBlank(text[end]) && text[end] != '(') return false;
    if (after != nullptr) *after = end;
    return true;
}

// Unlike FirstWordIs, BeginsWith tests from column 0 without skipping blanks and checks no word
// end.
bool IsObjectLine(const std::string &line, bool *none) {
    *none = BeginsWith(line, "none");
    return *none || BeginsWith(line, "point");
}

bool IsSymbolLine(const std::string &line) { return FirstWordIs(line, "symbol"); }

// "Columns n": the first word Columns followed by a number.
bool IsColumnsLine(const std::string &line, int64_t *count) {
    size_t at = 0;
    if (!FirstWordIs(line, "columns", &at)) return false;
    at = SkipBlanks(line, at);
    // The count must follow the blanks directly with a sign or digit; '+' is stepped over because
    // from_chars rejects it, while '-' is handed on.
    if (at >= line.size() || !(line[at] == '-' || line[at] == '+' || (line[at] >= '0' && line[at] <= '9')))
        return false;
    if (line[at] == '+') ++at;
    int64_t value = 0;
    // Text after the digits is ignored: "Columns 5 x" gives 5.
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (error != std::errc()) return false;
    *count = value;
    return true;
}

// The line holds the word Data alone (blanks around it allowed).
bool IsDataLine(const std::string &line) {
    size_t after = 0;
    // "  DATA  " is a Data line; "Data 1" is not.
    return FirstWordIs(line, "data", &after) && SkipBlanks(line, after) == line.size();
}

// A decimal number at the start of the text (a '+' or blanks before it allowed);
// 0.0 when there is none.
double Decimal(const std::string &text) {
    size_t at = SkipBlanks(text, 0);
    if (at < text.size() && text[at] == '+') ++at;
    double value = 0.0;
    // Overflow or non-numeric text gives 0.0, so "abc" reads as 0.0.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return error == std::errc() ? value : 0.0;
}

// A decimal integer at the start of the text (blanks and a sign allowed); 0 when
// there is none.
int64_t Integer(const std::string &text) {
    size_t at = SkipBlanks(text, 0);
    if (at < text.size() && text[at] == '+') ++at;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

// The fields of a point line: a run of blanks or TABs separates once, and so does
// a ',' or ';' inside such a run; each further ',' or ';' of a run adds an empty
// field.
std::vector<std::string> PointFields(const std::string &line) {
    // Example: "Point 135.5,  34.7" gives "Point", "135.5", "34.7"; "a,,b" gives "a", "", "b"; a
    // leading blank yields an empty first field.
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = at;
        while (end < line.size() && !IsBlank(line[end]) && line[end] != ',' && line[end] != ';') ++end;
        fields.push_back(line.substr(at, end - at));
        int marks = 0;
        while (end < line.size() && (IsBlank(line[end]) || line[end] == ',' || line[end] == ';'))
            if (!IsBlank(line[end++])) ++marks;
        for (int k = 1; k < marks; ++k) fields.emplace_back();
        at = end;
    }
    return fields;
}

// Copies at most kMifLineCopy bytes of text into out (kMifLineSize bytes, cleared),
// never half a double-byte character.
void CopyLine(char *out, const std::string &text) {
    // Clearing the whole buffer leaves every byte behind the copied text NUL.
    std::memset(out, 0, kMifLineSize);
    weq::CopyCut(out, kMifLineCopy + 1, text.c_str());
}

// Position reads the current offset through a zero move from FILE_CURRENT; MoveTo seeks from the
// start. Both let a reader return to a line's beginning.
bool Position(HANDLE file, int64_t *at) { return plat::SetFilePointerEx(file, 0, at, plat::FILE_CURRENT) != 0; }
bool MoveTo(HANDLE file, int64_t at) { return plat::SetFilePointerEx(file, at, nullptr, plat::FILE_BEGIN) != 0; }

bool WriteText(HANDLE file, const std::string &text) {
    DWORD done = 0;
    // A short write counts as a failure.
    return plat::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done) != 0 && done == text.size();
}

// Owns one file handle and closes it on destruction when it is open; copying is deleted so it is
// closed once.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (ok()) plat::CloseHandle(h_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    // Both a null handle and INVALID_HANDLE_VALUE count as not open.
    bool ok() const { return h_ != nullptr && h_ != plat::INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

HANDLE OpenRead(const char *path) {
    // A null or empty path gives an invalid handle without touching the file system, so Handle::ok
    // is false.
    if (path == nullptr || path[0] == '\0') return plat::INVALID_HANDLE_VALUE;
    return plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
}

// Reads lines to the next point or none object.
bool NextObject(HANDLE mif, std::string *line, bool *none) {
    // Each tested line resets *none, so after a true return it describes the returned line.
    while (ReadWholeRecord(mif, line))
        if (IsObjectLine(*line, none)) return true;
    return false;
}

// The column definitions of a MIF header, in order (as read, untrimmed); stops at
// the Data line or the end of the file.
std::vector<std::string> ColumnLines(HANDLE mif, int32_t wanted_last) {
    std::vector<std::string> lines;
    std::string line;
    int64_t count = 0;
    bool in_columns = false;
    // Lines before the Columns line are skipped; without one, the result is empty.
    while (ReadWholeRecord(mif, &line)) {
        if (!in_columns) {
            in_columns = IsColumnsLine(line, &count);
            continue;
        }
        if (IsDataLine(line)) break;
        lines.push_back(line);
        // Stops once it holds wanted_last + 1 lines, enough to index wanted_last: n = 2 reads
        // three definitions.
        if (static_cast<int32_t>(lines.size()) > wanted_last) break;
    }
    return lines;
}

}  // namespace

bool ReadWholeRecord(HANDLE file, std::string *record) {
    int64_t start = 0;
    // The start offset lets a too-long attempt be read again from the same place.
    if (record == nullptr || !Position(file, &start)) return false;
    std::vector<char> buffer(kFirstBuffer);
    for (;;) {
        const weq::RecordRead read = weq::ReadAscRecord(file, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (read == weq::RecordRead::Record) {
            // assign copies up to the first NUL in the buffer.
            record->assign(buffer.data());
            return true;
        }
        // Any result but TooLong ends the read; growth stops once the buffer exceeds 2^30 bytes. A
        // 5000-byte line fails at 2048 and 4096 and is read whole with 8192.
        if (read != weq::RecordRead::TooLong || buffer.size() > (1u << 30) || !MoveTo(file, start)) return false;
        buffer.assign(buffer.size() * 2, '\0');
    }
}

std::string MidField(const std::string &record, int32_t n) {
    if (n < 0) return {};
    size_t at = 0;
    // Example: for "13,\"abc\",7" and n = 1 the first pass ends at offset 2, the second cuts
    // "\"abc\"", returned as abc.
    for (int32_t index = 0;; ++index) {
        size_t end = at;
        while (end < record.size() && record[end] != ',' && record[end] != ';' && record[end] != '\t') ++end;
        if (index == n) {
            std::string field = record.substr(at, end - at);
            // Only a leading quote starts the stripping; a trailing quote alone is kept.
            if (!field.empty() && field.front() == '"') {
                field.erase(0, 1);
                if (!field.empty() && field.back() == '"') field.pop_back();
            }
            return field;
        }
        if (end >= record.size()) return {};
        at = end + 1;
    }
}

bool HasMidField(const std::string &record, int32_t n) {
    if (n < 0 || record.empty()) return false;
    int32_t separators = 0;
    for (const char c : record)
        if (c == ',' || c == ';' || c == '\t') ++separators;
    // Counts every separator, quoted or not; "a,b" has one, so fields 0 and 1 exist.
    return separators >= n;
}

double MidNodeCode(const std::string &record, int32_t pref_field, int32_t id_field) {
    // Example: prefecture 13, id 42 gives 13000000000042.0.
    return static_cast<double>(Integer(MidField(record, pref_field))) * 1e12 +
           static_cast<double>(Integer(MidField(record, id_field)));
}

int32_t MIF_ReadNextPoint(HANDLE mif, double *xy, int32_t *colour) {
    if (xy == nullptr) return 0;
    // Zeroed first so a 0 return or a none object leaves (0, 0).
    xy[0] = xy[1] = 0.0;
    std::string line;
    bool none = false;
    if (!NextObject(mif, &line, &none)) return 0;
    if (none) return 1;
    const std::vector<std::string> fields = PointFields(line);
    // Field 0 is the Point word itself, so x is field 1 and y field 2.
    if (fields.size() > 1) xy[0] = Decimal(fields[1]);
    if (fields.size() > 2) xy[1] = Decimal(fields[2]);
    if (colour != nullptr) {
        int64_t before = 0;
        std::string clause;
        // The offset is saved before the next line is read so a non-Symbol line can be put back;
        // if Position fails nothing is read and colour stays as set.
        if (Position(mif, &before) && ReadWholeRecord(mif, &clause)) {
            if (IsSymbolLine(clause))
                *colour = static_cast<int32_t>(Integer(MidField(clause, 1)));
            else
                MoveTo(mif, before);  // the line belongs to the next object
        }
    }
    return 1;
}

int32_t MIF_ReadNthObject(HANDLE mif, int32_t n, char *object, int32_t /*unused*/, char *clause) {
    if (object == nullptr || clause == nullptr) return 0;
    std::memset(object, 0, kMifLineSize);
    std::memset(clause, 0, kMifLineSize);
    // The scan always restarts at offset 0, so the caller's earlier position does not matter and
    // cost grows with n.
    if (n < 0 || !MoveTo(mif, 0)) return 0;
    std::string line;
    bool none = false;
    for (int32_t index = 0;; ++index) {
        if (!NextObject(mif, &line, &none)) return 0;
        if (index == n) break;
    }
    if (none) {
        std::strcpy(object, "none");
        return 1;
    }
    CopyLine(object, line);
    std::string next;
    // The line after the object is consumed even when it is not a Symbol clause.
    if (ReadWholeRecord(mif, &next) && IsSymbolLine(next)) CopyLine(clause, next);
    return 1;
}

int32_t MIF_CopyHeaderAddColumns(const char *source_mif, const char *new_mif, int32_t k, const char *definitions) {
    Handle source(OpenRead(source_mif));
    // The source is opened first; a rejected output path still closes it through Handle.
    if (!source.ok() || new_mif == nullptr || new_mif[0] == '\0') return 0;
    Handle out(plat::CreateFile(new_mif, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0));
    if (!out.ok()) return 0;
    std::string line;
    while (ReadWholeRecord(source.get(), &line)) {
        int64_t count = 0;
        if (IsDataLine(line)) {
            // A null definitions reads as empty; the new definitions go directly before Data.
            const std::string tail = " " + std::string(definitions != nullptr ? definitions : "") + " \r\nData\r\n";
            return WriteText(out.get(), tail) ? 1 : 0;
        }
        // With k = 2, "Columns 5" becomes "Columns 7"; lines arrive without their line ends and
        // are written with CR LF.
        const std::string text =
            IsColumnsLine(line, &count) ? "Columns " + std::to_string(count + k) + "\r\n" : line + "\r\n";
        if (!WriteText(out.get(), text)) return 0;
    }
    // Reached only when the source ends before a Data line.
    return 0;
}

int32_t MIF_GetColumnDefinition(const char *mif, int32_t n, char *definition) {
    if (definition == nullptr) return 0;
    std::memset(definition, 0, kMifLineSize);
    if (n < 0) return 0;
    Handle file(OpenRead(mif));
    if (!file.ok()) return 0;
    const std::vector<std::string> lines = ColumnLines(file.get(), n);
    if (static_cast<int32_t>(lines.size()) <= n) return 0;
    std::string text = lines[static_cast<size_t>(n)];
    // TrimBlanks works in place and may end the text early with a NUL, so the string is cut to
    // strlen to match.
    weq::TrimBlanks(text.data());
    text.resize(std::strlen(text.c_str()));
    CopyLine(definition, text);
    return 1;
}

int32_t MIF_GetColumnType(const char *mif, int32_t n) {
    char definition[kMifLineSize];
    if (n < 0 || MIF_GetColumnDefinition(mif, n, definition) != 1) return 0;
    // Substrings match anywhere in the line, including the column name; Float is tested before
    // Char, so a line holding both gives 1.
    if (std::strstr(definition, "Float") != nullptr || std::strstr(definition, "float") != nullptr) return 1;
    if (std::strstr(definition, "Char(") != nullptr || std::strstr(definition, "char(") != nullptr) return 2;
    return 0;
}

int32_t MIF_GetRampColor(int32_t i, int32_t n) {
    if (n < 2) return 0xFF0000;
    float t = 0.0f;
    // i of 1 or less keeps t at 0, i of n or more gives 1, else t = (i - 1) / (n - 1).
    if (i >= n)
        t = 1.0f;
    else if (i > 1)
        t = static_cast<float>(i - 1) / static_cast<float>(n - 1);
    // Each product is rounded to single precision, as the ramp always was.
    const auto step = [t](float q) {
        const float difference = t - q;
        const float scaled = difference * 255.0f;
        const float v = scaled * 4.0f;
        // Truncates toward zero and keeps one byte. For (2, 4): t = 1/3, t - 0.25 = 0.0833, times
        // 255 is 21.25, times 4 is 85, so red 255 - 85 = 0xAA, green 0xFF, blue 0.
        return static_cast<int32_t>(v) & 0xFF;
    };
    int32_t red, green, blue;
    if (t <= 0.25f) {
        const int32_t v = step(0.0f);
        red = 255, green = v, blue = 0;
    } else if (t <= 0.5f) {
        const int32_t v = step(0.25f);
        red = (255 - v) & 0xFF, green = 255, blue = 0;
    } else if (t <= 0.75f) {
        const int32_t v = step(0.5f);
        red = 0, green = 255, blue = v;
    } else {
        const int32_t v = step(0.75f);
        red = 0, green = (255 - v) & 0xFF, blue = 255;
    }
    // Packs the three bytes as MapInfo expects: red high, blue low.
    return red * 65536 + green * 256 + blue;
}

int32_t MIF_WriteOptPointHeader(const char *mif, const char *charset, const char *coord_sys) {
    if (mif == nullptr || mif[0] == '\0' || charset == nullptr || coord_sys == nullptr) return 0;
    Handle out(plat::CreateFile(mif, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0));
    if (!out.ok()) return 0;
    // "Columns 5" must match the five definition lines of the next piece; an empty line precedes
    // Data and another follows it.
    const std::string pieces[] = {
        "Version 300\r\n",
        std::string(charset) + "\r\n",
        "Delimiter \",\"\r\n",
        std::string(coord_sys) + "\r\n",
        "Columns 5\r\n",
        "都道府県コード Char(2)\r\n道路点ＩＤ Integer\r\n総件数 Integer\r\n総荷量 float\r\nトンキロ float\r\n",
        "\r\n",
        "Data\r\n\r\n",
    };
    // Stops at the first failed write; pieces already written stay in the file.
    for (const std::string &piece : pieces)
        if (!WriteText(out.get(), piece)) return 0;
    return 1;
}

}  // namespace kvr::host
