/*
 * Works out node attributes from the road flags of the links that meet each node.
 * FinishNodeAttribute loads the node link index, node names, node attributes and link names for n
 * nodes and l links. It runs NodeAttributeOf on each node and puts the result into both the node
 * attribute record and the node name record, with the per-slot link flags going into the
 * calculation attributes. It then writes the node names, node attributes and calculation
 * attributes. Any allocation or read failure skips the whole computation and all writing.
 */
#include "builder/node_attributes.h"

#include <cstdio>
#include <string>

#include "builder/later_steps.h"
#include "builder/network_blocks.h"
#include "builder/report.h"
#include "builder/settings.h"

namespace kvr {

uint8_t NodeAttributeOf(const NodeLinkIndex &slots, const LinkName *links, int64_t link_count, CalcAttribute *out) {
    uint8_t flags = 0;
    bool counted = false;
    bool ordinary = false;
    for (int s = 0; s < kSlotCount; ++s) {
        out->flag[s] = 0;
        const int32_t l = slots.link[s];
        // Any link number outside 0 to link_count - 1 counts as an empty slot, so an empty marker
        // or a bad number is skipped.
        if (l < 0 || l >= link_count) continue;
        if (links[l].roadClass >= static_cast<int16_t>(kDummyRoadClass)) continue;
        const uint8_t flag = links[l].roadFlag;
        out->flag[s] = flag;
        counted = true;
        if (flag == 0) ordinary = true;
        flags |= flag;
    }
    // For example, counted flags 2 and 4 give 6, flags 2 and 0 give 0, and a node with no counted
    // link gives 0.
    return counted && !ordinary ? flags : 0;
}

int FinishNodeAttribute(HWND, const char *ini) {
    if (!StepText("Finishing Node Attribute...")) return 0;
    const char *file_caption = "File Error in BRN_FinishNodeAttribute";
    const std::string node_link_path = NetworkFile(ini, kNodeLinkIndexFile);
    const std::string node_name_path = NetworkFile(ini, kNodeNameFile);
    const std::string node_attr_path = NetworkFile(ini, kNodeAttributeFile);
    const std::string link_name_path = NetworkFile(ini, kLinkNameFile);
    // n is taken from the node link index. The node name and node attribute files must hold at
    // least n records each, or their read fails.
    const int64_t n = FileRecordCount(node_link_path, sizeof(NodeLinkIndex));
    const int64_t l = FileRecordCount(link_name_path, sizeof(LinkName));

    // Each array has two records of room beyond its count.
    PageArray<NodeLinkIndex> node_links(n + 2);
    PageArray<NodeName> node_names(n + 2);
    PageArray<NodeAttribute> node_attrs(n + 2);
    PageArray<LinkName> link_names(l + 2);
    PageArray<CalcAttribute> calc_attrs(n + 2);
    // Each PageArray tests false when its allocation failed.
    bool ok = node_links && node_names && node_attrs && link_names && calc_attrs;
    if (!ok) {
        char text[160];
        std::snprintf(text, sizeof text, "Can't allocate the memory for 5 indexes (node=%ld,link=%ld) !",
                      static_cast<long>(n), static_cast<long>(l));
        ReportError(nullptr, text, "Memory Error in BRN_FinishNodeAttribute");
    } else {
        // Every read is tried, so one run reports every file that is missing or short.
        struct Input {
            const std::string &path;
            void *out;
            uint64_t bytes;
            const char *failure;
        } inputs[] = {
            {node_link_path, node_links.get(), n * sizeof(NodeLinkIndex), "Can't read the NodeLinkIndex file (%s) !"},
            {node_name_path, node_names.get(), n * sizeof(NodeName), "Can't read the NodeName file (%s) !"},
            {node_attr_path, node_attrs.get(), n * sizeof(NodeAttribute), "Can't read the NodeAttribute file (%s) !"},
            {link_name_path, link_names.get(), l * sizeof(LinkName), "Can't read the LinkName file (%s) !"},
        };
        // A failed read does not stop the loop, so every missing or short input gets its own
        // report.
        for (const Input &in : inputs) {
            if (weq::ReadFileAt(in.path.c_str(), 0, in.out, in.bytes)) continue;
            char text[600];
            std::snprintf(text, sizeof text, in.failure, in.path.c_str());
            ReportError(nullptr, text, file_caption);
            ok = false;
        }
    }
    if (ok) {
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t attribute = NodeAttributeOf(node_links[i], link_names.get(), l, &calc_attrs[i]);
            // The same byte goes into nodeattr.dat and the node name record.
            node_attrs[i].flags = attribute;
            node_names[i].attribute = attribute;
        }
        struct Output {
            const char *name;
            const void *data;
            uint64_t bytes;
            const char *failure;
        } outputs[] = {
            {kNodeNameFile, node_names.get(), n * sizeof(NodeName), "Can't write the NodeName file (%s) !"},
            {kNodeAttributeFile, node_attrs.get(), n * sizeof(NodeAttribute), "Can't write the NodeAttribute file (%s) !"},
            {kMapAttributeFile, calc_attrs.get(), n * sizeof(CalcAttribute), "Can't write the CalcAttribute file (%s) !"},
        };
        // Writing stops at the first failed file. The files written before it stay as written.
        for (const Output &out : outputs) {
            const std::string path = NetworkFile(ini, out.name);
            if (WriteWholeFile(path, out.data, out.bytes)) continue;
            char text[600];
            std::snprintf(text, sizeof text, out.failure, path.c_str());
            ReportError(nullptr, text, file_caption);
            ok = false;
            break;
        }
    }
    // Logged whether or not the step succeeded.
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, "lnNumNode=%ld, lnNumLink=%ld, BRN_FinishNodeAttriute returns=%d", static_cast<long>(n),
                  static_cast<long>(l), ok ? 1 : 0);
    return ok ? 1 : 0;
}

}  // namespace kvr
