/*
 * Runs the optimal-site analysis from a zeroed OptSiteParam block: ReadOptSiteSettings fills it
 * from the ini, then CalcOptSiteMain reads the sites and users from MIF/MID point tables, builds
 * the key data, searches the site combinations and applies the chosen one, and finally writes one
 * result MIF/MID pair for the sites and one for the users. The block is the shared state. The
 * readers set nNumSiteData, nNumUserData and the user column types, and the writers depend on
 * those values, so the reads must come before the output. Every failure returns 0 and leaves its
 * text in szMessage.
 */
#include "analyses/opt_site.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KVRLIB40.h"
#include "analyses/batch_frame.h"
#include "analyses/opt_site_combination.h"
#include "analyses/opt_site_keydata.h"
#include "analyses/opt_tables.h"
#include "analyses/region_writer.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "hostapi/polygon_core.h"
#include "hostapi/text_output.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "platform/win_types.h"
#include "platform/ini.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr::anl {
namespace {

constexpr char kCaption[] = "最適拠点選択計算";
constexpr char kSection[] = "OPTSITE_SYSTEM";
// Splits a user's node code into the part above 10^12 and the remainder below it; e.g.
// 13000000000042.0 gives 13 and 42, written as "13,42".
constexpr double kPrefFactor = 1e12;

bool Switch(const char *key) { return IniSwitch(kSection, key); }

// A MID field that must be there (it may be empty, reading as 0 or "not fixed");
// false (with the message) when the record is too short for it.
bool Field(OptSiteParam &param, const std::string &record, int32_t n, const std::string &mid, int32_t rec,
           std::string *out) {
    *out = host::MidField(record, n);
    // The field text is already in *out before this check, so an empty field passes here and
    // parses to 0 later; only a record too short for the field fails.
    if (host::HasMidField(record, n)) return true;
    analyses::SetBatchMessage(param.szMessage, "Can't get the column value : %s : rec=%d", mid.c_str(), rec);
    return false;
}

// Builds a new clause from the first field, the colour in place of the second field, and the text
// after the second separator, where a separator is a comma, semicolon or tab; e.g. "A,B,C" with
// colour 255 becomes "A,255,C\r\n". It fails when the head is empty (with *no_head set) or when
// fewer than two separators exist.
bool Recolour(const std::string &clause, int32_t colour, std::string *out, bool *no_head) {
    size_t cut[2] = {};
    int found = 0;
    for (size_t i = 0; i < clause.size() && found < 2; ++i)
        if (clause[i] == ',' || clause[i] == ';' || clause[i] == '\t') cut[found++] = i;
    const std::string head = host::MidField(clause, 0);
    *no_head = head.empty();
    if (*no_head || found < 2) return false;
    *out = Format("%s,%ld,%s\r\n", head.c_str(), static_cast<long>(colour), clause.substr(cut[1] + 1).c_str());
    return true;
}

// Writes the serving sites only, each as two objects: a point with its totals (users, weight,
// ton-km) and a region with zero totals around the site and its users. The MID rows and the MIF
// objects go in that same order. The MIF body is collected in memory and appended once the MID is
// closed.
int32_t OutputSiteData(OptSiteParam &param, const std::string &in_mif, const std::string &out_mif,
                       const OptSiteSiteData *sites, const OptSiteUserData *users) {
    const int32_t n = param.nNumSiteData, m = param.nNumUserData;
    if (host::MIF_CopyHeaderAddColumns(in_mif.c_str(), out_mif.c_str(), 3,
                                       "総件数 Integer\r\n総荷量 Float\r\n総トンキロ Float\r\n") != 1) {
        analyses::SetBatchMessage(param.szMessage, "Can't copy mif %s to %s", in_mif.c_str(), out_mif.c_str());
        return 0;
    }
    char in_mid[260] = {}, out_mid[260] = {};
    weq::MifToMid(in_mif.c_str(), in_mid);
    weq::MifToMid(out_mif.c_str(), out_mid);
    const HANDLE mif = plat::CreateFile(in_mif.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    if (mif == nullptr || mif == plat::INVALID_HANDLE_VALUE) {
        analyses::SetBatchMessage(param.szMessage, "Can't open the input mif file : %s", in_mif.c_str());
        return 0;
    }
    struct Closer {
        HANDLE h;
        ~Closer() { plat::CloseHandle(h); }
    } closer{mif};
    weq::File mid_in;
    if (!mid_in.Open(in_mid, weq::File::kRead)) {
        analyses::SetBatchMessage(param.szMessage, "Can't open the input mid file : %s", in_mid);
        return 0;
    }
    host::TextOutput mid;
    if (!mid.Create(out_mid)) {
        analyses::SetBatchMessage(param.szMessage, "Can't open the output mid file : %s", out_mid);
        return 0;
    }
    int32_t serving = 0;
    // The number of serving sites is the length of the colour ramp, so the k-th serving site gets
    // colour k of `serving`.
    for (int32_t s = 0; s < n; ++s) serving += sites[s].nUsers > 0 ? 1 : 0;
    std::string body;
    int32_t k = 0;
    for (int32_t s = 0; s < n; ++s) {
        std::string record;
        // The input record is read before the skip below, so records stay aligned with site index
        // s even for sites without users.
        if (!host::ReadWholeRecord(mid_in.Handle(), &record)) {
            analyses::SetBatchMessage(param.szMessage, "Can't read the input mid : %s", in_mid);
            mid.Close();
            return 0;
        }
        const OptSiteSiteData &site = sites[s];
        if (site.nUsers < 1) continue;
        ++k;
        const int32_t colour = host::MIF_GetRampColor(k, serving);
        if (!mid.Write(Format("%s,%d,%.3lf,%.6lf\r\n", record.c_str(), site.nUsers, site.dWeight, site.dTonKm))) {
            analyses::SetBatchMessage(param.szMessage, "Can't write the output mid ( for point ): %s, at rec=%d", out_mid, s);
            mid.Close();
            return 0;
        }
        // This zero row belongs to the region object appended after the point, keeping one MID row
        // per MIF object.
        if (!mid.Write(Format("%s,%d,%.3lf,%.6lf\r\n", record.c_str(), 0, 0.0, 0.0))) {
            analyses::SetBatchMessage(param.szMessage, "Can't write the output mid ( for polygon ): %s, at rec=%d", out_mid, s);
            mid.Close();
            return 0;
        }
        // The point with its symbol in the ramp colour.
        char object[host::kMifLineSize] = {}, clause[host::kMifLineSize] = {};
        // The object is found by site index s in the input MIF, not by the output count k.
        if (host::MIF_ReadNthObject(mif, s, object, 0, clause) != 1) {
            analyses::SetBatchMessage(param.szMessage, "Can't get the point symbol of the site : index=%d", s);
            mid.Close();
            return 0;
        }
        body += std::string(object) + "\r\n";
        // An object starting with "none" gets no symbol clause; any other object carries the
        // recoloured clause.
        if (!StartsWithNone(object)) {
            std::string symbol;
            bool no_head = false;
            if (!Recolour(clause, colour, &symbol, &no_head)) {
                analyses::SetBatchMessage(param.szMessage,
                                          no_head ? "Can't crate the symbol data for the output site mif ( symbol head ) : rec=%d"
                                                  : "Can't crate the symbol data for the output site mif ( symbol tail ) : rec=%d",
                                          s);
                mid.Close();
                return 0;
            }
            body += symbol;
        }
        // The region of the site (unless X or Y is 0) and its users (not at (0, 0)).
        std::vector<double> xy;
        // The site corner is dropped if either coordinate is 0, while a user is dropped only when
        // both are 0.
        if (site.dX != 0.0 && site.dY != 0.0) xy.insert(xy.end(), {site.dX, site.dY});
        for (int32_t u = 0; u < m; ++u)
            if (users[u].nSite == s && !(users[u].dX == 0.0 && users[u].dY == 0.0)) xy.insert(xy.end(), {users[u].dX, users[u].dY});
        body += RegionText(xy, analyses::RampPenBrush(colour));
    }
    if (!mid.Close()) {
        analyses::SetBatchMessage(param.szMessage, "Can't write the output mid ( for point ): %s, at rec=%d", out_mid, n);
        return 0;
    }
    if (!AppendText(out_mif, body)) {
        analyses::SetBatchMessage(param.szMessage, "Can't open the output mif file : %s", out_mif.c_str());
        return 0;
    }
    return 1;
}

// Copies the user MIF header unchanged and writes one MID row per user: the split node code, then
// each switched-on column in a fixed order. The MIF body gets a "none" object per user, so rows
// and objects match one for one. Users with nSite < 0 get an empty site code and -1 for time,
// distance and ton-km.
int32_t OutputUserData(OptSiteParam &param, const std::string &in_mif, const std::string &out_mif,
                       const OptSiteSiteData *sites, const OptSiteUserData *users) {
    if (host::MIF_CopyHeaderAddColumns(in_mif.c_str(), out_mif.c_str(), 0, "") != 1) {
        analyses::SetBatchMessage(param.szMessage, "Can't copy mif %s to %s", in_mif.c_str(), out_mif.c_str());
        return 0;
    }
    char out_mid[260] = {};
    weq::MifToMid(out_mif.c_str(), out_mid);
    host::TextOutput mid;
    if (!mid.Create(out_mid)) {
        analyses::SetBatchMessage(param.szMessage, "Can't open the output mid file : %s", out_mid);
        return 0;
    }
    std::string body;
    for (int32_t u = 0; u < param.nNumUserData; ++u) {
        const OptSiteUserData &user = users[u];
        const auto pref = static_cast<int32_t>(std::trunc(user.dRealNodeCode / kPrefFactor));
        const auto id = static_cast<int32_t>(std::trunc(user.dRealNodeCode - pref * kPrefFactor));
        std::string row = Format("%02d,%d", pref, id);
        const bool served = user.nSite >= 0;
        // Column type 1 prints fractions and any other type rounds to an integer; the types come
        // from ReadUserData, so it must run first.
        if (param.nUserWeightCol != 0) row += Format(param.nUserWeightType == 1 ? ",%lf" : ",%.0lf", user.dWeight);
        if (param.nUserSiteCodeCol != 0) row += served ? Format(",%s", sites[user.nSite].szCode) : ",";
        if (param.nUserTimeCol != 0)
            row += served ? Format(param.nUserTimeType == 1 ? ",%.3lf" : ",%.0lf", user.nTime / 600.0) : ",-1";
        if (param.nUserDistCol != 0)
            row += served ? Format(param.nUserDistType == 1 ? ",%.3lf" : ",%.0lf", user.nDist / 1000.0) : ",-1";
        if (param.nUserTonKmCol != 0)
            row += served ? Format(param.nUserTonKmType == 1 ? ",%.6lf" : ",%.0lf", user.dTonKm) : ",-1";
        row += "\r\n";
        if (!mid.Write(row)) {
            analyses::SetBatchMessage(param.szMessage, "Can't write the mid %s, at rec=%d", out_mid, u);
            mid.Close();
            return 0;
        }
        body += "none\r\n";
    }
    if (!mid.Close()) {
        analyses::SetBatchMessage(param.szMessage, "Can't write the mid %s, at rec=%d", out_mid, param.nNumUserData);
        return 0;
    }
    if (!AppendText(out_mif, body)) {
        analyses::SetBatchMessage(param.szMessage, "Can't write the mif %s, at rec=%d", out_mif.c_str(), 0);
        return 0;
    }
    return 1;
}

}  // namespace

// Each entry ColumnFields returns is read as a column number, and 0 means the item is switched
// off, which is what the `!= 0` tests elsewhere check.
void ReadOptSiteSettings(OptSiteParam &param) {
    param.kind = kOptSiteKind;
    KVR_ADMN_SetWorkDir(IniText("SYSTEM", "ROADNETWORK", "").c_str());
    param.nNotCalcHighway = IniInt("OPERATION", "NOTCALCHIGHWAY", 0) == 1 ? 1 : 0;
    // A missing CALCID defaults to 1, so the run calculates by time unless the ini says otherwise.
    param.nCalcByTime = IniInt("OPERATION", "CALCID", 1) == 1 ? 1 : 0;
    const std::vector<int32_t> site_cols =
        analyses::ColumnFields(3, {Switch("SITEFIXFLAGCOL"), Switch("SITEWEIGHTCOL"), Switch("SITERANGECOL")});
    param.nSiteFixCol = site_cols[0];
    param.nSiteWeightCol = site_cols[1];
    param.nSiteRangeCol = site_cols[2];
    param.nSiteRangeUnit = IniInt(kSection, "SITERANGEUNIT", 1);
    param.nNumOptSite = IniInt(kSection, "NUMOPTSITE", 1);
    param.nTonKmType = IniInt(kSection, "TONKMTYPE", 1);
    // The percentage becomes a fraction; e.g. "5" gives 0.05. The combination search then accepts
    // any combination covering at least 95% of the best covered weight so far when its ton-km is
    // lower.
    param.dMaxDeviation = std::atof(IniText(kSection, "MAXDEVIATION", "0").c_str()) / 100.0;
    const std::vector<int32_t> user_cols = analyses::ColumnFields(
        2, {Switch("USERWEIGHTCOL"), Switch("USERSITECODECOL"), Switch("USERTIMECOL"), Switch("USERDISTCOL"),
            Switch("USERTONKMCOL")});
    param.nUserWeightCol = user_cols[0];
    param.nUserSiteCodeCol = user_cols[1];
    param.nUserTimeCol = user_cols[2];
    param.nUserDistCol = user_cols[3];
    param.nUserTonKmCol = user_cols[4];
}

// Reads fields 0 (code), 1 and 2 (node code parts) of each row, plus the optional fix, capacity
// and range columns, and then the row's point coordinates. Space is allocated for two records more
// than the row count. nNumSiteData is set only after every row has succeeded.
int32_t ReadSiteData(OptSiteParam &param, const std::string &mif, weq::PageArray<OptSiteSiteData> *sites) {
    PointTable table;
    std::string mid;
    if (!OpenPointTable(param.szMessage, mif, &table, &mid)) return 0;
    const auto count = static_cast<int32_t>(table.rows.size());
    if (!sites->Allocate(static_cast<uint64_t>(count) + 2)) {
        analyses::SetBatchMessage(param.szMessage, "Can't allocate the memory for the site data : rec=%d, size=%ld", count,
                                  static_cast<long>((count + 2) * sizeof(OptSiteSiteData)));
        return 0;
    }
    for (int32_t s = 0; s < count; ++s) {
        const std::string &record = table.rows[s];
        OptSiteSiteData &site = (*sites)[s];
        std::string code, pref, id, value;
        if (!Field(param, record, 0, mid, s, &code) || !Field(param, record, 1, mid, s, &pref) ||
            !Field(param, record, 2, mid, s, &id))
            return 0;
        std::strncpy(site.szCode, CutCode(code, kOptSiteCodeBytes - 1).c_str(), kOptSiteCodeBytes - 1);
        site.dRealNodeCode = host::MidNodeCode(record, 1, 2);
        if (param.nSiteFixCol != 0) {
            if (!Field(param, record, param.nSiteFixCol, mid, s, &value)) return 0;
            // Only the exact value 1 marks a fixed site; empty or other values leave it free.
            site.bFixed = std::atoi(value.c_str()) == 1 ? 1 : 0;
        }
        if (param.nSiteWeightCol != 0) {
            if (!Field(param, record, param.nSiteWeightCol, mid, s, &value)) return 0;
            site.dCapacity = std::atof(value.c_str());
        }
        if (param.nSiteRangeCol != 0) {
            if (!Field(param, record, param.nSiteRangeCol, mid, s, &value)) return 0;
            // A range is stored in the same units as the key data: by 600 when the unit is 1,
            // otherwise by 1000. For example, 30 with unit 1 becomes 18000.
            site.dRange = std::atof(value.c_str()) * (param.nSiteRangeUnit == 1 ? 600.0 : 1000.0);
        }
        if (!NextTablePoint(param.szMessage, table, s, &site.dX, &site.dY)) return 0;
    }
    param.nNumSiteData = count;
    return 1;
}

int32_t ReadUserData(OptSiteParam &param, const std::string &mif, weq::PageArray<OptSiteUserData> *users) {
    // Column types are read from the MIF header before the table is opened; 0 stands for a
    // switched-off column.
    auto type = [&](int32_t col) { return col != 0 ? host::MIF_GetColumnType(mif.c_str(), col) : 0; };
    param.nUserWeightType = type(param.nUserWeightCol);
    param.nUserTimeType = type(param.nUserTimeCol);
    param.nUserDistType = type(param.nUserDistCol);
    param.nUserTonKmType = type(param.nUserTonKmCol);
    PointTable table;
    std::string mid;
    if (!OpenPointTable(param.szMessage, mif, &table, &mid)) return 0;
    const auto count = static_cast<int32_t>(table.rows.size());
    if (!users->Allocate(static_cast<uint64_t>(count) + 2)) {
        analyses::SetBatchMessage(param.szMessage, "Can't allocate the memory for the user data : rec=%d, size=%ld", count,
                                  static_cast<long>((count + 2) * sizeof(OptSiteUserData)));
        return 0;
    }
    for (int32_t u = 0; u < count; ++u) {
        const std::string &record = table.rows[u];
        OptSiteUserData &user = (*users)[u];
        std::string pref, id, value;
        if (!Field(param, record, 0, mid, u, &pref) || !Field(param, record, 1, mid, u, &id)) return 0;
        user.dRealNodeCode = host::MidNodeCode(record, 0, 1);
        // Without a weight column every user weighs 1.0, so covered weight counts users.
        user.dWeight = 1.0;
        if (param.nUserWeightCol != 0) {
            if (!Field(param, record, param.nUserWeightCol, mid, u, &value)) return 0;
            user.dWeight = std::atof(value.c_str());
        }
        if (!NextTablePoint(param.szMessage, table, u, &user.dX, &user.dY)) return 0;
    }
    param.nNumUserData = count;
    return 1;
}

int32_t CalcOptSiteMain(HWND, void *, char *buffer) {
    // The dialog hands over the OptSiteParam block as a raw buffer, so the caller must pass that
    // type.
    OptSiteParam &param = *reinterpret_cast<OptSiteParam *>(buffer);
    ShowStep("Checking Data...", 0.0f);
    weq::PageArray<OptSiteSiteData> sites;
    weq::PageArray<OptSiteUserData> users;
    if (ReadSiteData(param, IniText(kSection, "EXPORTSITEMIF", ""), &sites) == 0) return 0;
    if (ReadUserData(param, IniText(kSection, "EXPORTUSERMIF", ""), &users) == 0) return 0;
    OptSiteKeyData key;
    if (MakeKeyData(param, sites.get(), users.get(), key) == 0) return 0;

    ShowStep("STEP 2 : calculating Combination...", 0.0f);
    const OptSiteData data{param.nNumSiteData, param.nNumUserData, sites.get(), users.get(),
                           key.time.get(),     key.dist.get(),     key.sort.get()};
    const OptSiteRules rules = OptSiteRules::Of(param);
    // The progress callback returns false to stop the run when either the message update or the
    // bar update reports 0. The combination search calls it on every 1000th combination.
    auto progress = [](int32_t counter, int32_t total) {
        char text[100];
        std::snprintf(text, sizeof text, "STEP 2 : calculating Combination ...\r\n%d / %d", counter, total);
        const bool on = weq::ProgressMessage(text) != 0;
        return weq::ProcessBar(total > 0 ? static_cast<float>(counter) / static_cast<float>(total) : 0.0f) != 0 && on;
    };
    Step2Result result;
    if (CalcCombination(data, rules, progress, param.szMessage, &result) == 0) return 0;
    // Re-runs the assignment for the chosen flags, which fills nSite per user and the per-site
    // totals the writers print.
    SetBestCombination(data, rules, result.chosen.data());

    ShowStep("Saving Result...", 1.0f);
    // The EXPORT files are read a second time as inputs, and the IMPORT paths receive the results.
    if (OutputSiteData(param, IniText(kSection, "EXPORTSITEMIF", ""), IniText(kSection, "IMPORTSITEMIF", ""), sites.get(),
                       users.get()) == 0)
        return 0;
    return OutputUserData(param, IniText(kSection, "EXPORTUSERMIF", ""), IniText(kSection, "IMPORTUSERMIF", ""),
                          sites.get(), users.get());
}

int32_t CalcOptSite(HWND owner) {
    // Hands the settings reader and the job to the batch frame, which shows the caption and
    // reports szMessage.
    return analyses::RunBatchAnalysis<OptSiteParam>(owner, kCaption, CalcOptSiteMain, &OptSiteParam::szMessage,
                                                    [](OptSiteParam &param) { ReadOptSiteSettings(param); },
                                                    "KVR_DIS_CalcOptSite end OK");
}

}  // namespace kvr::anl
