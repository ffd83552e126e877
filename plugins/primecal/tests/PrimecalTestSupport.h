#pragma once

// Helpers shared by the primecal tests: issue lists as readable text, the
// fixtures, temporary data folders and a comma-decimal process locale.

#include "catalog/Issue.h"
#include "json/JsonReader.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace primecaltest {

// One "where | what" line per issue, so that a failed comparison shows both lists.
inline QString issuesText(std::vector<vl::primecal::Issue> const &issues)
{
    QStringList lines;
    for (auto const &issue : issues)
        lines << QString::fromStdString(issue.where + " | " + issue.what);
    return lines.join(u'\n');
}

inline QString linesText(std::vector<std::string> const &texts)
{
    QStringList lines;
    for (auto const &text : texts)
        lines << QString::fromStdString(text);
    return lines.join(u'\n');
}

inline std::string fixtureText(std::string const &name)
{
    std::ifstream in(std::string(VL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline vl::primecal::json::Value fixtureJson(std::string const &name)
{
    return vl::primecal::json::parse(fixtureText(name));
}

inline void writeFile(std::filesystem::path const &path, std::string const &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The process locale of the plug-in's worker may use a decimal comma; the
// number texts must not notice.
class CommaLocale
{
public:
    CommaLocale()
    {
        m_previous = std::setlocale(LC_ALL, nullptr);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
        if (m_active)
            std::locale::global(std::locale(""));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        std::locale::global(std::locale::classic());
    }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace primecaltest
