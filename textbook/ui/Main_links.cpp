// The link commands of the pages, the hand-over of a test to the testing
// module, the tests page and the stored results.
#include "textbook/ui/MainForm.h"

#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "platform/ExeResources.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookResults.h"
#include "textbook/core/TestHandOff.h"

#include <QStatusBar>
#include <QLabel>

#include <cstring>
#include <optional>

namespace {

// The three result values of the book's key; none when the key or
// "ResultCnt" is missing or a value is of another type.
std::optional<StoredResults> ReadStoredResultValues(const std::string& key) {
    try {
        Registry reg;
        if (!reg.OpenKey(key, false) || !reg.ValueExists(handoff::kResultCntValue))
            return std::nullopt;
        StoredResults r;
        r.ResultCnt = reg.ReadInteger(handoff::kResultCntValue);
        if (reg.ValueExists(handoff::kResultLengthValue))
            r.ResultLength = reg.ReadInteger(handoff::kResultLengthValue);
        if (reg.ValueExists(handoff::kResultBufferValue))
            r.ResultBuffer = reg.ReadBinaryData(handoff::kResultBufferValue);
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Int32Bytes(int32_t v) {
    std::string s(4, '\0');
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((u >> (8 * i)) & 0xFF);
    return s;
}

int32_t BytesInt32(const std::string& s) {
    if (s.size() < 4)
        return 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(static_cast<unsigned char>(s[size_t(i)])) << (8 * i);
    return static_cast<int32_t>(u);
}

void PutValue(RegKey& key, const std::string& name, RegDataType type, std::string data) {
    RegValue& v = key.values[RegistryHive::Fold(name)];
    if (v.name.empty())
        v.name = name;
    v.type = type;
    v.data = std::move(data);
}

}  // namespace

bool TMainForm::wb2BeforeNavigate2(const std::string& rawUrlCp1251) {
    const LinkCommand cmd = ParseLink(rawUrlCp1251, LinkEncoding::Cp1251);
    switch (cmd.Kind) {
        case LinkKind::None: return false;
        case LinkKind::DeleteBookmark: DeleteBookmark(cmd.Target); break;
        case LinkKind::DeleteResult: DeleteResult(cmd.Target); break;
        case LinkKind::Open: OpenLink(cmd.Target); break;
    }
    return true;
}

void TMainForm::OpenLink(const std::string& target) {
    if (!BookLoaded())
        return;
    const OpenTarget t = ResolveOpenLink(tree_, TestList, target);
    if (t.What == OpenTarget::Kind::Page) {
        const THTMLDoc* node = tree_.Items[size_t(t.Item)].Node;
        SelectLock = 1;
        SelectItem(t.Item);
        SelectLock = 0;
        sbPanel0->setText(FromCp1251(node->Name));
        const std::string path = tempFolder_ + "linktmp.htm";
        try {
            WriteWholeFile(path, node->Html.Data());
        } catch (const std::exception& e) {
            qCWarning(lcBook) << "linked page not written:" << e.what();
            return;
        }
        ExtractPageFiles(*node, tempFolder_, TempFiles);
        NavigateToFile(path, false);
        return;
    }
    for (const THTMLDoc* test : t.Tests)
        if (StartTest(*test))
            break;
}

bool TMainForm::StartTest(const THTMLDoc& test) {
    if (test.Kind != kNodeTest || test.Extra.Size() == 0)
        return false;
    const std::string exe = tempFolder_ + handoff::kTestingModuleFile;
    try {
        UpdateExeResourceShown(exe, test.Extra.Data().data(), test.Extra.Data().size(),
                               handoff::kHandedTestResource);
        WriteTestResources(exe);
    } catch (const std::exception& e) {
        // Often the testing module still running from an earlier test.
        qCWarning(lcBook) << "test not handed over:" << e.what();
        return false;
    }
    StartProgram(exe, {}, tempFolder_);
    return true;
}

void TMainForm::WriteTestResources(const std::string& exePath) {
    const std::string name = BookNameResource(caption_);
    UpdateExeResourceShown(exePath, name.data(), name.size(), handoff::kBookNameResource);
    const std::string cfg = BookCfgResource();
    UpdateExeResourceShown(exePath, cfg.data(), cfg.size(), handoff::kBookCfgResource);
    const std::optional<StoredResults> results = ReadStoredResultValues(BookKey());
    const std::string users = BookUserResource(results ? &*results : nullptr);
    if (!users.empty())
        UpdateExeResourceShown(exePath, users.data(), users.size(), handoff::kBookUserResource);
}

void TMainForm::ShowTestsPage(const THTMLDoc* section) {
    if (TBook* book = CurrentBook())
        ShowGeneratedPage(::ShowTestsPage(*book, section));
}

void TMainForm::N19Click() {
    TBook* book = CurrentBook();
    if (!book)
        return;
    const std::optional<StoredResults> results = ReadStoredResultValues(BookKey());
    ShowGeneratedPage(ResultsPage(results ? &*results : nullptr, book->ColorScheme));
}

void TMainForm::DeleteResult(const std::string& target) {
    if (!BookLoaded())
        return;
    bool notANumber = false;
    const std::string key = BookKey();
    try {
        // Read, cut and write back in one step of the registry, so that a
        // result the testing module appends meanwhile is never lost.
        Registry().Update([&](RegistryHive& hive) {
            RegKey* k = hive.FindKey(key);
            if (!k)
                return false;
            auto find = [&](const char* name) -> const RegValue* {
                const auto it = k->values.find(RegistryHive::Fold(name));
                return it == k->values.end() ? nullptr : &it->second;
            };
            const RegValue* cnt = find(handoff::kResultCntValue);
            if (!cnt || cnt->type != RegDataType::Integer)
                return false;
            StoredResults r;
            r.ResultCnt = BytesInt32(cnt->data);
            if (const RegValue* len = find(handoff::kResultLengthValue))
                r.ResultLength = BytesInt32(len->data);
            if (const RegValue* buf = find(handoff::kResultBufferValue))
                r.ResultBuffer = buf->data;
            const DeleteOutcome outcome = ::DeleteResult(r, target);
            if (outcome == DeleteOutcome::NotANumber)
                notANumber = true;
            if (outcome != DeleteOutcome::Deleted)
                return false;
            PutValue(*k, handoff::kResultBufferValue, RegDataType::Binary, r.ResultBuffer);
            PutValue(*k, handoff::kResultLengthValue, RegDataType::Integer,
                     Int32Bytes(r.ResultLength));
            PutValue(*k, handoff::kResultCntValue, RegDataType::Integer, Int32Bytes(r.ResultCnt));
            return true;
        });
    } catch (const std::exception& e) {
        ShowPlainMessage(QString::fromLocal8Bit(e.what()));
    }
    if (notANumber) {
        ShowPlainMessage(NotANumberMessage(target));
        return;
    }
    N19Click();
}
