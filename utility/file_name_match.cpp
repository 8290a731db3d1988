#include "utility/file_name_match.h"

#include <string_view>

#include "platform/text.h"

namespace {

size_t CharLength(std::string_view text, size_t at) {
    return (plat::IsDBCSLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size())
               ? 2
               : 1;
}

// Splits at the first '.' (never a trail byte, but walked by characters all the same).
void SplitAtFirstDot(std::string_view text, std::string_view *base, std::string_view *ext) {
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        if (text[i] == '.') {
            *base = text.substr(0, i);
            *ext = text.substr(i + 1);
            return;
        }
    }
    *base = text;
    *ext = std::string_view();
}

bool MatchPart(std::string_view part, std::string_view pattern) {
    const bool leading = !pattern.empty() && pattern.front() == '*';
    if (leading) pattern.remove_prefix(1);
    const bool trailing = !pattern.empty() && pattern.back() == '*';
    if (trailing) pattern.remove_suffix(1);
    // "*" alone is both the leading and the trailing star.
    const bool contains = leading && (trailing || pattern.empty());

    if (part.size() < pattern.size()) return false;
    if (!leading && !trailing) return plat::EqualNoCase(part, pattern);
    if (!leading) return plat::EqualNoCase(part.substr(0, pattern.size()), pattern);
    // Ends with or contains: only a match that starts on a character counts.
    for (size_t i = 0; i + pattern.size() <= part.size(); i += CharLength(part, i)) {
        if ((contains || i + pattern.size() == part.size()) &&
            plat::EqualNoCase(part.substr(i, pattern.size()), pattern))
            return true;
    }
    return false;
}

}  // namespace

namespace weq {

bool WeqMatchFileName(const char *name, const char *pattern) {
    if (name == nullptr || pattern == nullptr) return false;
    std::string_view name_base, name_ext, pattern_base, pattern_ext;
    SplitAtFirstDot(name, &name_base, &name_ext);
    SplitAtFirstDot(pattern, &pattern_base, &pattern_ext);
    if (pattern_ext.empty()) return MatchPart(name, pattern);
    return MatchPart(name_base, pattern_base) && !name_ext.empty() &&
           MatchPart(name_ext, pattern_ext);
}

}  // namespace weq
