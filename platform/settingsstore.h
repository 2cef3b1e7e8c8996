#pragma once
// The program's settings store: one key per program version below
// organisation "Orlavik", application "TARVEX" (the group is the display
// version, e.g. "1.00").
//
// The per-user scope (the current-user hive) is the INI file
// $XDG_CONFIG_HOME/Orlavik/TARVEX.conf (~/.config when unset); the
// machine-wide scope (the local-machine hive) is Orlavik/TARVEX.conf in the
// first folder of $XDG_CONFIG_DIRS (/etc/xdg when unset). The environment is
// looked up on every construction, so tests may point it at a temporary
// folder. Values are strings or 32-bit integers; nothing here reports to the
// user: every call answers with its success.

#include <string>

enum class TSettingsScope { CurrentUser, LocalMachine };

class TSettingsStore {
public:
    TSettingsStore(TSettingsScope scope, std::string group);

    // True when the key (group) holds at least one value.
    bool KeyExists() const;
    // False when the key or the value is missing.
    bool ReadString(const std::string& name, std::string& value) const;
    // False when the key or the value is missing or the value is no integer.
    bool ReadInteger(const std::string& name, int& value) const;
    // Create the key when missing; false when the store cannot be written.
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, int value);
    // True when the value exists.
    bool ValueExists(const std::string& name) const;
    // Removes the key with everything below it; false when that failed.
    bool DeleteKey();

    const std::string& Group() const { return group_; }
    // The file behind the scope.
    std::string FileName() const;
    static std::string FileNameFor(TSettingsScope scope);

private:
    TSettingsScope scope_;
    std::string group_;
};
