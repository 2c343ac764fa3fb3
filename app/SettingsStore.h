#pragma once

#include <QString>

namespace vennamor {

// The per-user store of named text values: an INI file, Karvento.conf in the user's
// configuration folder ($XDG_CONFIG_HOME, usually ~/.config), one section per
// product. Values come back exactly as written.
class SettingsStore {
public:
    // The stored value, or `defaultValue` only when the key is missing; an empty
    // value stays empty. Throws AppError when the store cannot be read (an
    // unreadable or damaged file, or no regular file). Reading never writes the file.
    static QString Read(const QString& application, const QString& section, const QString& key,
                        const QString& defaultValue);

    // Stores the value and syncs it to disk at once. Throws AppError when the
    // store cannot be written.
    static void Write(const QString& application, const QString& section, const QString& key,
                      const QString& value);

    // Throws AppError when the file of `application` is there but is no regular file
    // (a folder, a named pipe, a socket, a device; links followed): such a file is
    // never opened, since opening a pipe blocks until someone writes to it.
    static void CheckFile(const QString& application);

    // The file that holds the values of `application`.
    static QString FilePath(const QString& application);
};

}  // namespace vennamor
