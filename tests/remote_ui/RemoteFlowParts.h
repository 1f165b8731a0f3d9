#pragma once
// What the remote-flow tests (and the downloads benchmark's probe) serve and
// answer: a test of one question, the chooser's items, the chooser picking a
// node (header only; the users link the testing module's window code).
#include "testing/core/RemoteTree.h"
#include "testing/ui/LoadTest.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestStreamWriter.h"

#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <string>

namespace remoteflow {

// A test stream of one choice question in one section, in the given mode.
inline std::string OneQuestionTest(int32_t mode, const char* title) {
    using namespace teststream;
    QuestionSpec q = ChoiceQuestion(1, {{Cp("да"), 1}, {Cp("нет"), 0}});
    q.Caption = Cp("Вопрос");
    q.Body = Bz(Rtf(Cp("Вопрос")));
    GroupSpec g;
    g.GroupTitle = Cp("Раздел");
    g.SectionName = Cp("Раздел");
    g.FixedSelection = 1;
    g.SelectionData = "\x01";
    g.Questions = {q};
    TestSpec t;
    t.Title = Cp(title);
    t.Mode = mode;
    t.FinishRule = 1;
    t.Groups = {g};
    return WriteTestStream(t);
}

// An item record of the tree: a test or textbook titled title (UTF-8).
inline TLeaf Item(uint8_t type, uint8_t mode, const char* title) {
    TLeaf i;
    i.Kind = 0;
    i.ItemType = type;
    i.Mode = mode;
    i.Title = Cp(title);
    i.FullName = i.Title;
    return i;
}

// A message script's answer to the chooser: the node picked and opened; any
// other dialog, or a node below 0, is cancelled.
inline std::function<int(QDialog&)> ChooserPicks(int node) {
    return [node](QDialog& d) {
        auto* chooser = dynamic_cast<TLoadTestForm*>(&d);
        if (!chooser || node < 0)
            return int(QDialog::Rejected);
        chooser->tv->setCurrentItem(chooser->NodeAt(node));
        chooser->BitBtn1Click();
        return chooser->result();
    };
}

}  // namespace remoteflow
