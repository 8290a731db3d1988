/*
 * Parses a scenario text into a network, node names and expected routes, and answers lookups by
 * node name. Parse reads the text line by line, cutting off comments and splitting each line into
 * words; headings switch the current section. Map rows become places at once, while link, turn and
 * route rows are only stored with their line numbers. Those rows are resolved after the whole text
 * is read, so they can name any node on the map wherever the map section stands. ToGraph turns the
 * network's slots into the slot definitions of a graph.
 */
#include "testing/scenario.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace kvr::test {
namespace {

// kNone holds before the first heading and again after an icweight line, so rows after icweight
// need a new heading.
enum class Section { kNone, kMap, kLinks, kTurns, kRoutes };

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Every parse error goes through here, so each message carries the line number and the line's text
// after its comment is cut off.
[[noreturn]] void Fail(int line, std::string_view text, const std::string &why) {
    throw std::invalid_argument("scenario line " + std::to_string(line) + " (" + std::string(text) + "): " + why);
}

// A whole decimal or 0x-prefixed hexadecimal number within [low, high].
int64_t Number(std::string_view word, int64_t low, int64_t high, int line, std::string_view text) {
    // The 0x prefix counts only when digits follow it: a bare "0x" is read as decimal, stops at
    // the 'x' and fails the whole-word check.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    int64_t value = 0;
    // The whole word must be consumed and fit int64, so "600x" or a 20-digit number fails; "0x20"
    // gives 32.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high)
        Fail(line, text, "'" + std::string(word) + "' is no number from " + std::to_string(low) + " to " +
                             std::to_string(high));
    return value;
}

}  // namespace

// A linear search; the index is the node's number in map reading order.
int32_t Scenario::Node(std::string_view name) const {
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) throw std::invalid_argument("scenario has no node " + std::string(name));
    return static_cast<int32_t>(it - names_.begin());
}

double Scenario::Code(std::string_view name) const { return network_.nodes[static_cast<size_t>(Node(name))].code; }

// Where the text lists a pair twice, the first row wins.
const ExpectedRoute &Scenario::Route(std::string_view from, std::string_view to) const {
    const int32_t a = Node(from), b = Node(to);
    for (const ExpectedRoute &r : routes_) {
        if (r.from == a && r.to == b) return r;
    }
    throw std::invalid_argument("scenario has no route " + std::string(from) + " " + std::string(to));
}

Graph Scenario::ToGraph() const {
    const auto slots = SlotsOf(network_);
    std::vector<std::vector<SlotDef>> defs(slots.size());
    for (size_t v = 0; v < slots.size(); ++v) {
        for (const Slot &s : slots[v]) {
            const TestLink &link = network_.links[static_cast<size_t>(s.link)];
            // A slot takes its link's flag only below class 99; in the graph test, B C with
            // class=99 flag=0x20 gives attribute 0.
            defs[v].push_back({s.neighbour, s.time, s.dist, link.roadClass < 99 ? link.roadFlag : uint8_t{0}});
        }
    }
    return GraphOf(defs);
}

Scenario Scenario::Parse(std::string_view text) {
    Scenario s;
    struct Place {
        std::string name;
        int32_t column, row;
    };
    std::vector<Place> places;
    std::vector<std::vector<std::string>> linkRows, turnRows, routeRows;
    std::vector<int> linkLines, turnLines, routeLines;
    std::vector<std::string> lineTexts;
    Section section = Section::kNone;
    int32_t mapRow = 0;
    int lineNumber = 0;
    // The bound is <= so that a last line with no newline is still read; the empty piece after a
    // final newline is skipped as empty.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        // icweight sits on one line with its value, while every other heading must stand alone.
        if (words[0].back() == ':') {
            const std::string head = words[0].substr(0, words[0].size() - 1);
            if (head == "icweight") {
                if (words.size() != 2) Fail(lineNumber, line, "icweight takes one number");
                s.network_.icWeight = static_cast<int32_t>(Number(words[1], 0, INT32_MAX, lineNumber, line));
                section = Section::kNone;
                continue;
            }
            if (words.size() != 1) Fail(lineNumber, line, "a section heading stands alone");
            if (head == "map") section = Section::kMap;
            else if (head == "links") section = Section::kLinks;
            else if (head == "turns") section = Section::kTurns;
            else if (head == "routes") section = Section::kRoutes;
            else Fail(lineNumber, line, "unknown section");
            continue;
        }
        switch (section) {
            case Section::kNone:
                Fail(lineNumber, line, "a line outside any section");
            case Section::kMap:
                // Holes still count as columns, so in "A B . C" node C has column 3.
                for (size_t c = 0; c < words.size(); ++c) {
                    if (words[c] == ".") continue;
                    for (const Place &p : places) {
                        if (p.name == words[c]) Fail(lineNumber, line, "node " + words[c] + " named twice");
                    }
                    places.push_back({words[c], static_cast<int32_t>(c), mapRow});
                }
                ++mapRow;
                break;
            case Section::kLinks:
                linkRows.push_back(words);
                linkLines.push_back(lineNumber);
                break;
            case Section::kTurns:
                turnRows.push_back(words);
                turnLines.push_back(lineNumber);
                break;
            case Section::kRoutes:
                routeRows.push_back(words);
                routeLines.push_back(lineNumber);
                break;
        }
        // Line texts are kept by line number so that the later passes can quote a row in their
        // errors.
        lineTexts.resize(static_cast<size_t>(lineNumber) + 1);
        lineTexts[static_cast<size_t>(lineNumber)] = std::string(line);
    }

    // Codes fall as numbers rise: with three nodes, A gets 100000000003 and C gets 100000000001.
    // Node B in column 1, row 0 lies at x 135001000 and y 35000000.
    const auto n = static_cast<int32_t>(places.size());
    for (int32_t i = 0; i < n; ++i) {
        s.names_.push_back(places[i].name);
        s.network_.nodes.push_back(
            {100000000000.0 + (n - i), 135000000 + places[i].column * 1000, 35000000 + places[i].row * 1000});
    }
    // Names resolve against the finished map, and an unknown name fails on the row that uses it.
    auto node = [&](const std::string &name, int line) {
        const auto it = std::find(s.names_.begin(), s.names_.end(), name);
        if (it == s.names_.end()) Fail(line, lineTexts[line], "no node " + name + " on the map");
        return static_cast<int32_t>(it - s.names_.begin());
    };

    for (size_t r = 0; r < linkRows.size(); ++r) {
        const std::vector<std::string> &w = linkRows[r];
        const int line = linkLines[r];
        const std::string_view lineText = lineTexts[line];
        if (w.size() < 5) Fail(line, lineText, "a link needs two ends, a length and two speeds");
        // Length and both speeds must fit 0 to 65535, so 70000 is refused.
        TestLink link{node(w[0], line), node(w[1], line), static_cast<uint16_t>(Number(w[2], 0, 65535, line, lineText)),
                      static_cast<uint16_t>(Number(w[3], 0, 65535, line, lineText)),
                      static_cast<uint16_t>(Number(w[4], 0, 65535, line, lineText))};
        for (size_t k = 5; k < w.size(); ++k) {
            // rfind at position 0 tests for a prefix; when an option is repeated, its later value
            // wins.
            if (w[k].rfind("class=", 0) == 0)
                link.roadClass = static_cast<int16_t>(Number(w[k].substr(6), -32768, 32767, line, lineText));
            else if (w[k].rfind("flag=", 0) == 0)
                link.roadFlag = static_cast<uint8_t>(Number(w[k].substr(5), 0, 255, line, lineText));
            else
                Fail(line, lineText, "unknown link option " + w[k]);
        }
        s.network_.links.push_back(link);
    }

    for (size_t r = 0; r < turnRows.size(); ++r) {
        const std::vector<std::string> &w = turnRows[r];
        const int line = turnLines[r];
        if (w.size() != 3) Fail(line, lineTexts[line], "a turn names three nodes");
        s.network_.prohibitedTurns.push_back({node(w[0], line), node(w[1], line), node(w[2], line)});
    }
    // A list of turns whose rule bytes come back empty is refused as a whole.
    if (!s.network_.prohibitedTurns.empty() && kvr::test::TurnRules(s.network_).empty())
        throw std::invalid_argument("scenario turn between nodes that no link joins");

    for (size_t r = 0; r < routeRows.size(); ++r) {
        const std::vector<std::string> &w = routeRows[r];
        const int line = routeLines[r];
        const std::string_view lineText = lineTexts[line];
        if (w.size() < 4) Fail(line, lineText, "a route needs two ends, a time and a length");
        ExpectedRoute route{node(w[0], line), node(w[1], line),
                            static_cast<uint32_t>(Number(w[2], 0, UINT32_MAX, line, lineText)),
                            static_cast<uint32_t>(Number(w[3], 0, UINT32_MAX, line, lineText)),
                            {}};
        for (size_t k = 4; k < w.size(); ++k) route.nodes.push_back(node(w[k], line));
        // Given nodes must begin at the route's first end and finish at its second; the nodes
        // between them are not checked against the links.
        if (!route.nodes.empty() && (route.nodes.front() != route.from || route.nodes.back() != route.to))
            Fail(line, lineText, "the route's nodes run from its first end to its second");
        s.routes_.push_back(route);
    }
    return s;
}

}  // namespace kvr::test
