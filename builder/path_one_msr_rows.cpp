/*
 * Fills one work-file record from one row of an MSR source: DROTEM points and their names, DKUKAN
 * sections, KUKANZ section names and TUKOUJ turn rules. Each reader zero-fills its record and
 * advances the file through Start, and returns at once on any result other than kRow. It then
 * composes each code from a prefecture column and a number column through MsrCodeColumn, and
 * reports kBadCode at the first one that does not fit. CodeErrorText builds the message for the
 * row just read.
 */
#include "builder/path_one_msr_rows.h"

#include <cstdlib>
#include <cstring>

#include "formats/msr_code.h"
#include "formats/real_code.h"

namespace kvr {
namespace {

// A column past the end of the row reads as 0.0. Since strtod gives 0 for empty or non-numeric
// text, blank, missing and textual columns all count as zero.
double NumberColumn(const SourceFile &file, size_t at) {
    return at < file.columns.size() ? std::strtod(file.columns[at].c_str(), nullptr) : 0.0;
}

template <class T>
RowRead Start(SourceFile &file, T *record) {
    // The zero fill means every field a reader leaves unset stays 0; DKUKAN's speedNote, for
    // example, is never written. The fill happens even when the read that follows reports the end.
    std::memset(record, 0, sizeof *record);
    return file.Next();
}

}  // namespace

bool MsrCodeColumn(const SourceFile &file, int64_t prefecture, size_t at, int32_t cl, bool zero_composes,
                   double *code) {
    const double number = NumberColumn(file, at);
    // A zero number skips composition, so it always fits and gives code 0. For example, a twin
    // number of "0" under prefecture 14 gives 0.0, not 14000000000000.
    if (number == 0.0 && !zero_composes) {
        *code = 0.0;
        return true;
    }
    return ComposeMsrCode(prefecture, number, cl, code);
}

std::string CodeErrorText(const SourceFile &file) {
    // The row number is that of the row most recently read, so this must be called right after the
    // read that returned kBadCode.
    return "The code of the row " + std::to_string(file.rows.rowNumber()) + " of " + file.path +
           " does not fit in 18 digits !";
}

RowRead GetDrotenRecord(SourceFile &mif, SourceFile &mid, NodeStore *record, int32_t cl) {
    // The MID row is read and its codes are checked before the MIF object, so a row with a bad
    // code leaves the MIF where it was.
    RowRead r = Start(mid, record);
    if (r != RowRead::kRow) return r;
    const int64_t prefecture = IntColumn(mid.columns, 0);
    // The twin code takes its own prefecture from column 3, while the node code and every link
    // slot use the point's prefecture from column 0.
    const int64_t twin_prefecture = IntColumn(mid.columns, 3);
    bool fits = MsrCodeColumn(mid, prefecture, 1, cl, false, &record->nodeCode) &&
                MsrCodeColumn(mid, twin_prefecture, 4, cl, false, &record->twinCode);
    record->pointType = Uint16Column(mid, 2, "point type");
    // Slots read columns 7 onward, and the loop stops at the first code that does not fit.
    for (size_t s = 0; fits && s < kSlotCount; ++s)
        fits = MsrCodeColumn(mid, prefecture, 7 + s, cl, false, &record->linkCode[s]);
    if (!fits) return RowRead::kBadCode;
    // The object: "Point x y", or "none", which leaves the point at (0,0).
    return GetMifPoint(mif, record);
}

RowRead GetDrotenNameRecord(SourceFile &mid, NodeNameStore *record, int32_t cl) {
    RowRead r = Start(mid, record);
    if (r != RowRead::kRow) return r;
    if (!MsrCodeColumn(mid, IntColumn(mid.columns, 0), 1, cl, false, &record->nodeCode)) return RowRead::kBadCode;
    record->pointType = Uint16Column(mid, 2, "point type");
    NameColumn(mid.columns, 5, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetDkukanRecord(SourceFile &file, LinkStore *record, int32_t cl, uint16_t speed_a, uint16_t speed_b) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    // One prefecture, from column 2, composes the section code and both end-node codes.
    const int64_t prefecture = IntColumn(c, 2);
    if (!MsrCodeColumn(file, prefecture, 0, cl, false, &record->linkCode) ||
        !MsrCodeColumn(file, prefecture, 7, cl, false, &record->nodeCodeA) ||
        !MsrCodeColumn(file, prefecture, 8, cl, false, &record->nodeCodeB))
        return RowRead::kBadCode;
    record->roadClass = Uint16Column(file, 1, "road class");
    // The city code combines the prefecture with column 3. In the test, 13 and 101 give 13101, and
    // a city of 0 gives 0.
    record->cityCode = Int32Field(file, ComposeMsrCity(prefecture, IntColumn(c, 3)), "city code");
    record->length = Uint16Column(file, 4, "length");
    record->widthClass = Uint16Column(file, 5, "width class");
    record->sourceNote = Uint16Column(file, 6, "source note");
    record->linkType = Uint16Column(file, 9, "link type");
    record->speedAB = SpeedColumn(file, 10, speed_a, "speed A to B");
    record->speedBA = SpeedColumn(file, 11, speed_b, "speed B to A");
    record->roadFlagCode = Uint16Column(file, 12, "road-flag code");
    return RowRead::kRow;
}

RowRead GetKukanzRecord(SourceFile &file, LinkNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    // All the name fields are filled before the code, so a kBadCode return leaves them set.
    record->nameCode = static_cast<uint8_t>(FieldColumn(file, 2, 0xFF, "name kind"));
    NameColumn(file.columns, 3, record->name, sizeof record->name);
    record->nameNumber = Uint16Column(file, 4, "route number");
    // The code is composed whatever the number is.
    if (!MsrCodeColumn(file, IntColumn(file.columns, 0), 1, cl, true, &record->linkCode)) return RowRead::kBadCode;
    return RowRead::kRow;
}

RowRead GetTukoujRecord(SourceFile &file, RuleStorage *record, int32_t cl, bool *stopped) {
    *stopped = false;
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const int64_t prefecture = IntColumn(file.columns, 0);
    record->ruleKind = Uint16Column(file, 4, "rule kind");
    // A header row or any row with a zero, empty or non-numeric point or section number counts as
    // the stop row. The rule kind has already been read by then.
    if (prefecture < 1 || NumberColumn(file, 1) == 0.0 || NumberColumn(file, 2) == 0.0 ||
        NumberColumn(file, 3) == 0.0) {
        *stopped = true;
        return RowRead::kEnd;
    }
    if (!MsrCodeColumn(file, prefecture, 1, cl, true, &record->nodeCode) ||
        !MsrCodeColumn(file, prefecture, 2, cl, true, &record->fromLinkCode) ||
        !MsrCodeColumn(file, prefecture, 3, cl, true, &record->toLinkCode))
        return RowRead::kBadCode;
    return RowRead::kRow;
}

}  // namespace kvr
