#pragma once
// The testing module's one road for a failure to the user: the technical text
// goes into the log under quorvel.veskor, and the user reads a Russian text
// (the system's own message where it has one) in the testing module's box.

#include "platform/Failure.h"
#include "testing/ui/HttpClient.h"

#include <exception>
#include <stdexcept>

// A failure whose text is written for the user already: shown as it stands,
// without a lead.
class ShownError : public std::runtime_error {
public:
    explicit ShownError(const QString& shown)
        : std::runtime_error(shown.toStdString()), shown_(shown) {}
    const QString& Shown() const { return shown_; }

private:
    QString shown_;
};

// An exception of the testing module's readers and writers, or of the shared
// units, in Russian.
Failure TestingFailure(const std::exception& e);
// A download that did not bring its document; shown empty when the user
// cancelled it. A status other than 2xx is "Ошибка передачи данных : " +
// status + " " + reason.
Failure DownloadFailure(const THttpCli::Result& r);
QString DownloadFailureText(const THttpCli::Result& r);

// Logs "context: technical" under quorvel.veskor and shows the failure's
// text (error icon, caption "Тестирование") unless it is empty.
void ReportFailure(const QString& context, const Failure& f);

// The lead of a test that could not be opened.
inline const QString kCannotOpenTest = QStringLiteral("Невозможно открыть тест.");
