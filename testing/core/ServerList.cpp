/*
 * Reads and writes the server list file as back-to-back records of five strings through ByteCursor
 * and ByteWriter, and holds the rules the settings editor uses to turn dialog fields into a stored
 * record and back. Reading keeps every record that precedes the damage and says where it broke; a
 * missing file is reported through Missing rather than as damage. Editing goes through
 * CheckServerEntry, then MakeServerRecord, which trims and joins the fields, while EditorFieldsOf
 * splits a stored record back into fields. Rows number the records from 1 for display, and
 * RecordsOf drops those numbers again before writing.
 */
#include "testing/core/ServerList.h"

#include "common/ByteCursor.h"
#include "common/Log.h"
#include "common/comtypes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Every control byte and the space count as blank, so trimming also removes tabs and line breaks;
// the unsigned cast keeps bytes above 127 (multibyte UTF-8 text) from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

ServerListRead ReadServerListBytes(std::string_view bytes) {
    ServerListRead out;
    ByteCursor c(bytes);
    try {
        // Records repeat until the bytes run out; the field order here must match ServerListBytes
        // or every record after the first misreads.
        while (!c.AtEnd()) {
            ServerRecord r;
            r.DisplayName = c.Str("DisplayName");
            r.IpAddress = c.Str("IpAddress");
            r.HostName = c.Str("HostName");
            r.PortText = c.Str("PortText");
            r.UpdateFlags = c.Str("UpdateFlags");
            out.Servers.push_back(std::move(r));
        }
    } catch (const ByteFormatError& e) {
        // The record the damage falls into is dropped; those before it stand.
        out.Damage = std::string("server ") + std::to_string(out.Servers.size() + 1) + ": " +
                     e.what();
    }
    return out;
}

ServerListRead ReadServerListFile(const std::string& path) {
    struct stat st {};
    // Only a stat failure with ENOENT counts as a plain missing file; any other stat failure falls
    // through to the read, which reports its own error.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        ServerListRead none;
        none.Missing = true;
        return none;
    }
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const StreamError& e) {
        // An unreadable file is both Missing and damaged, so ReadServerList logs the error and
        // returns no servers.
        ServerListRead unreadable;
        unreadable.Missing = true;
        unreadable.Damage = e.what();
        return unreadable;
    }
    return ReadServerListBytes(bytes);
}

std::vector<ServerRecord> ReadServerList(const std::string& path) {
    ServerListRead r = ReadServerListFile(path);
    // Only a warning is logged; the caller still gets the records before the damage, e.g. three
    // servers when the fourth is cut short ("server 4: ...").
    if (!r.Damage.empty())
        LogWarning("ReadServerList", path + ": " + r.Damage + "; " +
                                         std::to_string(r.Servers.size()) + " servers kept");
    return std::move(r.Servers);
}

std::string ServerListBytes(const std::vector<ServerRecord>& servers) {
    std::string out;
    ByteWriter w(out);
    for (const ServerRecord& r : servers) {
        w.Str(r.DisplayName, "DisplayName");
        w.Str(r.IpAddress, "IpAddress");
        w.Str(r.HostName, "HostName");
        w.Str(r.PortText, "PortText");
        w.Str(r.UpdateFlags, "UpdateFlags");
    }
    return out;
}

void WriteServerList(const std::string& path, const std::vector<ServerRecord>& servers) {
    WriteWholeFile(path, ServerListBytes(servers));
}

// ---- The editor's rules --------------------------------------------------

std::string TrimSetting(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

AddressParts SplitAddress(std::string_view address) {
    AddressParts parts;
    // The first three dots split off three parts and everything after the third dot, dots
    // included, lands in parts[3]: "10.0.0.1.5" gives "10", "0", "0", "1.5". With fewer dots the
    // remaining parts stay empty: "10.0" gives "10", "0", "", "".
    for (size_t i = 0; i < 3; ++i) {
        const size_t dot = address.find('.');
        if (dot == std::string_view::npos) {
            parts[i] = std::string(address);
            return parts;
        }
        parts[i] = std::string(address.substr(0, dot));
        address.remove_prefix(dot + 1);
    }
    parts[3] = std::string(address);
    return parts;
}

std::string JoinAddress(const AddressParts& parts) {
    // There are always three dots, so empty parts still show: "10", "0", "", "" joins to "10.0..".
    return TrimSetting(parts[0]) + "." + TrimSetting(parts[1]) + "." + TrimSetting(parts[2]) +
           "." + TrimSetting(parts[3]);
}

UpdateChoice ParseUpdateFlags(std::string_view flags) {
    UpdateChoice c;
    // Only the character '1' sets a flag; a short or empty string leaves the later flags off.
    c.Module = flags.size() >= 1 && flags[0] == '1';
    c.Info = flags.size() >= 2 && flags[1] == '1';
    return c;
}

std::string UpdateFlagsText(UpdateChoice choice) {
    return std::string(choice.Module ? "1" : "0") + (choice.Info ? "1" : "0");
}

std::optional<int> ParseSettingInt(std::string_view text) {
    const std::string t = TrimSetting(text);
    size_t i = 0;
    bool negative = false;
    // At most one sign is read; text that is empty or only a sign fails at the next check.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // Accumulation stops once past INT_MAX + 1, so a long digit string cannot overflow long
        // long; the extra one lets "-2147483648" through, and the range check after the sign
        // rejects "2147483648".
        if (v > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return std::nullopt;
    return static_cast<int>(v);
}

ServerEntryFault CheckServerEntry(const ServerEntry& entry) {
    // A name of blanks only would be stored empty: no client could name the
    // server, so it counts as no name.
    if (TrimSetting(entry.Name).empty())
        return ServerEntryFault::NoName;
    // Empty address parts pass; a filled part only has to be a whole number in int range, so 300
    // or -1 is accepted.
    for (const std::string& part : entry.Parts)
        if (!part.empty() && !ParseSettingInt(part))
            return ServerEntryFault::BadAddress;
    if (!ParseSettingInt(entry.Port))
        return ServerEntryFault::BadPort;
    return ServerEntryFault::None;
}

std::string ServerEntryMessage(ServerEntryFault fault) {
    switch (fault) {
    case ServerEntryFault::NoName: return "Укажите наименование сервера.";
    case ServerEntryFault::BadAddress: return "Значение IP адреса заполнено неправильно.";
    case ServerEntryFault::BadPort: return "Значения портов заполнены неправильно.";
    // None has no message and yields an empty string.
    case ServerEntryFault::None: break;
    }
    return {};
}

ServerRecord MakeServerRecord(const ServerEntry& entry) {
    ServerRecord r;
    r.DisplayName = TrimSetting(entry.Name);
    r.IpAddress = JoinAddress(entry.Parts);
    r.HostName = TrimSetting(entry.HostName);
    r.PortText = TrimSetting(entry.Port);
    r.UpdateFlags = UpdateFlagsText(entry.Updates);
    return r;
}

ServerEditorFields EditorFieldsOf(const ServerRecord& record) {
    ServerEditorFields f;
    f.Name = record.DisplayName;
    f.Parts = SplitAddress(record.IpAddress);
    f.HostName = record.HostName;
    // The port becomes empty (nullopt) when the stored text is not a number.
    f.Port = ParseSettingInt(record.PortText);
    f.Updates = ParseUpdateFlags(record.UpdateFlags);
    return f;
}

std::string ServerBaseUrl(bool byAddress, const AddressParts& parts, std::string_view hostName,
                          std::string_view port) {
    std::string url = "http://";
    // The parts are used exactly as given, without the trimming JoinAddress applies.
    if (byAddress)
        url += parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
    else
        url += hostName;
    url += ":";
    url += port;
    return url;
}

// ---- The list as the settings dialog shows it ------------------------------

std::vector<ServerRow> NumberedRows(const std::vector<ServerRecord>& servers) {
    std::vector<ServerRow> rows;
    rows.reserve(servers.size());
    for (const ServerRecord& r : servers)
        rows.push_back({static_cast<int>(rows.size()) + 1, r});
    return rows;
}

void RemoveRow(std::vector<ServerRow>& rows, size_t index) {
    // An out-of-range index is ignored. The remaining rows keep their old numbers, so removing the
    // second of three leaves 1 and 3.
    if (index < rows.size())
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
}

void AppendRow(std::vector<ServerRow>& rows, ServerRecord record) {
    // The number is the row count plus one, which after a removal can repeat an existing number:
    // rows 1 and 3 plus an appended row read 1, 3, 3.
    rows.push_back({static_cast<int>(rows.size()) + 1, std::move(record)});
}

std::vector<ServerRecord> RecordsOf(const std::vector<ServerRow>& rows) {
    std::vector<ServerRecord> out;
    out.reserve(rows.size());
    for (const ServerRow& r : rows)
        out.push_back(r.Record);
    return out;
}
