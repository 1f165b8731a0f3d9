// A failure of the shared units on its way to the user: the Russian words for
// it, and the technical text the log keeps.
#include "common/ByteCursor.h"
#include "common/ResBundle.h"
#include "common/Rtf.h"
#include "common/Tbzip2.h"
#include "common/comtypes.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <ostream>

namespace {

struct FailureCase {
    const char* name;
    std::function<void()> fail;  // throws
    const char* shown;
    const char* technical;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PlatformFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlatformFailures, AreToldInRussianAndKeepTheirTechnicalText) {
    const FailureCase& c = GetParam();
    try {
        c.fail();
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        const Failure f = PlatformFailure(e);
        EXPECT_EQ(f.shown, QString::fromUtf8(c.shown));
        EXPECT_TRUE(f.technical.contains(QString::fromUtf8(c.technical)))
            << f.technical.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformFailures,
    ::testing::Values(
        FailureCase{"damaged_data",
                    [] {
                        ByteCursor c(std::string_view("\xff\xff\xff\x7f", 4));
                        c.Count("RecordCount", 1);
                    },
                    "Данные повреждены или имеют неверный формат.", "RecordCount"},
        FailureCase{"truncated_bzip2",
                    [] {
                        const std::string packed = Tbzip2::Compress(std::string(5000, 'a'));
                        Tbzip2::Decompress(packed.substr(0, packed.size() / 2));
                    },
                    "Сжатые данные повреждены или неполны.", "bzip2"},
        FailureCase{"no_libbz2", [] { throw Bzip2Error("libbz2 cannot be loaded"); },
                    "Невозможно загрузить библиотеку libbz2.dll", "libbz2 cannot be loaded"},
        FailureCase{"rich_text", [] { throw RtfError("not rich text"); },
                    "Текст повреждён или имеет неверный формат.", "not rich text"},
        FailureCase{"file", [] { ReadWholeFile("/nonexistent/quorvel/file"); },
                    "Ошибка чтения или записи файла.", "/nonexistent/quorvel/file"},
        FailureCase{"resources", [] { throw ResourceError("resource table cut"); },
                    "Ошибка чтения или записи ресурсов программы.", "resource table cut"},
        FailureCase{"registry", [] { throw RegistryError("hive unreadable"); },
                    "Ошибка чтения или записи параметров в реестре.", "hive unreadable"},
        FailureCase{"memory", [] { throw std::bad_alloc(); }, "Недостаточно памяти.", "bad"},
        FailureCase{"anything_else", [] { throw std::logic_error("internal state"); },
                    "Общая ошибка программы. Обратитесь к разработчику.", "internal state"}),
    testnames::PrintedName());

TEST(Failure, ALeadGoesBeforeTheReasonAndNotBeforeNothing) {
    const Failure f{QStringLiteral("Недостаточно памяти."), QStringLiteral("bad_alloc")};
    EXPECT_EQ(f.Within(QStringLiteral("Закладка не добавлена.")).shown,
              QStringLiteral("Закладка не добавлена. Недостаточно памяти."));
    EXPECT_EQ(f.Within(QStringLiteral("x")).technical, QStringLiteral("bad_alloc"));
    EXPECT_TRUE(Failure{}.Within(QStringLiteral("Закладка не добавлена.")).shown.isEmpty());
}

TEST(Failure, TheLogGetsTheContextAndTheTechnicalTextUnderTheCategory) {
    LogCapture log;
    LogFailure(lcBook(), QStringLiteral("bookmark not added"),
               {QStringLiteral("Закладка не добавлена."), QStringLiteral("hive unreadable")});
    EXPECT_EQ(log.Lines("quorvel.book"), QStringList{"bookmark not added: hive unreadable"});
    EXPECT_TRUE(log.Lines("quorvel.veskor").isEmpty());
}

}  // namespace
