#pragma once
// The list of test servers ("tcpip.cf2" in the program folder) and the rules of
// the server editor that need no widget. Texts are code-page-1251 bytes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kServerListFile = "tcpip.cf2";

// One server, five str in this order; the file is these records back to back
// up to its end, without a header.
struct ServerRecord {
    std::string DisplayName;
    std::string IpAddress;    // four parts joined with "."; "..." for a host name
    std::string HostName;     // empty when an address is used
    std::string PortText;     // decimal text
    std::string UpdateFlags;  // "1"/"0": module updates, Information-menu updates

    bool operator==(const ServerRecord&) const = default;
};

// What a read of the list got: every whole record before the end or the damage,
// and, when the bytes did not end on a record boundary, what was wrong (the
// field and its offset). A cut record is dropped whole.
struct ServerListRead {
    std::vector<ServerRecord> Servers;
    std::string Damage;  // empty when the list was read to its end
    bool Missing = false;  // no file (or it could not be opened)
};

ServerListRead ReadServerListBytes(std::string_view bytes);
ServerListRead ReadServerListFile(const std::string& path);
// The servers of the file at path: what ReadServerListFile got, with any damage
// logged. A missing file is an empty list.
std::vector<ServerRecord> ReadServerList(const std::string& path);

std::string ServerListBytes(const std::vector<ServerRecord>& servers);
// Writes the file whole or not at all; throws StreamError on failure.
void WriteServerList(const std::string& path, const std::vector<ServerRecord>& servers);

// ---- The editor's rules --------------------------------------------------

using AddressParts = std::array<std::string, 4>;

// Blanks and control characters at both ends removed.
std::string TrimSetting(std::string_view s);

// The parts of a stored address: before the first ".", between the first and the
// second, between the second and the third, and everything after the third. A
// missing dot leaves the later parts empty.
AddressParts SplitAddress(std::string_view address);
// The trimmed parts joined with "."; four empty parts give "...".
std::string JoinAddress(const AddressParts& parts);

// The two update flags; a missing character counts as "0".
struct UpdateChoice {
    bool Module = false;
    bool Info = false;
};
UpdateChoice ParseUpdateFlags(std::string_view flags);
std::string UpdateFlagsText(UpdateChoice choice);

// A decimal integer as the editor accepts it: an optional sign and digits,
// blanks around allowed, within int32. Anything else gives nullopt.
std::optional<int> ParseSettingInt(std::string_view text);

// What the editor holds when OK is pressed.
struct ServerEntry {
    std::string Name;         // Edit1
    AddressParts Parts;       // IP1..IP4
    std::string HostName;     // ServerName
    std::string Port;         // MainPort1
    UpdateChoice Updates;
};

enum class ServerEntryFault { None, NoName, BadAddress, BadPort };
// The first fault of an entry, in the order the editor checks them.
ServerEntryFault CheckServerEntry(const ServerEntry& entry);
// The message of a fault (UTF-8); empty for None.
std::string ServerEntryMessage(ServerEntryFault fault);
// The record an accepted entry is stored as (every text trimmed).
ServerRecord MakeServerRecord(const ServerEntry& entry);
// The editor's fields for a stored record. The port is nullopt when the stored
// text is no number: the editor then opens with an empty port.
struct ServerEditorFields {
    std::string Name;
    AddressParts Parts;
    std::string HostName;
    std::optional<int> Port;
    UpdateChoice Updates;
};
ServerEditorFields EditorFieldsOf(const ServerRecord& record);

// The base address of an update through the server being edited, from the
// untrimmed texts of the editor.
std::string ServerBaseUrl(bool byAddress, const AddressParts& parts, std::string_view hostName,
                          std::string_view port);

// ---- The list as the settings dialog shows it ------------------------------

// One row of the dialog's list: its number as first given and its record.
struct ServerRow {
    int Number = 0;
    ServerRecord Record;
};
// Rows numbered 1, 2, ... in list order, as a showing of the dialog builds them.
std::vector<ServerRow> NumberedRows(const std::vector<ServerRecord>& servers);
// Removes the row at index; the others keep their numbers (they are numbered
// again only at the next showing). An index outside the list removes nothing.
void RemoveRow(std::vector<ServerRow>& rows, size_t index);
// Appends a row numbered by the new count of rows (which after a removal may
// repeat a number still shown).
void AppendRow(std::vector<ServerRow>& rows, ServerRecord record);
std::vector<ServerRecord> RecordsOf(const std::vector<ServerRow>& rows);
