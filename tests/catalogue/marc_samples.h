#pragma once
// Small MARC 21 records for the tests, written here: a record is a list of
// fields, and the same list is rendered as MARCXML or in the ISO 2709
// exchange form, so both readers can be held to one expected result.

#include <string>
#include <vector>

namespace marc_samples {

struct Field {
    std::string tag;
    std::string indicators;  // two characters; empty for a control field
    std::vector<std::pair<char, std::string>> subfields;  // data fields
    std::string data;                                     // control fields
};

inline Field control(std::string tag, std::string data) { return {std::move(tag), "", {}, std::move(data)}; }
inline Field data(std::string tag, std::string indicators, std::vector<std::pair<char, std::string>> subfields) {
    return {std::move(tag), std::move(indicators), std::move(subfields), ""};
}

inline std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

inline std::string marcXml(const std::vector<Field>& fields, bool withDeclaration = true) {
    std::string x = withDeclaration ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    x += "<record xmlns=\"http://www.loc.gov/MARC21/slim\">\n  <leader>00000nam a2200000 a 4500</leader>\n";
    for (const auto& f : fields) {
        if (f.indicators.empty()) {
            x += "  <controlfield tag=\"" + f.tag + "\">" + escaped(f.data) + "</controlfield>\n";
            continue;
        }
        x += "  <datafield tag=\"" + f.tag + "\" ind1=\"" + f.indicators.substr(0, 1) + "\" ind2=\"" +
             f.indicators.substr(1, 1) + "\">\n";
        for (const auto& [code, value] : f.subfields)
            x += "    <subfield code=\"" + std::string(1, code) + "\">" + escaped(value) + "</subfield>\n";
        x += "  </datafield>\n";
    }
    return x + "</record>\n";
}

inline std::string digits(std::size_t value, int width) {
    std::string s = std::to_string(value);
    return std::string(width - s.size(), '0') + s;
}

// The exchange form: leader, directory, fields; `coding` is leader
// position 9 ('a' for UTF-8, ' ' for MARC-8).
inline std::string iso2709(const std::vector<Field>& fields, char coding = 'a') {
    std::string directory, body;
    for (const auto& f : fields) {
        std::string content;
        if (f.indicators.empty()) {
            content = f.data;
        } else {
            content = f.indicators;
            for (const auto& [code, value] : f.subfields) content += std::string("\x1f") + code + value;
        }
        content += '\x1e';
        directory += f.tag + digits(content.size(), 4) + digits(body.size(), 5);
        body += content;
    }
    directory += '\x1e';
    const std::size_t base = 24 + directory.size();
    const std::size_t length = base + body.size() + 1;
    std::string leader = digits(length, 5) + "nam " + std::string(1, coding) + "22" + digits(base, 5) + " a 4500";
    return leader + directory + body + '\x1d';
}

}  // namespace marc_samples
