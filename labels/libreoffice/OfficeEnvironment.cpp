#include "OfficeEnvironment.h"

#include <QFile>

#include <cctype>
#include <cstdlib>
#include <cstring>

// The process's environment, which the offices' own is made from.
extern char** environ;

namespace vennamor {

namespace {

// The locale that decides the character set, as the C library picks it: LC_ALL, then
// LC_CTYPE, then LANG; empty for the POSIX locale.
std::string CharacterLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return std::string();
}

bool NamesUtf8(std::string locale)
{
    for (char& c : locale) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

}  // namespace

std::vector<std::string> OfficeEnvironment(const QString& temp)
{
    // The office turns file URLs into paths in its locale's character set: under the
    // POSIX locale (a fresh minimal system) every path with a non-ASCII character
    // fails. It gets C.UTF-8, which every system has, for its characters; LC_ALL
    // would override that, so its value moves to LANG, where it still sets the rest.
    const std::string locale = CharacterLocale();
    const bool utf8 = NamesUtf8(locale);
    const char* userAll = std::getenv("LC_ALL");
    std::vector<const char*> replaced = {"URE_BOOTSTRAP=", "TMPDIR=", "TMP=", "TEMP="};
    if (!utf8) {
        replaced.insert(replaced.end(), {"LC_ALL=", "LC_CTYPE="});
        if (userAll && *userAll) {
            replaced.push_back("LANG=");
        }
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool drop = false;
        for (const char* name : replaced) {
            drop = drop || std::strncmp(*e, name, std::strlen(name)) == 0;
        }
        if (!drop) {
            env.emplace_back(*e);
        }
    }
    if (!utf8) {
        env.emplace_back("LC_CTYPE=C.UTF-8");
        if (userAll && *userAll) {
            env.push_back(std::string("LANG=") + userAll);
        }
    }
    const std::string folder = QFile::encodeName(temp).toStdString();
    for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) {
        env.push_back(name + folder);
    }
    return env;
}

}  // namespace vennamor
