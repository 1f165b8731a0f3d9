// The link commands of the pages, the hand-over of a test to the testing
// module, the tests page and the stored results.
#include "textbook/ui/MainForm.h"

#include "common/ByteCursor.h"
#include "common/HandOff.h"
#include "common/ResBundle.h"
#include "platform/ExeResources.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"
#include "textbook/core/BookLinks.h"
#include "textbook/core/BookPages.h"
#include "textbook/core/BookResults.h"
#include "textbook/core/TestHandOff.h"
#include "textbook/ui/BookFailure.h"

#include <QStatusBar>
#include <QLabel>

#include <cstring>
#include <optional>

namespace {

// The three result values of a key, a count or length of another type or
// missing recounted from the buffer; none when there are no stored results.
std::optional<StoredResults> StoredResultsOf(const RegKey& k, const std::string& key) {
    std::string repair;
    std::optional<StoredResults> r =
        StoredResultsFromValues(StoredValueOf(k, handoff::kResultCntValue),
                                StoredValueOf(k, handoff::kResultLengthValue),
                                StoredValueOf(k, handoff::kResultBufferValue), &repair);
    if (!repair.empty())
        qCWarning(lcBook) << "stored results under" << key.c_str() << ":" << repair.c_str();
    return r;
}

// The three result values of the book's key, as StoredResultsOf reads them.
std::optional<StoredResults> ReadStoredResultValues(const std::string& key) {
    const RegistryHive hive = Registry().Snapshot();
    const RegKey* k = hive.FindKey(key);
    if (!k)
        return std::nullopt;
    return StoredResultsOf(*k, key);
}

std::string Int32Bytes(int32_t v) { return le::Int32Bytes(v); }

void PutValue(RegKey& key, const std::string& name, RegDataType type, std::string data) {
    RegValue& v = key.values[RegistryHive::Fold(name)];
    if (v.name.empty())
        v.name = name;
    v.type = type;
    v.data = std::move(data);
}

}  // namespace

bool TMainForm::wb2BeforeNavigate2(const std::string& rawUrlCp1251, LinkName given) {
    const LinkCommand cmd = ParseLink(rawUrlCp1251, LinkEncoding::Cp1251);
    switch (cmd.Kind) {
        case LinkKind::None: return false;
        case LinkKind::DeleteBookmark: DeleteBookmark(cmd.Target); break;
        case LinkKind::DeleteResult: DeleteResult(cmd.Target); break;
        case LinkKind::Open: OpenLink(cmd.Target, given); break;
    }
    return true;
}

void TMainForm::OpenLink(const std::string& target, LinkName given) {
    if (!BookLoaded())
        return;
    const OpenTarget t = ResolveOpenLink(tree_, TestList, target, given);
    if (t.What == OpenTarget::Kind::Page) {
        SelectLock = 1;
        SelectItem(t.Item);
        SelectLock = 0;
        // The page's own file, as from the tree: Back comes back to the link.
        ShowPageKeepFocus(*tree_.Items[size_t(t.Item)].Node);
        return;
    }
    for (const THTMLDoc* test : t.Tests)
        if (StartTest(*test))
            break;
}

bool TMainForm::StartTest(const THTMLDoc& test) {
    if (test.Kind != kNodeTest || test.Extra.Size() == 0)
        return false;
    const std::string exe = programFolder_ + handoff::kTestingModuleFile;
    try {
        WriteTestResources(exe, test.Extra.Data());
    } catch (const std::exception& e) {
        // The next test of that name is tried, as a busy testing module may be
        // why this one failed.
        qCWarning(lcBook) << "the test is not handed to" << exe.c_str() << ":" << e.what();
        return false;
    }
    // The testing module works in the run's folder; the folder stays until
    // it has taken the folder over, even when the viewer closes at once.
    RunFolderHandOver handOver;
    if (!StartProgram(exe, {}, runFolder_))
        qCWarning(lcBook) << "cannot start" << exe.c_str();
    return true;
}

void TMainForm::WriteTestResources(const std::string& exePath, std::string_view test) {
    const std::string name = BookNameResource(caption_);
    const std::string cfg = BookCfgResource();
    const std::optional<StoredResults> results = ReadStoredResultValues(BookKey());
    const std::string users = BookUserResource(results ? &*results : nullptr);
    std::vector<ResourceChange> resources{{RT_RCDATA_TYPE, handoff::kHandedTestResource, test},
                                          {RT_RCDATA_TYPE, handoff::kBookNameResource, name},
                                          {RT_RCDATA_TYPE, handoff::kBookCfgResource, cfg}};
    if (!users.empty())
        resources.push_back({RT_RCDATA_TYPE, handoff::kBookUserResource, users});
    // One rewrite of the whole program carries all four. It is the run's
    // working copy, made again for every test: not worth waiting for the disk.
    UpdateExeResourcesShown(exePath, resources, Durability::Temporary);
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
            std::optional<StoredResults> stored = StoredResultsOf(*k, key);
            if (!stored)
                return false;
            StoredResults& r = *stored;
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
        ReportBookFailure(QStringLiteral("result not deleted"),
                          BookFailure(e).Within(QStringLiteral("Результат не удалён.")));
    }
    if (notANumber) {
        ShowPlainMessage(NotANumberMessage(target));
        return;
    }
    N19Click();
}
