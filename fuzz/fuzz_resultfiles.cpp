// The readers of the result files and of the local results base. The first byte
// picks the reader, the rest is its input. Only ResultFormatError may leave a
// reader. What a reader accepts must write out and read back to the same bytes
// (compared as bytes, since a NaN score never equals itself), and the walkers and
// scans must agree with one another.

#include "common/ByteCursor.h"
#include "common/ResultFiles.h"
#include "common/comtypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int32_t TakeInt(std::string_view& in) {
    char b[4] = {0, 0, 0, 0};
    const size_t n = in.size() < 4 ? in.size() : 4;
    std::memcpy(b, in.data(), n);
    in.remove_prefix(n);
    return le::I32(b);
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void Personal(std::string_view in) {
    const std::string once = ReadPersonalResultFile(in).ToBytes();
    Check(ReadPersonalResultFile(once).ToBytes() == once);
}

void Full(std::string_view in, RecordForm form) {
    const std::string once = ReadFullResultRecord(in, form).ToBytes(form);
    Check(ReadFullResultRecord(once, form).ToBytes(form) == once);
}

void Book(std::string_view in) {
    const std::string once = ReadBookResultRecord(in).ToBytes();
    Check(ReadBookResultRecord(once).ToBytes() == once);
}

void Upload(std::string_view in) {
    const std::string once = ReadUploadResultFile(in).ToBytes();
    Check(ReadUploadResultFile(once).ToBytes() == once);
}

bool SameScan(const BaseScan& a, const BaseScan& b) {
    return a.Count == b.Count && a.ValidEnd == b.ValidEnd && a.TornTail == b.TornTail;
}

void Base(std::string_view in) {
    const BaseScan scan = ScanResultBase(in);
    Check(scan.ValidEnd <= in.size());
    Check(scan.TornTail == (scan.ValidEnd < in.size()));
    const ResultBase base = ReadResultBase(in);
    Check(SameScan(base.Scan, scan));
    Check(base.Records.size() == static_cast<size_t>(scan.Count));

    // The whole records alone, written again, give the same base.
    std::string again = base.HasHeader ? ResultBaseHeaderBytes() : std::string();
    for (const FullResultRecord& r : base.Records)
        again += ResultBaseRecordBytes(r);
    const ResultBase back = ReadResultBase(again);
    Check(back.Records.size() == base.Records.size() && !back.Scan.TornTail);
    for (size_t i = 0; i < base.Records.size(); ++i)
        Check(back.Records[i].ToBytes(RecordForm::Local) ==
              base.Records[i].ToBytes(RecordForm::Local));
}

void Buffer(std::string_view in) {
    const int32_t count = TakeInt(in) % 64;
    const int32_t n = TakeInt(in) % 66;
    const ResultBufferWalk walk = WalkResultBuffer(in, count);
    Check(walk.Entries.size() <= static_cast<size_t>(count < 0 ? 0 : count));
    size_t end = 0;
    for (const ResultBufferEntry& e : walk.Entries) {
        Check(e.Offset == end && e.Size >= 4 && e.Offset + e.Size <= in.size());
        end = e.Offset + e.Size;
    }

    const auto removed = RemoveBookResult(in, count, n);
    if (!removed) {
        Check(n < 1 || static_cast<size_t>(n) > walk.Entries.size());
        return;
    }
    Check(removed->Count + 1 == static_cast<int32_t>(walk.Entries.size()));
    const ResultBufferWalk rest = WalkResultBuffer(removed->Buffer, removed->Count);
    Check(!rest.Truncated && rest.Entries.size() == static_cast<size_t>(removed->Count));
    Check(rest.Entries.empty() || rest.Entries.back().Offset + rest.Entries.back().Size ==
                                      removed->Buffer.size());
    for (size_t i = 0, j = 0; i < walk.Entries.size(); ++i) {
        if (i + 1 == static_cast<size_t>(n))
            continue;
        Check(rest.Entries[j].Record.ToBytes() == walk.Entries[i].Record.ToBytes());
        // The rewritten prefix holds the record's length.
        TMemoryStream prefix;
        prefix.WriteInt(static_cast<int32_t>(rest.Entries[j].Size - 4));
        Check(removed->Buffer.compare(rest.Entries[j].Offset, 4, prefix.Data()) == 0);
        ++j;
    }
}

void Questions(std::string_view in) {
    size_t total = 0;
    int32_t last = 0;
    const BaseScan scan = ScanQuestionsBase(in, [&](int32_t i, uint32_t, std::string_view body) {
        Check(i == last + 1);
        last = i;
        total += 8 + body.size();
    });
    Check(scan.Count == last && scan.ValidEnd == total && scan.ValidEnd <= in.size());
    Check(scan.TornTail == (scan.ValidEnd < in.size()));
}

void Groups(std::string_view in) {
    std::string again;
    const BaseScan scan = ScanGroupsBase(in, [&](int32_t, std::string_view name) {
        again += SectionNameRecordBytes(name);
    });
    Check(scan.ValidEnd <= in.size());
    Check(scan.TornTail == (scan.ValidEnd < in.size()));
    const BaseScan back = ScanGroupsBase(again);
    Check(back.Count == scan.Count && !back.TornTail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 9) {
        case 0: Personal(in); break;
        case 1: Full(in, RecordForm::Local); break;
        case 2: Full(in, RecordForm::Remote); break;
        case 3: Book(in); break;
        case 4: Upload(in); break;
        case 5: Base(in); break;
        case 6: Buffer(in); break;
        case 7: Questions(in); break;
        case 8: Groups(in); break;
        }
    } catch (const ResultFormatError&) {
    }
    return 0;
}
