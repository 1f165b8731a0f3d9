// The sign-in readers: the layout record, a reference list and the known
// examinees, each over the same bytes. None of them throws; what each one read
// must write out and read back the same, and the window set up from any layout
// read, whole or cut, must be usable.

#include "common/comtypes.h"
#include "testing/core/SignIn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    {
        TMemoryStream s(bytes);
        const LayoutReadResult r = ReadRegistrationLayout(s);
        Check(r.FieldsRead >= 0 && r.FieldsRead <= 15 && r.Complete == (r.FieldsRead == 15));
        Check(s.Position() <= s.Size());
        const SignInView view = MakeSignInView(&r);
        Check(view.Levels.size() == r.Layout.Levels.size());
        Check(view.WindowHeight > 0 && view.Panel1Height > 0);
        if (r.Complete) {
            TMemoryStream again(RegistrationLayoutBytes(r.Layout));
            const LayoutReadResult back = ReadRegistrationLayout(again);
            Check(back.Complete && back.Layout == r.Layout);
        }
    }

    {
        TMemoryStream s(bytes);
        const std::vector<SprTiIndex> list = ReadReferenceList(s);
        TMemoryStream again;
        WriteReferenceList(again, list);
        Check(ReadReferenceList(again) == list);
    }

    {
        TMemoryStream s(bytes);
        int calls = 0;
        const std::vector<TiIndex> list = ReadExaminees(s, [&] { ++calls; });
        Check(static_cast<size_t>(calls) >= list.size());
        TMemoryStream again;
        for (const TiIndex& e : list)
            WriteExaminee(again, e);
        Check(ReadExaminees(again) == list);
        (void)NameChooserEntries(list, list.empty() ? -1 : list.front().Id1, -1);
    }
    return 0;
}
